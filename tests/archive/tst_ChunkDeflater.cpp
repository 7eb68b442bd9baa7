#include "archive/ChunkDeflater.h"

#include <QRandomGenerator>
#include <QTest>

#include <zlib.h>

// Pieces deflated on their own and laid end to end must inflate, with a plain inflater, to the
// pieces' bytes laid end to end, wherever the earlier pieces happen to end within their last byte.
class tst_ChunkDeflater final : public QObject
{
    Q_OBJECT

    static QByteArray inflateRaw(const std::vector<unsigned char>& stream, qsizetype expected)
    {
        QByteArray out(expected + 16, '\0');
        z_stream inflater{};
        if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
            return "inflateInit2 failed";
        inflater.next_in = const_cast<unsigned char*>(stream.data());
        inflater.avail_in = static_cast<uInt>(stream.size());
        inflater.next_out = reinterpret_cast<unsigned char*>(out.data());
        inflater.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&inflater, Z_FINISH);
        out.resize(static_cast<qsizetype>(inflater.total_out));
        const bool whole = inflater.avail_in == 0;
        inflateEnd(&inflater);
        if (status != Z_STREAM_END || !whole)
            return "inflate stopped: " + QByteArray::number(status);
        return out;
    }

private slots:
    void piecesJoin_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("stored") << 0;
        QTest::newRow("fast") << 1;
        QTest::newRow("default") << 6;
        QTest::newRow("best") << 12;
    }

    void piecesJoin()
    {
        QFETCH(int, level);
        ChunkDeflater deflater(level);
        QRandomGenerator random(42);
        // Many small pieces of varied lengths and kinds end at every bit position of a byte.
        QByteArray expected;
        std::vector<unsigned char> joined;
        for (int i = 0; i < 200; ++i) {
            QByteArray piece;
            const int length = random.bounded(0, 3000);
            for (int j = 0; j < length; ++j)
                piece += i % 3 == 0 ? char(random.bounded(256)) : "abcab;12\r\n"[random.bounded(10)];
            const bool last = i == 199;
            const std::vector<unsigned char> stream = deflater.Deflate(
                reinterpret_cast<const unsigned char*>(piece.constData()), std::size_t(piece.size()), last);
            QVERIFY(!stream.empty());
            expected += piece;
            joined.insert(joined.end(), stream.begin(), stream.end());
        }
        QCOMPARE(inflateRaw(joined, expected.size()), expected);
    }

    void openEndRefusesWhatIsNoStream()
    {
        std::vector<unsigned char> truncated{0x4b, 0x4c};
        QVERIFY(!ChunkDeflater::OpenEnd(truncated));
        std::vector<unsigned char> empty;
        QVERIFY(!ChunkDeflater::OpenEnd(empty));
    }
};

QTEST_GUILESS_MAIN(tst_ChunkDeflater)
#include "tst_ChunkDeflater.moc"
