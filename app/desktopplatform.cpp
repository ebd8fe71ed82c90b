#include "app/desktopplatform.h"

#include "base/errors.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

namespace {

void ShowBox(QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

} // namespace

void DesktopPlatform::ShowMessage(const QString &text)
{
    ShowBox(QMessageBox::NoIcon, text);
}

void DesktopPlatform::ShowError(const QString &text)
{
    ShowBox(QMessageBox::Critical, text);
}

std::optional<QString> DesktopPlatform::ChooseFolder(const QString &title, const QString &startFolder)
{
    // Qt's own dialog: a read-only model offers no button that creates a folder.
    QFileDialog dialog(QApplication::activeWindow(), title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    // Wine prefixes live in hidden folders such as ~/.wine.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString folder = QDir::toNativeSeparators(dialog.selectedFiles().first());
    while (folder.size() > 1 && folder.endsWith(QDir::separator()))
        folder.chop(1);
    return folder;
}

void DesktopPlatform::SetClipboardText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // Qt reports no failure of its own; a clipboard that does not hold the
    // text afterwards was not set.
    if (clipboard->text() != text)
        throw QuillmarkError(QStringLiteral("Cannot open clipboard: the system refused the new content"));
}

bool DesktopPlatform::OpenWithDefaultApp(const QString &path)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
#ifdef Q_OS_WIN
    // The shell answers at once whether a program is set for the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fullPath));
#else
    // xdg-open's answer comes when it ends: 3 when it finds no tool, 4 when
    // the tool fails. Its failure is shown then.
    if (!opener_) {
        opener_ = std::make_unique<FileOpener>(QStandardPaths::findExecutable(QStringLiteral("xdg-open")),
                                               [this](const QString &message) { ShowError(ErrorBoxText(message)); });
    }
    return opener_->Open(fullPath);
#endif
}

RegistryReader &DesktopPlatform::Registry()
{
    if (!registry_)
        registry_ = SystemRegistry();
    return *registry_;
}
