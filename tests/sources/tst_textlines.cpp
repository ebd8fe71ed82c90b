/*
 * Tests the helpers that split text into lines and join lines into text, convert between single
 * bytes and characters both ways, and build the marker line that names a file. Each test function
 * takes its rows from the matching _data function, which fills the columns that QFETCH reads. The
 * splitting rows fix how CR, LF and NUL end lines. The byte rows check every byte value, and the
 * encoding rows check characters that have no byte.
 */
#include "sources/textlines.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QTest>

namespace {

// Characters by code, so that control characters stay readable in the rows.
QString Text(std::initializer_list<char16_t> codes)
{
    QString text;
    // Each code becomes one QChar as it stands, so 0 gives a real NUL inside the string and a
    // surrogate stays unpaired, which the NUL and surrogate rows rely on.
    for (const char16_t c : codes)
        text += QChar(c);
    return text;
}

} // namespace

class TestTextLines : public QObject
{
    Q_OBJECT

private slots:
    void splitting_data()
    {
        // The expected lines are written in brackets, one pair per line, so an empty line reads []
        // and no lines at all reads as an empty string.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lines");

        // CR LF counts as one break, while a lone CR or a lone LF is a break of its own.
        QTest::newRow("CR LF after every line") << QStringLiteral("a\r\nb\r\n") << "[a][b]";
        QTest::newRow("lone CR") << QStringLiteral("a\rb\r") << "[a][b]";
        QTest::newRow("lone LF") << QStringLiteral("a\nb\n") << "[a][b]";
        // Only CR followed by LF pairs up, so a, LF, CR, b gives a, then an empty line, then b.
        QTest::newRow("LF CR is two breaks with an empty line between")
            << QStringLiteral("a\n\rb") << "[a][][b]";
        QTest::newRow("CR CR LF is two breaks") << QStringLiteral("a\r\r\nb") << "[a][][b]";
        QTest::newRow("CR LF, CR and LF mixed") << QStringLiteral("a\r\nb\rc\nd") << "[a][b][c][d]";
        // A final break does not open a new empty line, yet a break alone still gives one empty
        // line because the text before it is itself a line.
        QTest::newRow("break at the very end starts no line") << QStringLiteral("a\r\n") << "[a]";
        QTest::newRow("no break at the end keeps the last line") << QStringLiteral("a\r\nb") << "[a][b]";
        QTest::newRow("empty text gives no lines") << QString() << "";
        QTest::newRow("a break alone is one empty line") << QStringLiteral("\r\n") << "[]";
        QTest::newRow("empty lines between") << QStringLiteral("a\r\n\r\n\nb") << "[a][][][b]";
        QTest::newRow("blanks are kept") << QStringLiteral(" \ta \t\r\n") << "[ \ta \t]";
        // Splitting stops at the first NUL: a and b are read, and c and d after the NUL are
        // dropped.
        QTest::newRow("NUL ends the text") << Text({u'a', u'\r', u'\n', u'b', 0, u'c', u'\r', u'\n', u'd'})
                                           << "[a][b]";
        QTest::newRow("NUL right after a break") << Text({u'a', u'\n', 0, u'b'}) << "[a]";
        QTest::newRow("NUL first gives no lines") << Text({0, u'a', u'\n'}) << "";
        // The NUL cuts the CR LF pair in half: the CR alone ends line a, and the LF and b after
        // the NUL are never read.
        QTest::newRow("NUL between CR and LF") << Text({u'a', u'\r', 0, u'\n', u'b'}) << "[a]";
    }

    void splitting()
    {
        QFETCH(QString, text);
        QFETCH(QString, lines);

        // The list starts with two lines so that a row passes only if SetListText replaces the
        // contents instead of adding to them.
        QStringList list = {QStringLiteral("old line"), QStringLiteral("another")};
        SetListText(list, text);
        QCOMPARE(Bracketed(list), lines);
    }

    void joining_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");

        // Joining puts CR LF after every line, the last one included, and an empty list joins to
        // empty text.
        QTest::newRow("empty list") << QStringList() << QString();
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

        QCOMPARE(ListText(lines), text);
        // Splitting the joined text gives the same lines back.
        QStringList back;
        // The lines come back because a final break starts no line when split, so the CR LF that
        // joining adds after the last line adds no empty line.
        SetListText(back, ListText(lines));
        QCOMPARE(Bracketed(back), Bracketed(lines));
    }

    void decodeHighBytes_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("code");

        // Bytes below 0x80 and from 0xA0 up map to the code of the same value; only 0x80 to 0x9F
        // are remapped, and the five undefined ones keep their own value as C1 controls.
        QTest::newRow("0x01 control") << 0x01 << 0x0001;
        QTest::newRow("0x0A LF") << 0x0A << 0x000A;
        QTest::newRow("0x41 A") << 0x41 << 0x0041;
        QTest::newRow("0x7F DEL") << 0x7F << 0x007F;
    QTest::newRow("0x80 U+20AC") << 0x80 << 0x20AC;
    QTest::newRow("0x81 undefined, kept as C1") << 0x81 << 0x0081;
    QTest::newRow("0x82 U+201A") << 0x82 << 0x201A;
    QTest::newRow("0x83 U+0192") << 0x83 << 0x0192;
    QTest::newRow("0x84 U+201E") << 0x84 << 0x201E;
    QTest::newRow("0x85 U+2026") << 0x85 << 0x2026;
    QTest::newRow("0x86 U+2020") << 0x86 << 0x2020;
    QTest::newRow("0x87 U+2021") << 0x87 << 0x2021;
    QTest::newRow("0x88 U+02C6") << 0x88 << 0x02C6;
    QTest::newRow("0x89 U+2030") << 0x89 << 0x2030;
    QTest::newRow("0x8A U+0160") << 0x8A << 0x0160;
    QTest::newRow("0x8B U+2039") << 0x8B << 0x2039;
    QTest::newRow("0x8C U+0152") << 0x8C << 0x0152;
    QTest::newRow("0x8D undefined, kept as C1") << 0x8D << 0x008D;
    QTest::newRow("0x8E U+017D") << 0x8E << 0x017D;
    QTest::newRow("0x8F undefined, kept as C1") << 0x8F << 0x008F;
    QTest::newRow("0x90 undefined, kept as C1") << 0x90 << 0x0090;
    QTest::newRow("0x91 U+2018") << 0x91 << 0x2018;
    QTest::newRow("0x92 U+2019") << 0x92 << 0x2019;
    QTest::newRow("0x93 U+201C") << 0x93 << 0x201C;
    QTest::newRow("0x94 U+201D") << 0x94 << 0x201D;
    QTest::newRow("0x95 U+2022") << 0x95 << 0x2022;
    QTest::newRow("0x96 U+2013") << 0x96 << 0x2013;
    QTest::newRow("0x97 U+2014") << 0x97 << 0x2014;
    QTest::newRow("0x98 U+02DC") << 0x98 << 0x02DC;
    QTest::newRow("0x99 U+2122") << 0x99 << 0x2122;
    QTest::newRow("0x9A U+0161") << 0x9A << 0x0161;
    QTest::newRow("0x9B U+203A") << 0x9B << 0x203A;
    QTest::newRow("0x9C U+0153") << 0x9C << 0x0153;
    QTest::newRow("0x9D undefined, kept as C1") << 0x9D << 0x009D;
    QTest::newRow("0x9E U+017E") << 0x9E << 0x017E;
    QTest::newRow("0x9F U+0178") << 0x9F << 0x0178;
        QTest::newRow("0xA0 no-break space") << 0xA0 << 0x00A0;
        QTest::newRow("0xC9 E acute") << 0xC9 << 0x00C9;
        QTest::newRow("0xE9 e acute") << 0xE9 << 0x00E9;
        QTest::newRow("0xFF y diaeresis") << 0xFF << 0x00FF;
    }

    void decodeHighBytes()
    {
        QFETCH(int, byte);
        QFETCH(int, code);

        // One byte in, so the decoded text must be exactly one character.
        const QByteArray bytes(1, char(byte));
        const QString text = DecodeAnsi(bytes);
        QCOMPARE(text.size(), 1);
        // Codes are compared as hex text so that a failing row prints readable code numbers.
        QCOMPARE(QString::number(text[0].unicode(), 16), QString::number(code, 16));
        // Encoding the decoded character must give the original byte back.
        QCOMPARE(EncodeAnsi(text), bytes);
    }

    void everyByteRoundTrips()
    {
        QByteArray bytes;
        // Byte 0 is left out because decoding stops at a NUL.
        for (int b = 1; b < 256; ++b)
            bytes += char(b);
        const QString text = DecodeAnsi(bytes);
        QCOMPARE(text.size(), bytes.size());
        // One character per byte, each a different one.
        QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 255);
        // Hex with spaces makes a failure show which byte differs.
        QCOMPARE(EncodeAnsi(text).toHex(' '), bytes.toHex(' '));
    }

    void decodeStopsAtNul_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        // 0xE9 lies outside the remapped range and decodes to U+00E9.
        QTest::newRow("no NUL") << QByteArray("ab\xe9") << QStringLiteral("ab\u00e9");
        // The length is given because the char-pointer constructor alone would stop at the
        // embedded NUL, and the row would then not test DecodeAnsi.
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
        QTest::newRow("euro sign") << QStringLiteral("\u20ac5") << QByteArray("\x80" "5");
        QTest::newRow("Latin-1 letter") << QStringLiteral("caf\u00e9") << QByteArray("caf\xe9");
        // No byte decodes to U+0080, because 0x80 gives the euro sign, so encoding turns it into a
        // question mark like any other character outside the code page.
        QTest::newRow("U+0080 is not in the code page") << Text({0x80}) << QByteArray("?");
        QTest::newRow("U+0100 is not in the code page") << QStringLiteral("\u0100x") << QByteArray("?x");
        QTest::newRow("Cyrillic") << QStringLiteral("\u0416") << QByteArray("?");
        // A surrogate pair is one character and becomes one question mark, not two.
        QTest::newRow("character beyond 16 bits is one question mark")
            << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
        // An unpaired surrogate, high or low, is replaced by a single question mark as well.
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

        // The marker keeps only the part of the name after the last backslash or colon, whichever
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
        // Forward slashes are not separators, so this name is kept whole.
        QTest::newRow("slash is not a folder separator")
            << QStringLiteral("GameData/Abil.galaxy") << QStringLiteral("//QMFILE:GameData/Abil.galaxy");
        // A name that ends in a separator leaves nothing after the prefix.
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
};

QUILLMARK_TEST(TestTextLines)
#include "tst_textlines.moc"
