#pragma once

#include <QString>
#include <QStringList>

struct GFile;
struct GFunction;

// What exporting asks of the desktop.
class FileViewer
{
public:
    virtual ~FileViewer();
    // Asks the desktop to open the file with the user's default application;
    // returns at once and reports nothing.
    virtual void OpenWithDefaultApp(const QString &path) = 0;
    // Blocks the calling thread for the given time.
    virtual void Pause(int milliseconds) = 0;
};

// Folder, under the current directory, that receives the exported files.
extern const QString ExportFolder;   // "Galaxy"

// Writes lines to path in Windows-1252, each followed by CR LF, no BOM,
// replacing any file there. Raises `Cannot create file "<path>". <cause>`.
void SaveLinesAnsi(const QStringList &lines, const QString &path);

// Writes the function's Declaration followed by its Body to
// "Galaxy/<Name>.galaxy", opens it with the default application, pauses one
// second and deletes it. A name that is empty, "." or "..", or holds a path
// separator, is no valid file name: the file-creation error is raised and
// nothing is written, opened or deleted.
void OpenFunctionFile(const GFunction &function, FileViewer &viewer);

// Writes the group's whole text to "Galaxy/" + the file name of its first
// marker line and opens it; the file stays. Raises "List index out of bounds
// (0)" for a group without lines, before anything is created.
void OpenGroupFile(const GFile &group, FileViewer &viewer);
