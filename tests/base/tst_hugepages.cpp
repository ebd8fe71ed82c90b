#include "base/hugepages.h"
#include "support/testmain.h"

#include <QByteArray>
#include <QTest>

#include <vector>

// Room for large buffers on huge pages: asked for so that a huge page can be
// given wherever the buffer has one, and never at the cost of its bytes.
class TestHugePages : public QObject
{
    Q_OBJECT

private slots:
    void room_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        const qulonglong huge = HugePageBytes;
        QTest::newRow("nothing") << qulonglong(0);
        QTest::newRow("a small page") << qulonglong(4096);
        QTest::newRow("just below a huge page") << huge - 1;
        QTest::newRow("a huge page") << huge;
        QTest::newRow("a huge page less the header's room") << huge - 64;
        QTest::newRow("a huge page and a byte") << huge + 1;
        QTest::newRow("ten megabytes of text") << qulonglong(10363980);
    }

    void room()
    {
        QFETCH(qulonglong, bytes);
        const size_t room = HugePageRoom(size_t(bytes));
        QVERIFY(room >= bytes);
#if defined(Q_OS_LINUX)
        if (bytes < HugePageBytes) {
            QCOMPARE(room, size_t(bytes));
            return;
        }
        // Whole huge pages with the allocator's header, and never a whole
        // huge page more than needed.
        QCOMPARE((room + 64) % HugePageBytes, size_t(0));
        QVERIFY(room - bytes < HugePageBytes);
#else
        QCOMPARE(room, size_t(bytes));
#endif
    }

    // Making the first huge page at once keeps what the buffer already
    // holds (a vector's first records, moved in before the advice), and the
    // buffer is filled on as usual after it.
    void preparedBufferKeepsItsBytes()
    {
        std::vector<quint64> values;
        values.push_back(0x0123456789ABCDEFull);
        values.reserve(HugePageRoom(5 * HugePageBytes) / sizeof(quint64));
        PrepareHugePages(values.data(), values.capacity() * sizeof(quint64));
        QCOMPARE(values.front(), 0x0123456789ABCDEFull);
        for (quint64 i = 1; i < 3 * HugePageBytes / sizeof(quint64); ++i)
            values.push_back(i * 2654435761u);
        QCOMPARE(values.front(), 0x0123456789ABCDEFull);
        for (quint64 i = 1; i < values.size(); ++i) {
            if (values[i] != i * 2654435761u)
                QFAIL(qPrintable(QStringLiteral("value %1 changed").arg(i)));
        }

        QByteArray bytes;
        bytes.reserve(qsizetype(HugePageRoom(3 * HugePageBytes)));
        bytes.append("first bytes");
        PrepareHugePages(bytes.data(), size_t(bytes.capacity()));
        QCOMPARE(bytes, QByteArray("first bytes"));
        bytes.append(QByteArray(qsizetype(HugePageBytes), 'x'));
        QVERIFY(bytes.startsWith("first bytesxxx"));
        QCOMPARE(bytes.count('x'), qsizetype(HugePageBytes));
    }
};

QUILLMARK_TEST(TestHugePages)
#include "tst_hugepages.moc"
