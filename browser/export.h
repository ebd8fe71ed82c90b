#pragma once

#include <QString>
#include <QStringList>

struct GFile;
struct GFunction;
class TextLines;

// What exporting asks of the desktop.
class FileViewer
{
public:
    virtual ~FileViewer();
    // Asks the desktop to open the file with the user's default application
    // and returns at once, without waiting for it. False when the desktop
    // has no program to hand the file to; a program that starts and then
    // fails is the desktop's to report (CannotOpenMessage).
    virtual bool OpenWithDefaultApp(const QString &path) = 0;
};

// Folder, under the program's work folder, that receives the exported files.
extern const QString ExportFolder;   // "Galaxy"

// Writes lines to path as their Windows-1252 bytes, each followed by CR LF,
// no BOM, replacing any file there: a group's text goes back as the bytes it
// was read as. Raises `Cannot create file "<path>". <cause>`.
void SaveTextLines(const TextLines &lines, const QString &path);

// The text a function is exported as, each line followed by CR LF: for a
// function with a body, its lines as they stand in the group's text, from
// the unbroken run of comment lines directly above its head to its closing
// brace; for one without, its Declaration.
QByteArray FunctionSourceText(const GFile &group, const GFunction &function);

// Writes the group's function's source (FunctionSourceText) to
// workFolder + "/Galaxy/<Name>.galaxy" and opens it with the default application; the file
// stays until the next export of that name replaces it. A name that is
// empty, "." or "..", or holds a path separator, is no valid file name: the
// file-creation error is raised and nothing is written or opened.
void OpenFunctionFile(const GFile &group, const GFunction &function, FileViewer &viewer,
                      const QString &workFolder);

// Writes the group's whole text to workFolder + "/Galaxy/" + the file name of
// its first marker line and opens it; the file stays. Raises "List index out of bounds
// (0)" for a group without lines, before anything is created.
void OpenGroupFile(const GFile &group, FileViewer &viewer, const QString &workFolder);

// Both exports raise CannotOpenMessage(<full path>, "") when the desktop
// cannot open the written file; the file stays.

// `Cannot open "<path>": <cause>`, the path in native form; an empty cause
// (an opener that failed without a word) reads "no program is set to open
// .galaxy files". The cause is taken trimmed, its lines joined by blanks.
QString CannotOpenMessage(const QString &path, const QString &cause);
