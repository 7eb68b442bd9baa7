#include "agents/MailboxPaths.h"
#include "archive/CGZipFiles.h"
#include "flags/FlagsFile.h"
#include "ftp/DataPacket.h"
#include "ftp/ImagesPacket.h"
#include "ftp/OutboxPacket.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

// The packet work of the FTP handlers on real folders and real ZIP files.
class tst_PacketJobs final : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    MailboxPaths m_paths;
    QStringList m_logged;

    LogFn Log()
    {
        return [this](const QString& line) { m_logged.append(line); };
    }

    static void Put(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    static QStringList Entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    // The entry names of a ZIP file, without their folder parts, sorted.
    static QStringList ZipEntries(const QString& zip)
    {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
        unzip.waitForFinished();
        QStringList names;
        const QStringList lines =
            QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines)
            names.append(line.section(u'/', -1));
        names.sort();
        return names;
    }

    // A ZIP file made with the host's own builder from name -> content.
    void MakeZip(const QString& zip, const QList<std::pair<QString, QByteArray>>& files)
    {
        QTemporaryDir source;
        CGZipFiles builder;
        builder.setZipFileName(zip);
        for (const auto& [name, data] : files) {
            Put(source.path() + u'/' + name, data);
            builder.AddFile(source.path() + u'/' + name);
        }
        QCOMPARE(builder.MakeZipFile(), 0);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString users = m_dir->path();
        QVERIFY(QDir(users).mkpath(QStringLiteral("A01/inbox")));
        QVERIFY(QDir(users).mkpath(QStringLiteral("A01/Outbox")));
        QVERIFY(QDir(users).mkpath(QStringLiteral("A01/TEMP")));
        QVERIFY(QDir(users).mkpath(QStringLiteral("Images")));
        m_paths = MailboxPaths::ForAgent(users, QStringLiteral("a01"));
        m_logged.clear();
    }

    void mailboxResolvedWithoutLetterCase()
    {
        QCOMPARE(m_paths.mailbox, m_dir->path() + QStringLiteral("/A01"));
        QCOMPARE(m_paths.outbox, m_dir->path() + QStringLiteral("/A01/Outbox"));
        QCOMPARE(m_paths.temp, m_dir->path() + QStringLiteral("/A01/TEMP"));
        QCOMPARE(m_paths.lockFile, m_dir->path() + QStringLiteral("/A01/LOCK.LCK"));
    }

    void emptyOutboxBuildsNothing()
    {
        const OutboxPacket::Manifest manifest = OutboxPacket::Build(m_paths, Log());
        QVERIFY(!manifest.built);
        QVERIFY(Entries(m_paths.temp).isEmpty());
        QVERIFY(m_logged.isEmpty());
    }

    void downloadClearsWhatThePacketHeld_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QStringList>("remaining");
        // listino.txt is in the packet; clienti.txt changes and nuovo.txt arrives after the build.
        QTest::newRow("with the packet's content")
            << true << QStringList{QStringLiteral("clienti.txt"), QStringLiteral("nuovo.txt")};
        QTest::newRow("after a restart")
            << false << QStringList{QStringLiteral("clienti.txt"), QStringLiteral("nuovo.txt")};
    }
    void downloadClearsWhatThePacketHeld()
    {
        QFETCH(bool, remembered);
        QFETCH(QStringList, remaining);
        Put(m_paths.outbox + QStringLiteral("/listino.txt"), "prezzi");
        Put(m_paths.outbox + QStringLiteral("/clienti.txt"), "clienti");
        const OutboxPacket::Manifest manifest = OutboxPacket::Build(m_paths, Log());
        QVERIFY(manifest.built);
        QCOMPARE(m_logged, QStringList{QStringLiteral("Creazione pktPC.zip")});
        QCOMPARE(ZipEntries(m_paths.temp + QStringLiteral("/pktPC.zip")),
                 (QStringList{QStringLiteral("clienti.txt"), QStringLiteral("listino.txt")}));

        QTest::qWait(20); // modification times must be able to differ
        Put(m_paths.outbox + QStringLiteral("/nuovo.txt"), "later");
        Put(m_paths.outbox + QStringLiteral("/clienti.txt"), "clienti, changed");
        OutboxPacket::ClearDownloaded(m_paths, remembered ? &manifest : nullptr);
        QCOMPARE(Entries(m_paths.outbox), remaining);
    }

    void downloadClearsWhatWasSent_data()
    {
        QTest::addColumn<QString>("remembered"); // "sent", "none" or "earlier" packet
        QTest::addColumn<bool>("rebuiltDuring");
        QTest::addColumn<int>("cleared");
        QTest::addColumn<QStringList>("outbox");
        QTest::addColumn<QStringList>("temp");
        const QStringList later{QStringLiteral("nuovo.txt")};
        const QStringList untouched{QStringLiteral("listino.txt"), QStringLiteral("nuovo.txt")};
        const QStringList packet{QStringLiteral("pktPC.zip")};
        QTest::newRow("the packet remembered")
            << QStringLiteral("sent") << false << int(OutboxPacket::Cleared::Packet) << later
            << QStringList{};
        QTest::newRow("rebuilt by another login meanwhile")
            << QStringLiteral("sent") << true << int(OutboxPacket::Cleared::PacketReplaced) << later
            << packet;
        QTest::newRow("nothing remembered") << QStringLiteral("none") << false
                                            << int(OutboxPacket::Cleared::Packet) << later << QStringList{};
        QTest::newRow("nothing remembered, rebuilt meanwhile")
            << QStringLiteral("none") << true << int(OutboxPacket::Cleared::Nothing) << untouched << packet;
        QTest::newRow("an earlier packet remembered")
            << QStringLiteral("earlier") << false << int(OutboxPacket::Cleared::Nothing) << untouched
            << packet;
    }
    void downloadClearsWhatWasSent()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, rebuiltDuring);
        QFETCH(int, cleared);
        QFETCH(QStringList, outbox);
        QFETCH(QStringList, temp);
        Put(m_paths.outbox + QStringLiteral("/listino.txt"), "prezzi");
        auto earlier = std::make_shared<const OutboxPacket::Manifest>(OutboxPacket::Build(m_paths, Log()));
        auto sent = std::make_shared<const OutboxPacket::Manifest>(OutboxPacket::Rebuild(m_paths, Log()));
        QVERIFY(sent->packet && earlier->packet != sent->packet);
        const QString packetPath = m_paths.temp + QStringLiteral("/pktPC.zip");
        const OutboxPacket::Delivery delivery =
            OutboxPacket::StartDelivery(packetPath, remembered == u"sent"      ? sent
                                                    : remembered == u"earlier" ? earlier
                                                                               : nullptr);

        QTest::qWait(20); // modification times must be able to differ
        Put(m_paths.outbox + QStringLiteral("/nuovo.txt"), "later");
        if (rebuiltDuring)
            OutboxPacket::Rebuild(m_paths, Log());
        QCOMPARE(int(OutboxPacket::ClearDelivered(m_paths, delivery)), cleared);
        QCOMPARE(Entries(m_paths.outbox), outbox);
        QCOMPARE(Entries(m_paths.temp), temp);
        if (rebuiltDuring)
            QCOMPARE(ZipEntries(packetPath),
                     (QStringList{QStringLiteral("listino.txt"), QStringLiteral("nuovo.txt")}));
    }

    void downloadWithEmptyOutboxFails()
    {
        Put(m_paths.outbox + QStringLiteral("/listino.txt"), "prezzi");
        const OutboxPacket::Manifest manifest = OutboxPacket::Build(m_paths, Log());
        QVERIFY(QFile::remove(m_paths.outbox + QStringLiteral("/listino.txt")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, OutboxPacket::ClearDownloaded(m_paths, &manifest));
    }

    void packetStaysCurrentWhileItsSourcesDo_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("current");
        QTest::newRow("nothing") << QStringLiteral("nothing") << true;
        QTest::newRow("flags file written again, same text") << QStringLiteral("same flags") << true;
        QTest::newRow("flags file changed") << QStringLiteral("flags") << false;
        QTest::newRow("a file added") << QStringLiteral("add") << false;
        QTest::newRow("a file removed") << QStringLiteral("remove") << false;
        QTest::newRow("rewritten with the same size") << QStringLiteral("rewrite") << false;
        // As a tool that keeps modification times would (the change time still moves).
        QTest::newRow("rewritten, same size, old time put back")
            << QStringLiteral("rewrite, old time") << false;
        QTest::newRow("packet replaced in temp") << QStringLiteral("packet") << false;
        QTest::newRow("packet removed") << QStringLiteral("no packet") << false;
        // Files changed just before the build could change again unseen within the same clock tick.
        QTest::newRow("outbox written just before the build") << QStringLiteral("fresh") << false;
    }
    void packetStaysCurrentWhileItsSourcesDo()
    {
        QFETCH(QString, change);
        const QString listino = m_paths.outbox + QStringLiteral("/listino.txt");
        Put(listino, "prezzi 2027");
        Put(m_paths.outbox + QStringLiteral("/clienti.txt"), "clienti");
        QVERIFY(WriteFlagsFile(m_paths.outbox, QStringLiteral("0101")));
        struct stat before
        {
        };
        QCOMPARE(::stat(QFile::encodeName(listino).constData(), &before), 0);
        // As if the office had written the outbox a while ago.
        const auto later = [] { return OutboxPacket::SystemClockNs() + 10 * PacketSources::TimeSlackNs; };
        const OutboxPacket::Manifest manifest = change == u"fresh"
                                                    ? OutboxPacket::Build(m_paths, Log())
                                                    : OutboxPacket::Build(m_paths, Log(), later);
        QVERIFY(manifest.built);
        QVERIFY(OutboxPacket::StillCurrent(m_paths, &manifest) || change == u"fresh");

        QTest::qWait(20); // a new time can differ from the old one
        const QString packet = m_paths.temp + QStringLiteral("/pktPC.zip");
        if (change == u"same flags")
            QVERIFY(WriteFlagsFile(m_paths.outbox, QStringLiteral("0101")));
        else if (change == u"flags")
            QVERIFY(WriteFlagsFile(m_paths.outbox, QStringLiteral("0110")));
        else if (change == u"add")
            Put(m_paths.outbox + QStringLiteral("/nuovo.txt"), "nuovo");
        else if (change == u"remove")
            QVERIFY(QFile::remove(m_paths.outbox + QStringLiteral("/clienti.txt")));
        else if (change.startsWith(u"rewrite"))
            Put(listino, "prezzi 2028");
        else if (change == u"packet" && QFile::remove(packet))
            MakeZip(packet, {{QStringLiteral("altro.txt"), "uploaded by a device"}});
        else if (change == u"no packet")
            QVERIFY(QFile::remove(packet));
        if (change == u"rewrite, old time") {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(listino).constData(), times, 0), 0);
        }
        QTEST(OutboxPacket::StillCurrent(m_paths, &manifest), "current");
    }

    void rebuildReplacesOldPacket()
    {
        Put(m_paths.temp + QStringLiteral("/pktPC.zip"), "old packet");
        QVERIFY(!OutboxPacket::Rebuild(m_paths, Log()).built);
        QVERIFY(Entries(m_paths.temp).isEmpty());
    }

    void imageList_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QStringList>("packet"); // empty: no packet
        QTest::newRow("all held, other letter case")
            << QByteArray("P1.JPG;3\r\np2.jpg;5\r\n") << QStringList{};
        QTest::newRow("one byte more")
            << QByteArray("p1.jpg;3\r\np2.jpg;6\r\n") << QStringList{QStringLiteral("p2.jpg")};
        QTest::newRow("one missing, no final line end")
            << QByteArray("p2.jpg;5") << QStringList{QStringLiteral("p1.jpg")};
        QTest::newRow("size not a number")
            << QByteArray("p1.jpg;x\np2.jpg;5\n") << QStringList{QStringLiteral("p1.jpg")};
    }
    void imageList()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QStringList, packet);
        Put(m_paths.images + QStringLiteral("/p1.jpg"), "one");
        Put(m_paths.images + QStringLiteral("/p2.jpg"), "two!!");
        MakeZip(m_paths.temp + QStringLiteral("/lstIMG.zip"), {{QStringLiteral("lstIMG.txt"), listing}});

        ImagesPacket::BuildFromList(m_paths, Log());
        QCOMPARE(m_logged, QStringList{QStringLiteral("Creazione pktIMG.zip")});
        if (packet.isEmpty()) {
            QVERIFY(Entries(m_paths.temp).isEmpty());
        } else {
            QCOMPARE(Entries(m_paths.temp), QStringList{QStringLiteral("pktIMG.zip")});
            QCOMPARE(ZipEntries(m_paths.temp + QStringLiteral("/pktIMG.zip")), packet);
        }
    }

    void imageListAnswerReplacesEarlierPacket()
    {
        Put(m_paths.images + QStringLiteral("/caff\u00e8.jpg"), "one");
        Put(m_paths.images + QStringLiteral("/p2.jpg"), "two!!");
        ImagesPacket::BuildFull(m_paths, Log()); // the packet of an earlier "/IMG" login, still in temp
        // A device of the old platform writes its list in Windows-1252.
        MakeZip(m_paths.temp + QStringLiteral("/lstIMG.zip"),
                {{QStringLiteral("lstIMG.txt"), QByteArray("caff\xe8.jpg;3\r\n")}});

        ImagesPacket::BuildFromList(m_paths, Log());
        QCOMPARE(ZipEntries(m_paths.temp + QStringLiteral("/pktIMG.zip")),
                 QStringList{QStringLiteral("p2.jpg")});
    }

    void malformedImageList_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QString>("problem"); // what the operator reads in the log, after the list's path
        QTest::newRow("no line") << QByteArray() << QStringLiteral(" non ha righe");
        QTest::newRow("line without semicolon")
            << QByteArray("p1.jpg;3\r\np2.jpg 5\r\n") << QStringLiteral(" ha una riga senza \";\"");
    }
    void malformedImageList()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QString, problem);
        Put(m_paths.images + QStringLiteral("/p1.jpg"), "one");
        MakeZip(m_paths.temp + QStringLiteral("/lstIMG.zip"), {{QStringLiteral("lstIMG.txt"), listing}});
        QString message;
        try {
            ImagesPacket::BuildFromList(m_paths, Log());
        } catch (const std::runtime_error& e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, QStringLiteral("l'elenco immagini ") + m_paths.temp +
                              QStringLiteral("/lstIMG.txt") + problem);
        QCOMPARE(Entries(m_paths.temp), QStringList{QStringLiteral("lstIMG.txt")});
    }

    void dataPacket_data()
    {
        QTest::addColumn<bool>("expSinc");
        QTest::newRow("plain") << false;
        QTest::newRow("export synchronisation") << true;
    }
    void dataPacket()
    {
        QFETCH(bool, expSinc);
        MakeZip(m_paths.temp + QStringLiteral("/dati.zip"),
                {{QStringLiteral("ordini.txt"), "ordini"}, {QStringLiteral("incassi.txt"), "incassi"}});
        const DataPacket::Result result =
            DataPacket::Receive(m_paths, QStringLiteral("dati.zip"), m_paths.inbox, expSinc);
        QCOMPARE(result.outcome, DataPacket::Result::Outcome::Unpacked);
        QCOMPARE(Entries(m_paths.inbox),
                 (QStringList{QStringLiteral("incassi.txt"), QStringLiteral("ordini.txt")}));
        QVERIFY(Entries(m_paths.temp).isEmpty());
        QCOMPARE(QFile::exists(m_paths.lockFile), expSinc);
    }

    void packetWithoutEntriesIsNoDamage()
    {
        // A valid ZIP file holding nothing: its end-of-directory record alone.
        Put(m_paths.temp + QStringLiteral("/vuoto.zip"), QByteArray("PK\x05\x06") + QByteArray(18, '\0'));
        const DataPacket::Result result =
            DataPacket::Receive(m_paths, QStringLiteral("vuoto.zip"), m_paths.inbox, true);
        QVERIFY2(result.outcome == DataPacket::Result::Outcome::Unpacked, qPrintable(result.reason));
        QVERIFY(Entries(m_paths.inbox).isEmpty());
        QVERIFY(Entries(m_paths.temp).isEmpty());
        QVERIFY(!QFileInfo::exists(m_paths.mailbox + QStringLiteral("/recupero")));
        QVERIFY(QFile::exists(m_paths.lockFile));
    }

    void packetDamagedHalfWayLeavesNothing()
    {
        MakeZip(m_paths.temp + QStringLiteral("/dati.zip"),
                {{QStringLiteral("a.txt"), QByteArray(4000, 'a')},
                 {QStringLiteral("b.txt"), QByteArray(4000, 'b')}});
        QFile zip(m_paths.temp + QStringLiteral("/dati.zip"));
        QVERIFY(zip.open(QIODevice::ReadWrite));
        QByteArray bytes = zip.readAll();
        // Spoil the data of the second entry: the first one unpacks, the second does not.
        const qsizetype second = bytes.indexOf("PK\x03\x04", 4);
        QVERIFY(second > 0);
        auto le16 = [&](qsizetype at) { return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8; };
        // The entry's data follows its local header, its name and its extra field.
        const qsizetype data = second + 30 + le16(second + 26) + le16(second + 28);
        for (qsizetype i = data; i < data + 4; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        zip.seek(0);
        zip.write(bytes);
        zip.close();

        const DataPacket::Result result =
            DataPacket::Receive(m_paths, QStringLiteral("dati.zip"), m_paths.inbox, false);
        QCOMPARE(result.outcome, DataPacket::Result::Outcome::Kept);
        QVERIFY(Entries(m_paths.inbox).isEmpty());
        // No unpacking folder is left behind either.
        QStringList mailbox =
            QDir(m_paths.mailbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        mailbox.sort();
        QCOMPARE(mailbox, (QStringList{QStringLiteral("Outbox"), QStringLiteral("TEMP"),
                                       QStringLiteral("inbox"), QStringLiteral("recupero")}));
    }

    void damagedDataPacketIsKept()
    {
        MakeZip(m_paths.temp + QStringLiteral("/dati.zip"),
                {{QStringLiteral("ordini.txt"), QByteArray(4000, 'o')}});
        QFile zip(m_paths.temp + QStringLiteral("/dati.zip"));
        QVERIFY(zip.open(QIODevice::ReadWrite));
        const QByteArray damaged = zip.readAll().chopped(40);
        zip.resize(damaged.size());
        zip.close();

        const DataPacket::Result result =
            DataPacket::Receive(m_paths, QStringLiteral("dati.zip"), m_paths.inbox, true);
        QCOMPARE(result.outcome, DataPacket::Result::Outcome::Kept);
        QVERIFY(!result.reason.isEmpty());
        QVERIFY(result.keptAs.startsWith(m_paths.mailbox + QStringLiteral("/recupero/")));
        QFile kept(result.keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        QVERIFY(Entries(m_paths.temp).isEmpty());
        QVERIFY(!QFile::exists(m_paths.lockFile));
    }

    // A ZIP file whose entries carry the given names as stored, each holding its own name.
    static void MakeNamedZip(const QString& zip, const QStringList& names)
    {
        QProcess python;
        python.start(QStringLiteral("python3"),
                     QStringList{QStringLiteral("-c"),
                                 QStringLiteral("import sys, zipfile\n"
                                                "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                "    for n in sys.argv[2:]: z.writestr(n, n)"),
                                 zip} +
                         names);
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
    }

    void packetNotUnpackedNow_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("why");
        using Outcome = DataPacket::Result::Outcome;
        // Causes that pass: the device keeps its data and sends it again.
        QTest::newRow("a file where the inbox should be")
            << "inbox is a file" << int(Outcome::Refused) << "non è una cartella";
        QTest::newRow("a folder where a file must go")
            << "folder in the inbox" << int(Outcome::Refused) << "c'è una cartella con quel nome";
        QTest::newRow("a damaged packet that cannot be kept")
            << "recupero is a file" << int(Outcome::Refused) << "impossibile creare la cartella";
        // A packet that cannot be unpacked at all is kept for the office.
        QTest::newRow("a damaged packet") << "damaged" << int(Outcome::Kept) << "not a readable zip";
    }
    void packetNotUnpackedNow()
    {
        QFETCH(QString, trouble);
        // Received under a name of its own, as the engine receives every upload.
        const QString received = m_paths.temp + QStringLiteral("/.ftpd-receiving-0123456789abcdef");
        if (trouble == u"damaged" || trouble == u"recupero is a file")
            Put(received, "not a zip at all");
        else
            MakeZip(received, {{QStringLiteral("ordini.txt"), "ordini"}, {QStringLiteral("zeta.txt"), "z"}});
        if (trouble == u"recupero is a file")
            Put(m_paths.mailbox + QStringLiteral("/recupero"), "in the way");
        QString inbox = m_paths.inbox;
        if (trouble == u"inbox is a file") {
            inbox = m_paths.mailbox + QStringLiteral("/altro");
            Put(inbox, "in the way");
        }
        if (trouble == u"folder in the inbox")
            QVERIFY(QDir().mkpath(inbox + QStringLiteral("/zeta.txt")));

        const DataPacket::Result result =
            DataPacket::Receive(m_paths, QStringLiteral("dati.zip"), inbox, true, received);
        QTEST(int(result.outcome), "outcome");
        QFETCH(QString, why);
        QVERIFY2(result.reason.contains(why), qPrintable(result.reason));
        // The operator reads the device's name for the packet, never the receiving file's.
        QVERIFY2(result.reason.contains(QStringLiteral("dati.zip")), qPrintable(result.reason));
        QVERIFY2(!result.reason.contains(QStringLiteral(".ftpd-receiving")), qPrintable(result.reason));
        QVERIFY(!result.noRoom);
        QVERIFY(result.lateFaults.isEmpty());
        // Nothing of it is in the inbox, nor in temp, nor left half-done in the mailbox.
        QVERIFY(!QFileInfo(m_paths.inbox + QStringLiteral("/ordini.txt")).exists());
        QCOMPARE(QDir(m_paths.temp).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(m_paths.mailbox)
                     .entryList({QStringLiteral(".scompattamento-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
        QVERIFY(!QFile::exists(m_paths.lockFile));
    }

    void laterEntryOfOneNameWinsAndIsLogged()
    {
        MakeNamedZip(m_paths.temp + QStringLiteral("/dati.zip"),
                     {QStringLiteral("/sdcard/OutBox/ORDINI.DBF"), QStringLiteral("C:\\Dati\\ordini.dbf")});
        const DataPacket::Result result =
            DataPacket::Receive(m_paths, QStringLiteral("dati.zip"), m_paths.inbox, false);
        QCOMPARE(result.outcome, DataPacket::Result::Outcome::Unpacked);
        QCOMPARE(Entries(m_paths.inbox), QStringList{QStringLiteral("ordini.dbf")});
        QFile file(m_paths.inbox + QStringLiteral("/ordini.dbf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("C:\\Dati\\ordini.dbf"));
        QCOMPARE(result.notes,
                 QStringList{QStringLiteral("dati.zip: la voce C:\\Dati\\ordini.dbf sostituisce "
                                            "/sdcard/OutBox/ORDINI.DBF, che ha lo stesso nome")});
    }

    void keptPacketNeverReplacesAnEarlierOne()
    {
        // Earlier packets of the same name, kept at every millisecond of the next few seconds.
        const QString kept = m_paths.mailbox + QStringLiteral("/recupero");
        QVERIFY(QDir().mkpath(kept));
        const QDateTime now = QDateTime::currentDateTime();
        for (int ms = 0; ms < 3000; ++ms)
            Put(kept + u'/' + now.addMSecs(ms).toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                    QStringLiteral("_dati.zip"),
                "earlier");
        Put(m_paths.temp + QStringLiteral("/dati.zip"), "not a zip at all");

        const DataPacket::Result result =
            DataPacket::Receive(m_paths, QStringLiteral("dati.zip"), m_paths.inbox, false);
        QCOMPARE(result.outcome, DataPacket::Result::Outcome::Kept);
        QFile packet(result.keptAs);
        QVERIFY(packet.open(QIODevice::ReadOnly));
        QCOMPARE(packet.readAll(), QByteArray("not a zip at all"));
        QCOMPARE(QDir(kept).entryList(QDir::Files).size(), 3001);
    }
};

QTEST_GUILESS_MAIN(tst_PacketJobs)
#include "tst_PacketJobs.moc"
