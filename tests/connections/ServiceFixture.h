#pragma once

#include "agents/AgentsDatabase.h"
#include "ftp/ConnectionsMonitor.h"
#include "ftp/FtpService.h"
#include "ftpd/FtpServer.h"
#include "host/HostContext.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A host in a temporary profile: agents A01 and B02 (password "pw") with their mailboxes, the
// real FTP service listening on 127.0.0.1, and python ftplib devices (device.py) to drive it.
class ServiceFixture
{
public:
    std::unique_ptr<QTemporaryDir> profile;
    std::unique_ptr<HostContext> context;
    std::unique_ptr<FtpService> service;
    quint16 port = 0;

    static quint16 FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QString Users() const { return profile->filePath(QStringLiteral("Users")); }
    QString Mailbox(const QString& code) const { return Users() + u'/' + code; }

    // extraSettings: more "Key=value" lines of section General.
    void Create(const QString& extraSettings = QString())
    {
        profile = std::make_unique<QTemporaryDir>();
        QVERIFY(profile->isValid());
        qputenv("USERPROFILE", profile->path().toLocal8Bit());
        // Refused logins answered at once rather than after the engine's second.
        qputenv("VELMARIS_TEST_LOGIN_DELAY_MS", "20");
        port = FreePort();
        QFile ini(profile->filePath(QStringLiteral("Velmaris.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Every address given, so nothing is looked up outside this machine.
        ini.write(
            QStringLiteral("[General]\nFtpPort=%1\nFtpBindIP=127.0.0.1\nLanIP=127.0.0.1\nWanIP=127.0.0.1\n"
                           "WanIPUrl=http://127.0.0.1:%2/\nUsersPath=%3\nDBPath=%4\n")
                .arg(port)
                .arg(FreePort())
                .arg(Users(), profile->path())
                .toUtf8() +
            extraSettings.toUtf8());
        ini.close();
        {
            AgentsDatabase agents;
            agents.Open(profile->path(), true);
            for (const char* code : {"A01", "B02"}) {
                agents.AddAgent(QString::fromLatin1(code), QStringLiteral("pw"), QStringLiteral("Agente"));
                for (const char* folder : {"inbox", "outbox", "temp"})
                    QVERIFY(QDir().mkpath(Mailbox(QString::fromLatin1(code)) + u'/' +
                                          QString::fromLatin1(folder)));
            }
        }
        QVERIFY(QDir().mkpath(Users() + QStringLiteral("/Images")));
        Start();
    }

    // The host as it starts: settings read, the database opened, the service listening.
    void Start()
    {
        context = std::make_unique<HostContext>(profile->path());
        context->LoadSettings();
        service = std::make_unique<FtpService>(*context);
        service->CreateServer();
        service->mnuStartFTP_Click();
        QVERIFY(service->FtpD().IsListening());
    }

    void Stop()
    {
        if (service)
            service->mnuStopFTP_Click();
        service.reset();
        context.reset();
    }

    ConnectionsMonitor& Monitor() { return service->connections(); }

    std::optional<ConnectionsMonitor::Connection> Row(int i = 0) const
    {
        const QList<ConnectionsMonitor::Connection> rows = service->connections().Connections();
        return i < rows.size() ? std::optional(rows.at(i)) : std::nullopt;
    }

    bool Logged(const QString& text) const
    {
        const QStringList lines = context->logLines();
        return std::any_of(lines.cbegin(), lines.cend(),
                           [&](const QString& line) { return line.endsWith(text); });
    }

    // A device process and what it has printed so far.
    struct DeviceRun final : QProcess
    {
        QByteArray out;
        bool Reached(const QByteArray& step)
        {
            out += readAllStandardOutput();
            return out.contains(QByteArray("STEP " + step + '\n'));
        }
    };

    // Starts a device; its steps are waited for with WAIT_STEP and let go with GO.
    std::unique_ptr<DeviceRun> Device(const QString& scenario, const QString& code = QStringLiteral("A01"))
    {
        auto device = std::make_unique<DeviceRun>();
        device->start(QStringLiteral("python3"), {QStringLiteral(CONNECTIONS_TEST_DIR "/device.py"), scenario,
                                                  QString::number(port), code, QStringLiteral("pw")});
        return device;
    }
};

// Waits (on the event loop, so the host keeps serving) for the device to reach its step.
#define WAIT_STEP(device, name)                                                                              \
    QTRY_VERIFY_WITH_TIMEOUT((device)->Reached(name) || (device)->state() == QProcess::NotRunning, 30'000);  \
    QVERIFY2((device)->state() == QProcess::Running, (device)->readAllStandardError().constData())

#define GO(device) (device)->write("\n")

#define WAIT_DONE(device)                                                                                    \
    QTRY_VERIFY_WITH_TIMEOUT((device)->state() == QProcess::NotRunning, 60'000);                             \
    QVERIFY2((device)->exitCode() == 0, (device)->readAllStandardError().constData())
