#include "support/window/recordingplatform.h"

#include "base/errors.h"

void RecordingPlatform::ShowMessage(const QString &text)
{
    Calls << QStringLiteral("message: ") + text;
}

void RecordingPlatform::ShowError(const QString &text)
{
    Calls << QStringLiteral("error: ") + text;
}

std::optional<QString> RecordingPlatform::ChooseFolder(const QString &title, const QString &startFolder)
{
    Calls << QStringLiteral("folder dialog: ") + title;
    FolderStarts << startFolder;
    if (FolderAnswers.isEmpty())
        return std::nullopt;
    return FolderAnswers.takeFirst();
}

void RecordingPlatform::SetClipboardText(const QString &text)
{
    Calls << QStringLiteral("clipboard: ") + text;
    if (ClipboardFailure)
        throw QuillmarkError(QStringLiteral("Cannot open clipboard: ") + *ClipboardFailure);
    Clipboard = text;
}

bool RecordingPlatform::OpenWithDefaultApp(const QString &path)
{
    Calls << QStringLiteral("open: ") + path;
    if (OnOpen)
        OnOpen(path);
    return !OpenFails;
}

bool RecordingPlatform::RegistryKeyExists(const QString &key)
{
    Calls << QStringLiteral("registry key: ") + key;
    return RegistryKeys.contains(key);
}

QString RecordingPlatform::RegistryReadText(const QString &key, const QString &valueName)
{
    Calls << QStringLiteral("registry read: ") + key + u'\\' + valueName;
    if (RegistryNonText.contains(key + u'\\' + valueName))
        throw QuillmarkError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
    return RegistryKeys.value(key).value(valueName);
}
