// Source export: the bytes written, the file opened and kept, a desktop that
// cannot open it, and names from the game's files that must never lead
// outside "Galaxy".
#include "support/recordingdesktop.h"
#include "support/oddfiles.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/textreference.h"

#include "base/errors.h"
#include "browser/export.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "parser/declparser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes text lines as the program writes a group's text.
void SaveLines(const QStringList &lines, const QString &path)
{
    // The list goes into a TextLines by assignment and SaveTextLines does the writing, so the
    // saveLines rows check the encoding and line ends the program itself produces.
    TextLines text;
    text = lines;
    SaveTextLines(text, path);
}

// Exports one function of a group made for the purpose.
void ExportFunction(const QString &name, const QString &declaration, const QString &body, FileViewer &viewer)
{
    // A throwaway non-native group named Triggers holds the one function. The current folder is
    // the base, so a caller that moved into a temporary folder with ScopedCurrentDir finds
    // Galaxy/<name>.galaxy there.
    GFile group(QStringLiteral("Triggers"));
    group.AddFunction(false, name, declaration, body);
    OpenFunctionFile(group, group.Functions.front(), viewer, QDir::currentPath());
}

// Every entry under root, folders marked with "/", files with their size and
// a hash of their content, sorted: the whole state of a folder tree as text.
QStringList TreeListing(const QString &root)
{
    QStringList entries;
    // Hidden and system entries are included, so dot-files such as home/.bashrc show. Without
    // FollowSymlinks, a link to a folder is listed as a link and not entered, so nothing outside
    // root is walked.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(path);
        // Links and special files are named, never opened: a FIFO would block.
        if (info.isSymLink())
            entries << relative + QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            entries << relative + u'/';
        else if (!info.isFile())
            entries << relative + QStringLiteral(" (special)");
        else
            entries << QStringLiteral("%1 %2 %3").arg(relative).arg(info.size()).arg(qHash(ReadFileBytes(path)));
    }
    // QDirIterator gives no fixed order, so sorting makes two listings of the same tree compare
    // equal.
    entries.sort();
    return entries;
}

// Gives the create-error message for a path relative to the current folder, made absolute with
// native separators. With an empty cause, the text ends in ". "; callers use it as a prefix and
// then require the real message to be longer, so some cause must follow.
QString ExpectedMessage(const QString &relativePath, const QString &cause)
{
    return QStringLiteral("Cannot create file \"%1\". %2")
        .arg(QDir::toNativeSeparators(QFileInfo(relativePath).absoluteFilePath()), cause);
}

// Relative to the current folder, so it names the temporary folder's Galaxy only after
// ScopedCurrentDir has moved there.
QString GalaxyPath(const QString &fileName)
{
    return QStringLiteral("Galaxy") + QDir::separator() + fileName;
}

// A group with the given lines, marked as loaded; the group-file rows show that the written file's
// name comes from its first line.
GFile MakeLoadedGroup(const QStringList &lines)
{
    GFile group(QStringLiteral("Natives"));
    group.Lines = lines;
    group.Load = true;
    group.Loaded = true;
    return group;
}

} // namespace

class TestSourceExport : public QObject
{
    Q_OBJECT

private slots:
    void saveLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no lines give an empty file") << QStringList() << QByteArray();
        // A single empty line still gets its CR LF: 2 bytes, not 0.
        QTest::newRow("one empty line") << QStringList{""} << QByteArray("\r\n");
        QTest::newRow("every line ends with CR LF")
            << QStringList{"a", "", "b"} << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("Windows-1252, no byte-order mark")
            << QStringList{"é€ÿ"} << QByteArray("\xE9\x80\xFF\r\n");
        // Ω has no byte in Windows-1252, so it is written as "?" and the save does not fail.
        QTest::newRow("a character the code page lacks") << QStringList{"Ω"} << QByteArray("?\r\n");
    }

    void saveLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("out.galaxy"));
        // An older, longer file is replaced, not overwritten in place.
        QVERIFY(WriteFileBytes(path, QByteArray(64, 'x')));
        // If the save kept the old length, x's would survive past the new content; comparing the
        // whole file catches that.
        SaveLines(lines, path);
        QCOMPARE(ReadFileBytes(path), bytes);
    }

    void saveLinesReportsFailures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A plain file where a folder should be: creation fails even for root.
        QVERIFY(WriteFileBytes(dir.filePath(QStringLiteral("Galaxy")), "not a folder"));
        const QString path = dir.filePath(QStringLiteral("Galaxy/x.galaxy"));
        try {
            SaveLines({QStringLiteral("a")}, path);
            QFAIL("no error raised");
        } catch (const QuillmarkError &error) {
            // The message must start with the create error for this path and carry a cause after
            // it.
            const QString prefix = ExpectedMessage(path, QString());
            QVERIFY2(error.Message().startsWith(prefix), qPrintable(error.Message()));
            QVERIFY2(error.Message().size() > prefix.size(), "the cause is missing");
        }

        // Runs only where WriteLimit can cap file sizes; elsewhere the second half is skipped
        // without notice.
        if (WriteLimit::Supported()) {
            // The file opens, but the bytes never arrive (a full disk): no
            // silent success, and the earlier file stays as it was.
            const QString earlier = dir.filePath(QStringLiteral("earlier.galaxy"));
            QVERIFY(WriteFileBytes(earlier, "earlier\r\n"));
            // 2000 lines of 22 characters plus CR LF need 48000 bytes, far over the 1024-byte
            // limit, so the write cannot complete.
            const QStringList many(2000, QStringLiteral("a line that takes room"));
            {
                // The limit object lives only in this block, so it is gone before the old file is
                // read back.
                const WriteLimit limit(1024);
                QVERIFY(limit.Active());
                QVERIFY_THROWS_EXCEPTION(QuillmarkError, SaveLines(many, earlier));
            }
            // The failed save must leave the old 9 bytes as they were, so the old file must not be
            // truncated or replaced before all new bytes are written.
            QCOMPARE(ReadFileBytes(earlier), QByteArray("earlier\r\n"));
        }
    }

    // The file is the declaration followed directly by the body, with every line ended by CR LF,
    // so "\n{\nint i = first;\n}" after the head yields four lines. Nothing is inserted between
    // head and body: in the second row, only the declaration's own trailing blank separates them.
    void functionFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("body over several lines")
            << "ResetDoors" << "void ResetDoors (int first, int last)" << "\n{\nint i = first;\n}"
            << QByteArray("void ResetDoors (int first, int last)\r\n{\r\nint i = first;\r\n}\r\n");
        QTest::newRow("body on the head's line")
            << "DoorIsLocked" << "bool DoorIsLocked (int door) " << "{ return false; }"
            << QByteArray("bool DoorIsLocked (int door) { return false; }\r\n");
        QTest::newRow("characters above 127")
            << "Café" << "string Café ()" << "\n{\nreturn \"é€\";\n}"
            << QByteArray("string Caf\xE9 ()\r\n{\r\nreturn \"\xE9\x80\";\r\n}\r\n");
        // A body that already uses CR LF keeps one CR per line instead of gaining "\r\r\n".
        QTest::newRow("CR LF in the body is not doubled")
            << "Crlf" << "void Crlf ()" << "\r\n{\r\n}"
            << QByteArray("void Crlf ()\r\n{\r\n}\r\n");
        QTest::newRow("prototype without body") << "Proto" << "void Proto ()" << ""
                                                << QByteArray("void Proto ()\r\n");
        // With no declaration and no body, the file has no bytes, not even a lone CR LF, while the
        // bodiless prototype above gets one.
        QTest::newRow("nothing at all gives an empty file") << "Empty" << "" << "" << QByteArray();
    }

    void functionFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, declaration);
        QFETCH(QString, body);
        QFETCH(QByteArray, bytes);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // ExportFunction exports under the current folder, so this puts Galaxy inside the
        // temporary folder.
        ScopedCurrentDir cd(dir.path());
        const QString expectedPath = QDir(dir.path()).filePath(QStringLiteral("Galaxy/") + name + QStringLiteral(".galaxy"));

        RecordingViewer platform;
        // Keeps "not opened" if the viewer is never asked, which differs from every row's bytes.
        QByteArray atOpen = "not opened";
        // Reading at the moment of the open call proves the file is complete before the viewer is
        // asked, not only afterwards.
        platform.OnOpen = [&](const QString &path) { atOpen = ReadFileBytes(path); };

        ExportFunction(name, declaration, body, platform);

        // Exactly one open request, for the absolute path of the new file.
        QCOMPARE(platform.Calls, QStringList{QStringLiteral("open: ") + expectedPath});
        QCOMPARE(atOpen, bytes);
        // The file stays for the editor, however late it reads it.
        QCOMPARE(TreeListing(dir.path()),
                 (QStringList{QStringLiteral("Galaxy/"),
                              QStringLiteral("Galaxy/%1.galaxy %2 %3").arg(name).arg(bytes.size()).arg(qHash(bytes))}));
    }

    // Each row's text holds a group's files, each starting at its "//QMFILE:" marker. The expected
    // bytes are the function's lines as they stand there, ended with CR LF, not rebuilt from the
    // declaration and body.
    void sourceAsWritten_data()
    {
        QTest::addColumn<QByteArray>("text");   // a group's text, files under their marker lines
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");

        // The comment lines directly above the function come along, including the dashed line and
        // the indented one, but the blank line cuts off "// not this one". The function runs
        // through its closing "} // end" line and stops before "void Next".
        QTest::newRow("indentation, blank lines and the comments right above")
            << QByteArray("//QMFILE:NativeLib.galaxy\r\n// not this one\r\n\r\n"
                          "//--------------------------------------------------------------------------------------------------\r\n"
                          "    // Trigger: Reset\r\n"
                          "void ResetDoors (int first, int last) {\r\n"
                          "    // Variable Declarations\r\n    int i = first;\r\n\r\n\tif (i > last) {\r\n\t\treturn;\r\n\t}\r\n"
                          "} // end\r\nvoid Next () {}\r\n")
            << "ResetDoors"
            << QByteArray("//--------------------------------------------------------------------------------------------------\r\n"
                          "    // Trigger: Reset\r\n"
                          "void ResetDoors (int first, int last) {\r\n"
                          "    // Variable Declarations\r\n    int i = first;\r\n\r\n\tif (i > last) {\r\n\t\treturn;\r\n\t}\r\n"
                          "} // end\r\n");
        // The comment sits directly under the marker, yet the marker line itself is left out.
        QTest::newRow("the file's marker line is no comment of it")
            << QByteArray("//QMFILE:a.galaxy\n// comment\nint A () { return 1; }\n") << "A"
            << QByteArray("// comment\r\nint A () { return 1; }\r\n");
        // F is declared in NativeLib_h.galaxy and defined in NativeLib.galaxy; the lines come from
        // the definition and its comment, not from the prototype.
        QTest::newRow("the definition's lines, not the prototype's")
            << QByteArray("//QMFILE:NativeLib_h.galaxy\r\n// the prototype\r\nvoid F ();\r\n"
                          "//QMFILE:NativeLib.galaxy\r\n// the definition\r\nvoid F ()\r\n{\r\n   x();\r\n}\r\n")
            << "F" << QByteArray("// the definition\r\nvoid F ()\r\n{\r\n   x();\r\n}\r\n");
        // The text is read as Windows-1252, so the name is given as the decoded name in the test's
        // UTF-8 source. The bytes come out as read, apart from LF becoming CR LF.
        QTest::newRow("Windows-1252 as read")
            << QByteArray("string Caf\xE9 () {\n\treturn \"\xE9\x80\";\n}\n") << "Caf\xC3\xA9"
            << QByteArray("string Caf\xE9 () {\r\n\treturn \"\xE9\x80\";\r\n}\r\n");
        // With no definition, the written text is the declaration alone, without its ";" and
        // without the comment above it.
        QTest::newRow("a prototype alone: its declaration")
            << QByteArray("// above\nvoid Proto (int a);\n") << "Proto" << QByteArray("void Proto (int a)\r\n");
    }

    void sourceAsWritten()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        GFile group(QStringLiteral("Triggers"));
        group.Lines.AppendText(text);
        // ParseGroup gets an empty second argument and fills Functions and LastFunction from the
        // lines appended above.
        ParseGroup(group, {});
        const GFunction *function = nullptr;
        // Scans every parsed function up to LastFunction inclusive; without a break, the last
        // function with the name wins.
        for (int k = 0; k <= group.LastFunction; ++k) {
            if (group.Text(group.Functions[size_t(k)].Name) == name)
                function = &group.Functions[size_t(k)];
        }
        QVERIFY(function);
        QCOMPARE(FunctionSourceText(group, *function), bytes);

        // What the double-click writes and opens.
        RecordingViewer platform;
        QByteArray atOpen;
        platform.OnOpen = [&](const QString &path) { atOpen = ReadFileBytes(path); };
        // dir.path() is passed as the base instead of changing the current folder, so the file
        // lands in the temporary folder. What the viewer reads must be the same bytes
        // FunctionSourceText returned.
        OpenFunctionFile(group, *function, platform, dir.path());
        QCOMPARE(atOpen, bytes);
    }

    void functionFileReplacesAnOlderOne()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScopedCurrentDir cd(dir.path());
        // WriteFileBytes makes the Galaxy folder here; f.galaxy stands for a longer earlier
        // export, and other.galaxy is an unrelated file.
        QVERIFY(WriteFileBytes(GalaxyPath(QStringLiteral("f.galaxy")), QByteArray(100, 'x')));
        QVERIFY(WriteFileBytes(GalaxyPath(QStringLiteral("other.galaxy")), "kept"));

        RecordingViewer platform;
        QByteArray atOpen;
        platform.OnOpen = [&](const QString &path) { atOpen = ReadFileBytes(path); };
        ExportFunction(QStringLiteral("f"), QStringLiteral("void f ()"), QStringLiteral("{}"), platform);

        // "void f ()" and "{}" joined and ended with CR LF make 13 bytes, with all 100 x's gone,
        // while other.galaxy must still hold its 4 bytes.
        const QByteArray bytes("void f (){}\r\n");
        QCOMPARE(atOpen, bytes);
        QCOMPARE(TreeListing(dir.path()),
                 (QStringList{QStringLiteral("Galaxy/"),
                              QStringLiteral("Galaxy/f.galaxy %1 %2").arg(bytes.size()).arg(qHash(bytes)),
                              QStringLiteral("Galaxy/other.galaxy 4 %1").arg(qHash(QByteArray("kept")))}));
    }

    // Both commands face a viewer that cannot open .galaxy files; the group's file name comes from
    // its marker line.
    void nothingToOpenWith_data()
    {
        QTest::addColumn<bool>("wholeGroup");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("function file") << false << "f.galaxy";
        QTest::newRow("group file") << true << "natives.galaxy";
    }

    void nothingToOpenWith()
    {
        QFETCH(bool, wholeGroup);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScopedCurrentDir cd(dir.path());
        const QString expectedPath = QDir(dir.path()).filePath(QStringLiteral("Galaxy/") + fileName);

        RecordingViewer platform;
        // The recording viewer reports that opening failed, so the command must raise the
        // cannot-open error with the fixed fallback cause.
        platform.OpenFails = true;
        try {
            if (wholeGroup)
                OpenGroupFile(MakeLoadedGroup({QStringLiteral("//QMFILE:natives.galaxy")}), platform, QDir::currentPath());
            else
                ExportFunction(QStringLiteral("f"), QStringLiteral("void f ()"), QString(), platform);
            QFAIL("no error raised");
        } catch (const QuillmarkError &error) {
            QCOMPARE(error.Message(), QStringLiteral("Cannot open \"%1\": no program is set to open .galaxy files")
                                          .arg(QDir::toNativeSeparators(expectedPath)));
        }
        // The open was still tried once, with the written file's path.
        QCOMPARE(platform.Calls, QStringList{QStringLiteral("open: ") + expectedPath});
        // Written all the same: the user can open it by hand.
        QVERIFY(QFileInfo::exists(expectedPath));
    }

    // The opener's output becomes the cause: outer whitespace is trimmed, and inner line breaks
    // and runs of blanks become single blanks. Output that is empty or only whitespace gives the
    // fixed fallback sentence.
    void cannotOpenMessage_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("said");
        QTest::newRow("what the opener printed")
            << "xdg-open: no method available for opening '/tmp/Galaxy/f.galaxy'\n"
            << "xdg-open: no method available for opening '/tmp/Galaxy/f.galaxy'";
        // The "\r\n  " between "Failed" and "not found" collapses to one blank, and the final
        // blank and line feed are dropped.
        QTest::newRow("several lines, one message") << "gio: file:///x: Failed\r\n  not found \n"
                                                    << "gio: file:///x: Failed not found";
        QTest::newRow("nothing printed") << "" << "no program is set to open .galaxy files";
        QTest::newRow("blanks only") << " \n\t" << "no program is set to open .galaxy files";
    }

    void cannotOpenMessage()
    {
        QFETCH(QString, cause);
        QFETCH(QString, said);
        // The expected text passes the path through toNativeSeparators, as CannotOpenMessage must,
        // so the same rows hold on every platform.
        const QString path = QStringLiteral("/tmp/Galaxy/f.galaxy");
        QCOMPARE(CannotOpenMessage(path, cause),
                 QStringLiteral("Cannot open \"%1\": %2").arg(QDir::toNativeSeparators(path), said));
    }

    // The file name is the first line from its tenth character on, past the nine characters of
    // "//QMFILE:". The marker itself is not checked, so "0123456789abc" gives "9abc".
    void groupFile_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("fileName");

        QTest::newRow("natives") << QStringList{"//QMFILE:natives.galaxy", "native void f ();"}
                                 << "natives.galaxy";
        // The name comes from the first marker alone, while the written file holds every line,
        // including the later marker and the non-ASCII line.
        QTest::newRow("first of several files")
            << QStringList{"//QMFILE:Abil.galaxy", "const int c_a = 1;", "//QMFILE:Actor.galaxy", "é€"}
            << "Abil.galaxy";
        QTest::newRow("marker alone") << QStringList{"//QMFILE:NativeLib.galaxy"} << "NativeLib.galaxy";
        QTest::newRow("one character after the marker") << QStringList{"//QMFILE:x", ""} << "x";
        QTest::newRow("cut at the tenth character even without a marker")
            << QStringList{"0123456789abc"} << "9abc";
    }

    void groupFile()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, fileName);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScopedCurrentDir cd(dir.path());
        const QString expectedPath = QDir(dir.path()).filePath(QStringLiteral("Galaxy/") + fileName);
        // A longer file from an earlier run.
        QVERIFY(WriteFileBytes(GalaxyPath(fileName), QByteArray(4096, 'x')));

        const GFile group = MakeLoadedGroup(lines);
        // The expected bytes come from the same join and encoding helpers, applied to all lines.
        const QByteArray bytes = EncodeAnsi(JoinLines(lines));
        RecordingViewer platform;
        QByteArray atOpen;
        platform.OnOpen = [&](const QString &path) { atOpen = ReadFileBytes(path); };

        // The first call's file is checked at open time. The second call must replace it, so both
        // calls open the same path and the file ends as one copy, not two.
        OpenGroupFile(group, platform, QDir::currentPath());
        QCOMPARE(atOpen, bytes);
        OpenGroupFile(group, platform, QDir::currentPath());

        const QString open = QStringLiteral("open: ") + expectedPath;
        QCOMPARE(platform.Calls, (QStringList{open, open}));
        QCOMPARE(ReadFileBytes(expectedPath), bytes);
        // No leftovers: only the folder and the one file, at the new size.
        QCOMPARE(TreeListing(dir.path()),
                 (QStringList{QStringLiteral("Galaxy/"),
                              QStringLiteral("Galaxy/%1 %2 %3").arg(fileName).arg(bytes.size()).arg(qHash(bytes))}));
    }

    // A group read from files writes back the bytes it read, each line ended
    // by CR LF, with no trip through decoded text: bytes the code page leaves
    // undefined come back as they were.
    void groupFileWritesTheBytesRead_data()
    {
        QTest::addColumn<QByteArray>("natives");
        QTest::addColumn<QByteArray>("written");

        // What follows the natives file in every row: a marker for NativeLib.galaxy, which has no
        // lines, then the Abil file. Each marker keeps only the part of the path after its last
        // backslash, so "TriggerLibs\GameData\Abil.galaxy" becomes "//QMFILE:Abil.galaxy".
        const QByteArray after = "//QMFILE:NativeLib.galaxy\r\n//QMFILE:Abil.galaxy\r\nconst int c_a = 1;\r\n";
        // The file has no final line end, yet "int a;" is written with CR LF.
        QTest::newRow("LF ends become CR LF, the last line gets one")
            << QByteArray("native void f ();\nint a;") << "//QMFILE:natives.galaxy\r\nnative void f ();\r\nint a;\r\n" + after;
        // CR LF counts as one line end, but LF followed by CR counts as two, so "b\n\rc" gives b,
        // an empty line, then c.
        QTest::newRow("lone CR, LF CR and empty lines")
            << QByteArray("a\rb\n\rc\r\n\r\n") << "//QMFILE:natives.galaxy\r\na\r\nb\r\n\r\nc\r\n\r\n" + after;
        QTest::newRow("bytes above 127, undefined ones included")
            << QByteArray("\x80\x81\x8D\x8F\x90\x9D\xE9\xFF") << "//QMFILE:natives.galaxy\r\n\x80\x81\x8D\x8F\x90\x9D\xE9\xFF\r\n" + after;
        // The explicit length 7 keeps the NUL and the "c\nd" after it in the array, so dropping
        // everything from the NUL on is the group's doing, not the literal's.
        QTest::newRow("a NUL ends the file's text") << QByteArray("a\nb\0c\nd", 7) << "//QMFILE:natives.galaxy\r\na\r\nb\r\n" + after;
        // An empty file still gets its marker line.
        QTest::newRow("empty file") << QByteArray() << "//QMFILE:natives.galaxy\r\n" + after;
    }

    void groupFileWritesTheBytesRead()
    {
        QFETCH(QByteArray, natives);
        QFETCH(QByteArray, written);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScopedCurrentDir cd(dir.path());
        GFile group(QStringLiteral("Natives"));
        // AppendFile takes a backslashed path and the raw bytes; AppendMarker adds a file with no
        // content.
        group.Lines.AppendFile(u"TriggerLibs\\natives.galaxy", QByteArray(natives));
        group.Lines.AppendMarker(u"TriggerLibs\\NativeLib.galaxy");
        group.Lines.AppendFile(u"TriggerLibs\\GameData\\Abil.galaxy", QByteArrayView("const int c_a = 1;"));
        // Loaded is set but Load is not, unlike in MakeLoadedGroup.
        group.Loaded = true;
        RecordingViewer platform;

        OpenGroupFile(group, platform, QDir::currentPath());
        // Only the file named after the first marker is read back.
        QCOMPARE(ReadFileBytes(QDir(dir.path()).filePath(QStringLiteral("Galaxy/natives.galaxy"))), written);
    }

    // A group with no lines raises the error naming index 0. Nothing happens at the viewer or on
    // disk; not even the Galaxy folder is made.
    void groupNeverLoaded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScopedCurrentDir cd(dir.path());
        RecordingViewer platform;
        const GFile group(QStringLiteral("Game Data"));
        try {
            OpenGroupFile(group, platform, QDir::currentPath());
            QFAIL("no error raised");
        } catch (const QuillmarkError &error) {
            QCOMPARE(error.Message(), QStringLiteral("List index out of bounds (0)"));
        }
        QCOMPARE(platform.Calls, QStringList());
        QCOMPARE(TreeListing(dir.path()), QStringList());
    }

    // Each name is tried as a function name and as a group's first line behind the marker; "given"
    // is the name the error must quote.
    void hostileNames_data()
    {
        QTest::addColumn<bool>("wholeGroup");
        QTest::addColumn<QString>("name");       // a function's name, or a group's first line
        QTest::addColumn<QString>("given");      // the refused name, as the error must show it

        // Folder references, names with either kind of separator, an empty name and one holding a
        // NUL; each must be refused before any file or folder is made.
        const struct { const char *label; QString name; } names[] = {
            {"climbing out", QStringLiteral("../../.bashrc")},
            {"a folder inside", QStringLiteral("a/b")},
            {"parent folder", QStringLiteral("..")},
            {"the folder itself", QStringLiteral(".")},
            {"backslash", QStringLiteral("x\\y")},
            {"empty", QString()},
            {"NUL cutting the path short", QStringLiteral("evil") + QChar(u'\0') + QStringLiteral("x")},
        };
        // addRow fills %s with the label, giving one function row and one group row per name.
        for (const auto &entry : names) {
            QTest::addRow("function, %s", entry.label) << false << entry.name << entry.name;
            QTest::addRow("group, %s", entry.label) << true << QStringLiteral("//QMFILE:") + entry.name << entry.name;
        }
        // "//QMFILE" has eight characters, so nothing is left from the tenth on, and the refused
        // name is empty.
        QTest::newRow("group, first line shorter than the marker") << true << "//QMFILE" << QString();
    }

    void hostileNames()
    {
        QFETCH(bool, wholeGroup);
        QFETCH(QString, name);
        QFETCH(QString, given);

        // Work two folders down, so that climbing out stays inside the
        // temporary folder and shows in its listing.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("home/work")));
        // From home/work, Galaxy/../../.bashrc resolves to home/.bashrc, the file planted here, so
        // an export that escaped would change its size or hash in the listing.
        QVERIFY(WriteFileBytes(dir.filePath(QStringLiteral("home/.bashrc")), "alias ls='ls'\n"));
        // Taken before the working folder is entered, and it holds no Galaxy folder, so the final
        // comparison also proves the refusal comes before Galaxy is made.
        const QStringList before = TreeListing(dir.path());
        ScopedCurrentDir cd(dir.filePath(QStringLiteral("home/work")));

        RecordingViewer platform;
        try {
            if (wholeGroup)
                OpenGroupFile(MakeLoadedGroup({name, QStringLiteral("void f ();")}), platform, QDir::currentPath());
            else
                ExportFunction(name, QStringLiteral("void x ()"), QStringLiteral("{}"), platform);
            QFAIL("no error raised");
        } catch (const QuillmarkError &error) {
            // The name as the game's files gave it, not a path made from it.
            QCOMPARE(error.Message(), QStringLiteral("Cannot create file \"%1\". Invalid file name").arg(given));
        }
        // Nothing is handed to the viewer.
        QCOMPARE(platform.Calls, QStringList());
        QCOMPARE(TreeListing(dir.path()), before);
    }

    void cannotCreate_data()
    {
        QTest::addColumn<bool>("wholeGroup");
        QTest::newRow("function file") << false;
        QTest::newRow("group file") << true;
    }

    void cannotCreate()
    {
        QFETCH(bool, wholeGroup);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScopedCurrentDir cd(dir.path());
        // "Galaxy" is taken by a plain file, so nothing can be created inside.
        QVERIFY(WriteFileBytes(QStringLiteral("Galaxy"), "in the way"));
        const QStringList before = TreeListing(dir.path());

        RecordingViewer platform;
        // Relative, so ExpectedMessage resolves it inside the temporary folder after the move
        // there.
        const QString path = GalaxyPath(QStringLiteral("f.galaxy"));
        try {
            if (wholeGroup)
                OpenGroupFile(MakeLoadedGroup({QStringLiteral("//QMFILE:f.galaxy")}), platform, QDir::currentPath());
            else
                ExportFunction(QStringLiteral("f"), QStringLiteral("void f ()"), QString(), platform);
            QFAIL("no error raised");
        } catch (const QuillmarkError &error) {
            const QString prefix = ExpectedMessage(path, QString());
            QVERIFY2(error.Message().startsWith(prefix), qPrintable(error.Message()));
            QVERIFY2(error.Message().size() > prefix.size(), "the cause is missing");
        }
        // Not opened.
        QCOMPARE(platform.Calls, QStringList());
        // The plain Galaxy file and everything else stay as they were.
        QCOMPARE(TreeListing(dir.path()), before);
    }

    // What stands at Galaxy/natives.galaxy before "view source": it is
    // replaced by the export, never written through, never waited on; what
    // cannot be replaced (a read-only file, even for an administrator, or a
    // folder with files in it) stops the export untouched.
    void plantedEntries_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("exported");

        QTest::newRow("link to a file of the user") << "link" << true;
        QTest::newRow("link to nothing") << "dangling" << true;
        QTest::newRow("FIFO") << "fifo" << true;
        QTest::newRow("read-only earlier export") << "read-only" << false;
        QTest::newRow("folder with a file in it") << "folder" << false;
    }

    void plantedEntries()
    {
        QFETCH(QString, layout);
        QFETCH(bool, exported);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScopedCurrentDir cd(dir.path());
        // The file the link layout points at; it must keep its text.
        QVERIFY(WriteFileBytes(QStringLiteral("mine.txt"), "the user's own text"));
        QVERIFY(QDir().mkdir(QStringLiteral("Galaxy")));
        const QString target = GalaxyPath(QStringLiteral("natives.galaxy"));
        const QString full = QFileInfo(target).absoluteFilePath();
        // Stays false when this platform or file system cannot make the entry, and then the row is
        // skipped.
        bool made = false;
        if (layout == u"link")
            made = MakeSymlink(QFileInfo(QStringLiteral("mine.txt")).absoluteFilePath(), target);
        else if (layout == u"dangling")
            made = MakeSymlink(QFileInfo(QStringLiteral("nowhere")).absoluteFilePath(), target);
        else if (layout == u"fifo")
            made = MakeFifo(target);
        else if (layout == u"read-only")
            made = WriteFileBytes(target, "earlier\r\n")
                && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        else if (layout == u"folder")
            made = WriteFileBytes(target + QStringLiteral("/kept"), "kept");
        if (!made)
            QSKIP("this file system cannot hold that entry");

        const GFile group = MakeLoadedGroup({QStringLiteral("//QMFILE:natives.galaxy"), QStringLiteral("native void f ();")});
        RecordingViewer platform;
        QString message;
        // Opening a FIFO for writing waits for a reader, so the export runs under FinishesWithin
        // with a limit of 10000; a hang then fails the test instead of stalling it.
        const bool finished = FinishesWithin(10000, full, [&] {
            try {
                OpenGroupFile(group, platform, QDir::currentPath());
            } catch (const QuillmarkError &error) {
                message = error.Message();
            }
        });
        QVERIFY2(finished, "the export blocked");
        // The link's target keeps its text, so the export replaced the link rather than writing
        // through it.
        QCOMPARE(ReadFileBytes(QStringLiteral("mine.txt")), QByteArray("the user's own text"));
        // Writing through the dangling link would have created its target.
        QVERIFY(!QFileInfo::exists(QStringLiteral("nowhere")));
        if (exported) {
            QCOMPARE(message, QString());
            QVERIFY(!QFileInfo(target).isSymLink());
            // The group's two lines, each ended with CR LF.
            QCOMPARE(ReadFileBytes(target), QByteArray("//QMFILE:natives.galaxy\r\nnative void f ();\r\n"));
            // The viewer gets the absolute path.
            QCOMPARE(platform.Calls, QStringList{QStringLiteral("open: ") + full});
        } else {
            const QString prefix = ExpectedMessage(target, QString());
            QVERIFY2(message.startsWith(prefix), qPrintable(message));
            QVERIFY2(message.size() > prefix.size(), "the cause is missing");
            QCOMPARE(platform.Calls, QStringList());
            // The refused target keeps its earlier content: the read-only file its 9 bytes, the
            // folder its file.
            if (layout == u"read-only")
                QCOMPARE(ReadFileBytes(target), QByteArray("earlier\r\n"));
            else
                QCOMPARE(ReadFileBytes(target + QStringLiteral("/kept")), QByteArray("kept"));
        }
    }

    // "Galaxy" that is a link to another folder, or no folder at all: both
    // commands stop with the file-creation error and write nothing anywhere.
    void galaxyNotAFolder_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("wholeGroup");
        for (const char *layout : {"link", "fifo"}) {
            QTest::addRow("%s, function file", layout) << QString::fromLatin1(layout) << false;
            QTest::addRow("%s, group file", layout) << QString::fromLatin1(layout) << true;
        }
    }

    void galaxyNotAFolder()
    {
        QFETCH(QString, layout);
        QFETCH(bool, wholeGroup);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ScopedCurrentDir cd(dir.path());
        // The user's folder holds a file of the name an export would take.
        QVERIFY(WriteFileBytes(QStringLiteral("user/f.galaxy"), "the user's own text"));
        // Galaxy becomes a link to the user's folder or a FIFO; through the link, an export of f
        // would overwrite user/f.galaxy.
        const bool made = layout == u"link"
            ? MakeSymlink(QFileInfo(QStringLiteral("user")).absoluteFilePath(), QStringLiteral("Galaxy"))
            : MakeFifo(QStringLiteral("Galaxy"));
        if (!made)
            QSKIP("this file system cannot hold that entry");
        // The listing shows the link with its target and does not enter it, so the final
        // comparison fails if the link is replaced or anything is added.
        const QStringList before = TreeListing(dir.path());

        RecordingViewer platform;
        QString message;
        // The FIFO layout could block an open, hence the time limit.
        const bool finished = FinishesWithin(10000, QFileInfo(QStringLiteral("Galaxy")).absoluteFilePath(), [&] {
            try {
                if (wholeGroup)
                    OpenGroupFile(MakeLoadedGroup({QStringLiteral("//QMFILE:f.galaxy")}), platform, QDir::currentPath());
                else
                    ExportFunction(QStringLiteral("f"), QStringLiteral("void f ()"), QString(), platform);
            } catch (const QuillmarkError &error) {
                message = error.Message();
            }
        });
        QVERIFY2(finished, "the export blocked");
        // The same create error as for a plain file in Galaxy's place, with a cause after it.
        const QString prefix = ExpectedMessage(GalaxyPath(QStringLiteral("f.galaxy")), QString());
        QVERIFY2(message.startsWith(prefix), qPrintable(message));
        QVERIFY2(message.size() > prefix.size(), "the cause is missing");
        QCOMPARE(platform.Calls, QStringList());
        // The user's file keeps its text, so nothing was written through the link.
        QCOMPARE(ReadFileBytes(QStringLiteral("user/f.galaxy")), QByteArray("the user's own text"));
        QCOMPARE(TreeListing(dir.path()), before);
    }
};

QUILLMARK_TEST(TestSourceExport)
#include "tst_export.moc"
