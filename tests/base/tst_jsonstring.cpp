#include "base/ansi.h"
#include "base/jsonstring.h"
#include "support/testmain.h"

#include <QTest>

namespace {

// The inside of a JSON string as the rules say it, one character at a time.
QByteArray Expected(QByteArrayView bytes, JsonSource source)
{
    const QString text = source == JsonSource::Ansi ? DecodeAnsi(bytes) : QString::fromUtf8(bytes);
    QByteArray out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c.unicode() < 0x20)
                out += QByteArrayLiteral("\\u00") + QByteArray::number(c.unicode(), 16).rightJustified(2, '0');
            else
                out += QString(c).toUtf8();
        }
    }
    return out;
}

} // namespace

// JSON text as the dump and the diff write it, from bytes read sixteen at
// a time, also past a text's end where its buffer goes on.
class TestJsonString : public QObject
{
    Q_OBJECT

private slots:
    void writtenText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("short name") << QByteArray("UnitGetOwner") << false;
        QTest::newRow("exactly sixteen") << QByteArray("abcdefghijklmnop") << false;
        QTest::newRow("seventeen, the last one a quote") << QByteArray("abcdefghijklmnop\"") << false;
        QTest::newRow("quote in the first block") << QByteArray("say \"hi\" to all of them") << false;
        QTest::newRow("backslash in the tail") << QByteArray("0123456789abcdefgh\\i") << false;
        QTest::newRow("line breaks and tabs") << QByteArray("{\n\tx();\r\n}") << false;
        QTest::newRow("other control bytes") << QByteArray("a\x01" "b\x1f" "c\x7f" "d") << false;
        QTest::newRow("Windows-1252 above 127") << QByteArray("Pok\xe9mon \x80 \x9f long enough to span") << false;
        QTest::newRow("UTF-8 kept as it is") << QByteArray("Cr\xc3\xa9" "er une unit\xc3\xa9 \xe2\x82\xac") << true;
        QTest::newRow("escape at the sixteenth byte") << QByteArray("abcdefghijklmno\t") << false;
        QTest::newRow("long, escapes in several blocks")
            << QByteArray("first \"block\" then a long run of plain text, \\ and a last\nline") << false;
    }

    // Written alone, and inside a buffer that goes on with bytes that would
    // each need escaping: what follows the text never shows.
    void writtenText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, utf8);
        const JsonSource source = utf8 ? JsonSource::Utf8 : JsonSource::Ansi;
        const QByteArray expected = Expected(text, source);

        const QByteArray after("\"\\\n\x01\"\\\n\x01\"\\\n\x01\"\\\n\x01\"\\\n\x01", 20);
        const QByteArray buffer = text + after;
        for (const qsizetype readable : {qsizetype(0), qsizetype(1), qsizetype(15), after.size()}) {
            QByteArray out(JsonRoomFor(text.size()), '\0');
            char *end = WriteJsonText(out.data(), QByteArrayView(buffer.constData(), text.size()), source, readable);
            out.truncate(end - out.constData());
            QVERIFY2(out == expected, qPrintable(QStringLiteral("readable after %1: %2").arg(readable).arg(QString::fromUtf8(out))));
        }
    }
};

QUILLMARK_TEST(TestJsonString)
#include "tst_jsonstring.moc"
