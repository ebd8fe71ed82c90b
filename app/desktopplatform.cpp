#include "app/desktopplatform.h"

#include "base/errors.h"
#include "gamefolder/wineregistry.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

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
    // On Linux this fails when xdg-open cannot be started.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

#ifdef Q_OS_WIN

bool DesktopPlatform::RegistryKeyExists(const QString &key)
{
    const QString parent = key.section(u'\\', 0, -2);
    const QString leaf = key.section(u'\\', -1);
    QSettings settings(QStringLiteral("HKEY_LOCAL_MACHINE\\") + parent, QSettings::NativeFormat);
    return settings.childGroups().contains(leaf, Qt::CaseInsensitive);
}

QString DesktopPlatform::RegistryReadText(const QString &key, const QString &valueName)
{
    QSettings settings(QStringLiteral("HKEY_LOCAL_MACHINE\\") + key, QSettings::NativeFormat);
    const QVariant value = settings.value(valueName);
    if (!value.isValid())
        return QString();
    if (value.typeId() != QMetaType::QString)
        throw QuillmarkError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
    return value.toString();
}

#else

bool DesktopPlatform::RegistryKeyExists(const QString &key)
{
    return WineRegistry(WineRegistry::DefaultPrefix()).KeyExists(key);
}

QString DesktopPlatform::RegistryReadText(const QString &key, const QString &valueName)
{
    return WineRegistry(WineRegistry::DefaultPrefix()).ReadPathValue(key, valueName);
}

#endif
