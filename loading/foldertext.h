#pragma once

#include <QString>
#include <QStringList>

class TextLines;

// Group n's text read out of a data folder's TriggerLibs folder, appended to
// lines: each file of the group under its marker line, exactly as a file is
// taken out of an archive. A file that cannot be read leaves its marker line
// only, like a file missing from an archive; the names of those files are
// returned.
QStringList ReadDataFolderGroupText(TextLines &lines, const QString &triggerLibs, int n);
