/*
 * Tests TextLines and the Windows-1252 helpers it relies on. Text is split into lines at CR LF, a
 * lone CR or a lone LF, and a NUL ends it. Lines are joined back with CR LF after each one. Single
 * bytes are decoded and encoded against an outside code-page table, and characters the code page
 * lacks become a question mark. Marker lines are built from inner file names, and whole files are
 * appended behind them. Each `_data` function feeds rows to its slot, and most slots check
 * TextLines against the support helpers SplitLines and JoinLines as a second reference. Lines are
 * compared as one string with every line in brackets, so "[a][][b]" is three lines with an empty
 * one in the middle.
 */
#include "groupdata/textlines.h"
#include "support/testfiles.h"
#include "support/textreference.h"
#include "support/testmain.h"

#include <QFile>
#include <QTest>

namespace {

// Characters by code, so that control characters stay readable in the rows.
QString Text(std::initializer_list<char16_t> codes)
{
    QString text;
    // Each code becomes exactly one UTF-16 unit, so a 0 or a lone surrogate stays in the string as
    // given.
    for (const char16_t c : codes)
        text += QChar(c);
    return text;
}

} // namespace

// Qt Test runs each slot once per row that the slot of the same name with `_data` adds.
class TestTextLines : public QObject
{
    Q_OBJECT

private slots:
    void splitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lines");

        // CR LF counts as one break, and the break after the last line adds no empty line.
        QTest::newRow("CR LF after every line") << QStringLiteral("a\r\nb\r\n") << "[a][b]";
        QTest::newRow("lone CR") << QStringLiteral("a\rb\r") << "[a][b]";
        QTest::newRow("lone LF") << QStringLiteral("a\nb\n") << "[a][b]";
        // An LF never starts a CR LF pair, so LF then CR is two breaks, and the empty line between
        // them is kept.
        QTest::newRow("LF CR is two breaks with an empty line between")
            << QStringLiteral("a\n\rb") << "[a][][b]";
        // The first CR stands alone; the second pairs with the LF.
        QTest::newRow("CR CR LF is two breaks") << QStringLiteral("a\r\r\nb") << "[a][][b]";
        QTest::newRow("CR LF, CR and LF mixed") << QStringLiteral("a\r\nb\rc\nd") << "[a][b][c][d]";
        QTest::newRow("break at the very end starts no line") << QStringLiteral("a\r\n") << "[a]";
        QTest::newRow("no break at the end keeps the last line") << QStringLiteral("a\r\nb") << "[a][b]";
        // No lines compare as "", unlike "[]" for a single empty line.
        QTest::newRow("empty text gives no lines") << QString() << "";
        QTest::newRow("a break alone is one empty line") << QStringLiteral("\r\n") << "[]";
        QTest::newRow("empty lines between") << QStringLiteral("a\r\n\r\n\nb") << "[a][][][b]";
        QTest::newRow("blanks are kept") << QStringLiteral(" \ta \t\r\n") << "[ \ta \t]";
        // Everything after the first NUL is dropped, later breaks included, so only "a\r\nb" is
        // split.
        QTest::newRow("NUL ends the text") << Text({u'a', u'\r', u'\n', u'b', 0, u'c', u'\r', u'\n', u'd'})
                                           << "[a][b]";
        QTest::newRow("NUL right after a break") << Text({u'a', u'\n', 0, u'b'}) << "[a]";
        QTest::newRow("NUL first gives no lines") << Text({0, u'a', u'\n'}) << "";
        // The CR ends "a" and the NUL drops the LF after it, so no empty line follows.
        QTest::newRow("NUL between CR and LF") << Text({u'a', u'\r', 0, u'\n', u'b'}) << "[a]";
    }

    // The rule over the text's Windows-1252 bytes, as a file is split, and
    // the tests' plain reference over the decoded text.
    void splitting()
    {
        QFETCH(QString, text);
        QFETCH(QString, lines);

        TextLines split;
        // AppendText takes bytes, so the text is encoded first; every row here is ASCII or NUL, so
        // encoding changes no character.
        split.AppendText(EncodeAnsi(text));
        QCOMPARE(Bracketed(split.ToStringList()), lines);
        // The reference split over the decoded text must agree with the byte split on every row.
        QCOMPARE(Bracketed(SplitLines(text)), lines);
    }

    void joining_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");

        // An empty list joins to empty text, not to a lone break.
        QTest::newRow("empty list") << QStringList() << QString();
        // A single empty line still gets its CR LF, and that CR LF splits back to "[]".
        QTest::newRow("one empty line") << QStringList{QString()} << QStringLiteral("\r\n");
        QTest::newRow("last line gets a break too")
            << QStringList{"a", "b"} << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("empty line in the middle")
            << QStringList{"a", "", "b"} << QStringLiteral("a\r\n\r\nb\r\n");
    }

    void joining()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);

        TextLines joined;
        joined.append(lines);
        QCOMPARE(joined.CrLfBytes(), EncodeAnsi(text));
        QCOMPARE(JoinLines(lines), text);
        // Splitting the joined text gives the same lines back.
        TextLines back;
        back.AppendText(joined.CrLfBytes());
        QCOMPARE(Bracketed(back.ToStringList()), Bracketed(lines));
    }

    // Every byte but NUL against the code page's table as Python's codec
    // gives it (tests/groupdata/data/cp1252.txt), not against our own.
    void decodeHighBytes_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("code");

        // QUILLMARK_TEST_DATA is a string literal joined to the file name at compile time; Text
        // mode folds the file's line endings into LF.
        QFile table(QStringLiteral(QUILLMARK_TEST_DATA "/cp1252.txt"));
        QVERIFY2(table.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(table.fileName()));
        int rows = 0;
        while (!table.atEnd()) {
            const QByteArray line = table.readLine().trimmed();
            // Blank lines and lines starting with '#' hold no mapping.
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            // Each line is a byte and a code point as two hex fields; toInt with base 16 turns
            // "FF" into 255.
            const QList<QByteArray> fields = line.split(' ');
            QCOMPARE(fields.size(), 2);
            bool byteOk = false;
            bool codeOk = false;
            const int byte = fields[0].toInt(&byteOk, 16);
            const int code = fields[1].toInt(&codeOk, 16);
            QVERIFY(byteOk && codeOk);
            // A row name such as "0x41 U+0041" names the failing byte directly.
            QTest::addRow("0x%02X U+%04X", byte, code) << byte << code;
            ++rows;
        }
        // A table cut short would leave bytes unchecked.
        QCOMPARE(rows, 255);
    }

    void decodeHighBytes()
    {
        QFETCH(int, byte);
        QFETCH(int, code);

        const QByteArray bytes(1, char(byte));
        const QString text = DecodeAnsi(bytes);
        QCOMPARE(text.size(), 1);
        // Comparing hex strings makes a mismatch print as code points rather than as characters
        // that may not display.
        QCOMPARE(QString::number(text[0].unicode(), 16), QString::number(code, 16));
        QCOMPARE(EncodeAnsi(text), bytes);
    }

    void everyByteRoundTrips()
    {
        QByteArray bytes;
        // NUL is left out here too, since DecodeAnsi would end the text at it.
        for (int b = 1; b < 256; ++b)
            bytes += char(b);
        const QString text = DecodeAnsi(bytes);
        QCOMPARE(text.size(), bytes.size());
        // One character per byte, each a different one.
        QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 255);
        QCOMPARE(EncodeAnsi(text).toHex(' '), bytes.toHex(' '));
    }

    void decodeStopsAtNul_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("no NUL") << QByteArray("ab\xe9") << QStringLiteral("ab\u00e9");
        // The explicit length keeps the NUL and what follows; without a length QByteArray would
        // stop at the first NUL.
        QTest::newRow("NUL in the middle") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
        QTest::newRow("NUL first") << QByteArray("\0ab", 3) << QString();
        QTest::newRow("NUL last") << QByteArray("ab\0", 3) << QStringLiteral("ab");
        QTest::newRow("no bytes") << QByteArray() << QString();
    }

    void decodeStopsAtNul()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);

        QCOMPARE(DecodeAnsi(bytes), text);
    }

    void encodeUnmapped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("ASCII") << QStringLiteral("Abil.galaxy") << QByteArray("Abil.galaxy");
        // The literal is split so that "5" is not read as part of the hex escape.
        QTest::newRow("euro sign") << QStringLiteral("\u20ac5") << QByteArray("\x80" "5");
        QTest::newRow("Latin-1 letter") << QStringLiteral("caf\u00e9") << QByteArray("caf\xe9");
        // Byte 0x80 decodes to the euro sign, so the character U+0080 has no byte of its own and
        // becomes "?".
        QTest::newRow("U+0080 is not in the code page") << Text({0x80}) << QByteArray("?");
        QTest::newRow("U+0100 is not in the code page") << QStringLiteral("\u0100x") << QByteArray("?x");
        QTest::newRow("Cyrillic") << QStringLiteral("\u0416") << QByteArray("?");
        // A surrogate pair is one character and so gives one "?", not two.
        QTest::newRow("character beyond 16 bits is one question mark")
            << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
        // A high surrogate with no low one after it still gives exactly one "?".
        QTest::newRow("lone high surrogate") << Text({u'a', 0xD83D, u'b'}) << QByteArray("a?b");
        QTest::newRow("lone low surrogate") << Text({0xDE00}) << QByteArray("?");
    }

    void encodeUnmapped()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);

        QCOMPARE(EncodeAnsi(text), bytes);
    }

    void markerLine_data()
    {
        QTest::addColumn<QString>("innerName");
        QTest::addColumn<QString>("marker");

        // MarkerLine keeps only what follows the last backslash or colon, whichever of the two
        // comes later.
        QTest::newRow("no folders") << QStringLiteral("natives.galaxy") << QStringLiteral("//QMFILE:natives.galaxy");
        QTest::newRow("game folders")
            << QStringLiteral("Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\GameData\\Abil.galaxy")
            << QStringLiteral("//QMFILE:Abil.galaxy");
        QTest::newRow("colon") << QStringLiteral("C:natives.galaxy") << QStringLiteral("//QMFILE:natives.galaxy");
        QTest::newRow("colon after the last backslash")
            << QStringLiteral("a\\b:c.galaxy") << QStringLiteral("//QMFILE:c.galaxy");
        QTest::newRow("backslash after the last colon")
            << QStringLiteral("a:b\\c.galaxy") << QStringLiteral("//QMFILE:c.galaxy");
        // A forward slash does not count as a separator, so the whole name is kept.
        QTest::newRow("slash is not a folder separator")
            << QStringLiteral("GameData/Abil.galaxy") << QStringLiteral("//QMFILE:GameData/Abil.galaxy");
        // A name ending in a backslash leaves an empty name after the prefix.
        QTest::newRow("trailing backslash") << QStringLiteral("TriggerLibs\\") << QStringLiteral("//QMFILE:");
    }

    void markerLine()
    {
        QFETCH(QString, innerName);
        QFETCH(QString, marker);

        const QString line = MarkerLine(innerName);
        QCOMPARE(line, marker);
        // The name starts at the 10th character.
        QVERIFY(line.startsWith(MarkerPrefix));
        QCOMPARE(MarkerPrefix.size(), 9);
    }

    // A file's bytes kept as read: its lines under the marker line must be
    // the lines the decoded text splits into, and written back each ends
    // with CR LF.
    void keptFileBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("lines");
        // Even an empty file gets its marker line.
        QTest::newRow("empty file") << QByteArray() << "[//QMFILE:a.galaxy]";
        QTest::newRow("CR LF, last line without a break")
            << QByteArray("int a;\r\nint b;") << "[//QMFILE:a.galaxy][int a;][int b;]";
        QTest::newRow("break at the end starts no line")
            << QByteArray("a\r\nb\r\n") << "[//QMFILE:a.galaxy][a][b]";
        QTest::newRow("lone CR, lone LF, LF CR")
            << QByteArray("a\rb\nc\n\rd") << "[//QMFILE:a.galaxy][a][b][c][][d]";
        QTest::newRow("CR at the very end") << QByteArray("a\r") << "[//QMFILE:a.galaxy][a]";
        // The second CR ends an empty line; only the break at the very end starts none.
        QTest::newRow("two CRs at the end") << QByteArray("a\r\r") << "[//QMFILE:a.galaxy][a][]";
        QTest::newRow("empty lines only") << QByteArray("\n\r\n\r") << "[//QMFILE:a.galaxy][][][]";
        QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << "[//QMFILE:a.galaxy][a][b]";
        QTest::newRow("bytes above 127") << QByteArray("\x80\xE4\x9F") << "[//QMFILE:a.galaxy][\u20AC\u00E4\u0178]";
        // Breaks are searched sixteen bytes at a time.
        QTest::newRow("breaks beyond the first sixteen bytes")
            << QByteArray("0123456789abcdefghij\r\n0123456789abcde\rx\n")
            << "[//QMFILE:a.galaxy][0123456789abcdefghij][0123456789abcde][x]";
        // The explicit 50-byte length keeps the NUL, so the tail after it must be dropped by the
        // split.
        QTest::newRow("NUL beyond the first sixteen bytes")
            << QByteArray("0123456789abcdefghij\r\n0123456789abcdefghij\0tail\r\n", 50)
            << "[//QMFILE:a.galaxy][0123456789abcdefghij][0123456789abcdefghij]";
    }

    void keptFileBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, lines);
        // Each row goes through both AppendFile overloads, the one taking a QByteArray and the one
        // taking a view, and both must give the same lines.
        for (const bool handedOver : {false, true}) {
            TextLines text;
            if (handedOver)
                text.AppendFile(u"Folder\\a.galaxy", QByteArray(bytes));
            else
                text.AppendFile(u"Folder\\a.galaxy", QByteArrayView(bytes));
            QCOMPARE(Bracketed(text.ToStringList()), lines);
            // TextLines compares equal to a plain QStringList of the marker line followed by the
            // reference split of the decoded bytes.
            QVERIFY(text == QStringList{QStringLiteral("//QMFILE:a.galaxy")} + SplitLines(DecodeAnsi(bytes)));
            // However the file's breaks were written, every line comes back ending in CR LF.
            QCOMPARE(text.CrLfBytes(), EncodeAnsi(JoinLines(text.ToStringList())));
        }
    }

    void filesFollowOneAnother()
    {
        // The second file is copied behind the first one's bytes; marker
        // lines stand above each whichever way the bytes came.
        TextLines text;
        // Owned and viewed bytes, a marker with no file, and plain lines are mixed in one
        // TextLines.
        text.AppendFile(u"one.galaxy", QByteArray("a\r\nb"));
        text.AppendFile(u"two.galaxy", QByteArrayView("c\nd\n"));
        text.AppendMarker(u"Folder\\three.galaxy");
        text.append(QStringList{QStringLiteral("\u00FCber")});
        QCOMPARE(Bracketed(text.ToStringList()),
                 "[//QMFILE:one.galaxy][a][b][//QMFILE:two.galaxy][c][d][//QMFILE:three.galaxy][\u00FCber]");
        // "\xFC" is split from "ber" because 'b' and 'e' are hex digits and would extend the
        // escape.
        QCOMPARE(text.CrLfBytes(), QByteArray("//QMFILE:one.galaxy\r\na\r\nb\r\n//QMFILE:two.galaxy\r\nc\r\nd\r\n"
                                              "//QMFILE:three.galaxy\r\n\xFC" "ber\r\n"));
        // The second marker comes after the first marker, "a" and "b", so its index is 3.
        QCOMPARE(text.indexOf(QStringLiteral("//QMFILE:two.galaxy")), 3);
        QCOMPARE(text.indexOf(QStringLiteral("e")), -1);
        QCOMPARE(text.value(7), QStringLiteral("\u00FCber"));
        // value past the last line gives an empty QString instead of failing.
        QCOMPARE(text.value(8), QString());
    }
};

QUILLMARK_TEST(TestTextLines)
#include "tst_textlines.moc"
