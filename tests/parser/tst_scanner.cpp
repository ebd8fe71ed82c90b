/*
 * Table-driven Qt tests for two byte scanners over a line encoded with EncodeAnsi. ReadTokenView
 * skips blanks from a 1-based start and returns the bytes up to a blank or a listed delimiter.
 * SkipBlanks finds the first byte that is neither space nor tab. Each *_data slot supplies rows,
 * and the matching slot fetches one row, encodes it and compares. Every character used here
 * encodes to one byte, so byte and character positions agree.
 */
#include "groupdata/textlines.h"
#include "parser/scanner.h"
#include "support/testmain.h"

#include <QTest>

class TestScanner : public QObject
{
    Q_OBJECT

private slots:
    void readToken_data();
    void readToken();
    void skipBlanks_data();
    void skipBlanks();
};

void TestScanner::readToken_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("position");

    const QString prototype = QStringLiteral("native bool DoorIsOpen(int door);");
    // The position is the 1-based index of the byte that stopped the token: "native" fills bytes 1
    // to 6 and the blank at 7 ends it, and the next row starts from there.
    QTest::newRow("keyword at the start") << prototype << 1 << "native" << 7;
    QTest::newRow("type after the keyword's blank") << prototype << 7 << "bool" << 12;
    QTest::newRow("name ended by the parenthesis") << prototype << 12 << "DoorIsOpen" << 23;
    // A delimiter under the start is not consumed: the token is empty and the position stays at
    // 23, so reading again from 23 gives the same result.
    QTest::newRow("delimiter first gives an empty token") << prototype << 23 << "" << 23;

    QTest::newRow("blanks then a delimiter") << "    (int door)" << 1 << "" << 5;
    QTest::newRow("equals sign does not end a token") << "x=5;" << 1 << "x=5" << 4;
    QTest::newRow("bracket ends a token") << "int a[2];" << 4 << "a" << 6;
    // Reading stops before the final byte, so "abc" yields "ab" with the position on byte 3, and a
    // one-byte line yields nothing.
    QTest::newRow("last character is never taken") << "abc" << 1 << "ab" << 3;
    QTest::newRow("one-character line") << "c" << 1 << "" << 1;
    // With only blanks left, the position is the line length, 6, not one past it. A start beyond
    // "abc" gives 3, and an empty line gives 0.
    QTest::newRow("only blanks remain") << "abc   " << 4 << "" << 6;

    QTest::newRow("semicolon ends a token") << "a;b" << 1 << "a" << 2;
    QTest::newRow("brace ends a token") << "a{b" << 1 << "a" << 2;
    QTest::newRow("closing characters and comma are ordinary") << "a)]},=b; " << 1 << "a)]},=b" << 8;
    QTest::newRow("tab ends a token") << "int\tx;" << 1 << "int" << 4;
    QTest::newRow("leading tab and space skipped") << "\t int x;" << 1 << "int" << 6;
    QTest::newRow("line feed is an ordinary character") << "a\nb c" << 1 << "a\nb" << 4;
    QTest::newRow("no-break space is an ordinary character") << QStringLiteral("a\u00A0b c") << 1
                                                             << QStringLiteral("a\u00A0b") << 4;
    QTest::newRow("euro sign (a byte above 127) is an ordinary character") << QStringLiteral("a\u20ACb c") << 1
                                                                            << QStringLiteral("a\u20ACb") << 4;
    QTest::newRow("start beyond the line") << "abc" << 9 << "" << 3;
    QTest::newRow("empty line") << "" << 1 << "" << 0;
    QTest::newRow("start below one reads from the first character") << "ab c" << 0 << "ab" << 3;
    QTest::newRow("token from the middle of a word") << "abcdef x" << 3 << "cdef" << 7;
    // Bytes are tested sixteen at a time: ends in a later block, at a
    // block's last byte and in the bytes after the last whole block.
    QTest::newRow("long name ended in its second block")
        << "native void AchievementPanelSetCategory (x);" << 13 << "AchievementPanelSetCategory" << 40;
    // Fifteen letters put '(' on byte 16, the last byte of the first block. The next row's
    // nineteen letters put '[' on byte 20, among the bytes after that block.
    QTest::newRow("end on the sixteenth byte") << "abcdefghijklmno(x);" << 1 << "abcdefghijklmno" << 16;
    QTest::newRow("end after the last whole block") << "abcdefghijklmnopqrs[2];" << 1 << "abcdefghijklmnopqrs" << 20;
    QTest::newRow("long line, last character never taken") << "abcdefghijklmnopqrstuvwxyz" << 1
                                                           << "abcdefghijklmnopqrstuvwxy" << 26;
}

void TestScanner::readToken()
{
    QFETCH(QString, line);
    QFETCH(int, start);
    QFETCH(QString, token);
    QFETCH(int, position);

    // Over the line's Windows-1252 bytes, as the parser reads a group; the
    // parser adds "=" to these delimiters.
    const QByteArray bytes = EncodeAnsi(line);
    // Seeded with -99, so the comparison shows the position was written on every row, including
    // those with empty results.
    int bytePosition = -99;
    // The template arguments are the delimiters. Blanks end a token without being listed, while
    // '=', ')', ']', '}' and ',' stay ordinary.
    const QByteArrayView byteToken = ReadTokenView<'(', ';', '[', '{'>(QByteArrayView(bytes), start, bytePosition);
    QCOMPARE(DecodeAnsi(byteToken), token);
    QCOMPARE(bytePosition, position);
}

void TestScanner::skipBlanks_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("position");

    // -1 means no non-blank byte lies at or after the start: an empty line, a start past the end,
    // or a tail of blanks.
    QTest::newRow("empty line") << "" << 1 << -1;
    QTest::newRow("tab and space before a letter") << "\t x" << 1 << 3;
    QTest::newRow("start past the end") << "ab" << 3 << -1;
    QTest::newRow("start on a non-blank") << "ab" << 2 << 2;
    QTest::newRow("only blanks") << " \t \t" << 1 << -1;
    QTest::newRow("blanks after the start only") << "a  " << 2 << -1;
    // Only space and tab are skipped. A line feed, a carriage return or the one byte written for a
    // no-break space all stop the skip.
    QTest::newRow("line feed is not blank") << " \n" << 1 << 2;
    QTest::newRow("carriage return is not blank") << "\r " << 1 << 1;
    QTest::newRow("start below one") << " x" << 0 << 2;
    QTest::newRow("no-break space is not blank") << QStringLiteral(" \u00A0") << 1 << 2;
}

void TestScanner::skipBlanks()
{
    QFETCH(QString, line);
    QFETCH(int, start);
    QFETCH(int, position);
    const QByteArray bytes = EncodeAnsi(line);
    QCOMPARE(SkipBlanks(QByteArrayView(bytes), start), position);
}

QUILLMARK_TEST(TestScanner)
#include "tst_scanner.moc"
