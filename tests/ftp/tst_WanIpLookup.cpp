#include "ftp/WanIpLookup.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The lookup against small pages served on 127.0.0.1.
class tst_WanIpLookup final : public QObject
{
    Q_OBJECT
private:
    QString Lookup(const QUrl& url)
    {
        WanIpLookup lookup;
        bool done = false;
        QString result = QStringLiteral("not called");
        lookup.GetWanIP(url, [&](const QString& address) {
            done = true;
            result = address;
        });
        if (!QTest::qWaitFor([&] { return done; }, WanIpLookup::TimeoutMs + 5000))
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
        QTest::newRow("address") << QByteArray("<html><body>Current IP Address: 203.0.113.9</body></html>")
                                 << QStringLiteral("203.0.113.9");
        QTest::newRow("changed page")
            << QByteArray("<html><body>Your IP is 203.0.113.9</body></html>") << QString();
    }
    void page()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, address);
        QTcpServer server;
        Serve(server, body, true);
        QCOMPARE(Lookup(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))), address);
    }

    void closedPortGivesNothing()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QCOMPARE(Lookup(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))), QString());
    }

    void silentServerTimesOut()
    {
        QTcpServer server;
        Serve(server, {}, false);
        QCOMPARE(Lookup(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))), QString());
    }
};

QTEST_GUILESS_MAIN(tst_WanIpLookup)
#include "tst_WanIpLookup.moc"
