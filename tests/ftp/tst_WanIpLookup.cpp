#include "ftp/WanIpLookup.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The lookup against small pages served on 127.0.0.1.
class tst_WanIpLookup final : public QObject
{
    Q_OBJECT
private:
    // The address found; `problem` gets what the lookup says went wrong.
    QString Lookup(const QUrl& url, QString* problem = nullptr, int timeoutMs = WanIpLookup::TimeoutMs)
    {
        WanIpLookup lookup(nullptr, timeoutMs);
        bool done = false;
        QString result = QStringLiteral("not called");
        lookup.GetWanIP(url, [&](const QString& address, const QString& why) {
            done = true;
            result = address;
            if (problem)
                *problem = why;
        });
        if (!QTest::qWaitFor([&] { return done; }, timeoutMs + 5000))
            return QStringLiteral("no answer");
        return result;
    }

    // Serves body to every request; with answer false it accepts and stays silent.
    void Serve(QTcpServer& server, const QByteArray& body, bool answer)
    {
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, &server, [&server, body, answer] {
            QTcpSocket* socket = server.nextPendingConnection();
            if (!answer)
                return;
            connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        });
    }

private slots:
    void page_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("problem");
        QTest::newRow("address") << QByteArray("<html><body>Current IP Address: 203.0.113.9</body></html>")
                                 << QStringLiteral("203.0.113.9") << QString();
        QTest::newRow("changed page") << QByteArray("<html><body>Your IP is 203.0.113.9</body></html>")
                                      << QString() << QStringLiteral("non riporta l'indirizzo");
    }
    void page()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, address);
        QFETCH(QString, problem);
        QTcpServer server;
        Serve(server, body, true);
        QString said;
        QCOMPARE(Lookup(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())), &said),
                 address);
        QCOMPARE(said.isEmpty(), problem.isEmpty());
        QVERIFY2(said.contains(problem), qPrintable(said));
    }

    void closedPortGivesNothing()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QString said;
        QCOMPARE(Lookup(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), &said), QString());
        QVERIFY2(said.endsWith(QStringLiteral("non raggiungibile")), qPrintable(said));
    }

    void silentServerTimesOut()
    {
        QTcpServer server;
        Serve(server, {}, false);
        QString said;
        // The time-out shortened from its five seconds, which the text then gives as 1.
        QCOMPARE(Lookup(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())), &said, 1000),
                 QString());
        QVERIFY2(said.contains(QStringLiteral("non ha risposto entro 1 secondi")), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(tst_WanIpLookup)
#include "tst_WanIpLookup.moc"
