/*
 * Records each platform call in Calls as a prefixed line, and answers folder dialogs and clipboard
 * writes from what the test arranged.
 */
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
    // Start folders go to FolderStarts rather than Calls, so the line in Calls holds only the
    // title.
    FolderStarts << startFolder;
    if (FolderAnswers.isEmpty())
        return std::nullopt;
    // Answers are used up in order; once they run out, every further dialog counts as cancelled.
    return FolderAnswers.takeFirst();
}

void RecordingPlatform::SetClipboardText(const QString &text)
{
    Calls << QStringLiteral("clipboard: ") + text;
    // The call is recorded before the failure is thrown, and Clipboard keeps its earlier content.
    if (ClipboardFailure)
        throw QuillmarkError(QStringLiteral("Cannot open clipboard: ") + *ClipboardFailure);
    Clipboard = text;
}
