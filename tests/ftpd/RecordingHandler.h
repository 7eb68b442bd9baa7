#pragma once

#include "ftpd/Deferral.h"
#include "ftpd/FtpEventHandler.h"
#include "ftpd/FtpUser.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

// A host of test users: one shared home folder, events recorded in order as text.
class RecordingHandler final : public ftpd::FtpEventHandler
{
public:
    QHash<QString, QString> passwords;
    QString homeDir;
    // Announced for passive connections when set.
    QString passiveIP;
    bool deferLogin = false;
    bool deferTransfer = false;
    // How a wrong password is refused.
    int refusal = ftpd::LoginAction::Refuse;
    // The host's account key for the lockout; unset keeps the engine's default.
    std::function<QString(const QString&)> throttleKey;
    // The next login's answer is held here until the test resumes it.
    bool holdNextLogin = false;
    // The next reply starting with this text is held here until the test resumes it.
    QString holdReplyStartingWith;
    std::shared_ptr<ftpd::Deferral> held;
    QStringList events;
    // The bytes of each progress report, and the session of the last transfer started.
    QList<qint64> progress;
    QPointer<ftpd::FtpUser> lastStarted;
    // ReceivedFile() of each upload, as TransferComplete saw it.
    QStringList receivedFiles;
    // TransferFileSize() and TransferOffset() at each "150", and what to do at that moment.
    QList<qint64> openedSizes;
    QList<qint64> openedOffsets;
    std::function<void(ftpd::FtpUser&)> onOpening;

    void LoginPassword(ftpd::FtpUser& user, const QString& login, const QString& password,
                       int& action) override
    {
        events.append(QStringLiteral("login ") + login);
        const bool ok = passwords.contains(login) && passwords.value(login) == password;
        if (ok)
            user.SetHomeDir(homeDir);
        if (ok && !passiveIP.isEmpty())
            user.SetPassiveIP(passiveIP);
        if (holdNextLogin) {
            holdNextLogin = false;
            held = user.Defer();
            return;
        }
        const int answer = ok ? ftpd::LoginAction::Accept : refusal;
        if (!deferLogin) {
            action = answer;
            return;
        }
        // Answer later from another thread, as a host building a packet would.
        std::shared_ptr<ftpd::Deferral> deferral = user.Defer();
        QTimer::singleShot(50, [deferral, answer] {
            std::thread([deferral, answer] { deferral->Resume(answer); }).detach();
        });
    }

    QString LoginThrottleKey(const QString& login) const override
    {
        return throttleKey ? throttleKey(login) : FtpEventHandler::LoginThrottleKey(login);
    }

    void LoginLockedOut(ftpd::FtpUser& user, const QString& login) override
    {
        events.append(QStringLiteral("locked out ") + login + QStringLiteral(" from ") + user.RemoteIP());
    }

    void LoginAccepted(ftpd::FtpUser& user) override
    {
        events.append(QStringLiteral("login accepted ") + user.LoginName());
    }

    void LoginRefused(ftpd::FtpUser& user, ftpd::LoginRefusal why) override
    {
        static const char* const reasons[] = {"credentials", "not counted", "locked out", "tls required",
                                              "unavailable"};
        events.append(
            QStringLiteral("login refused %1 %2").arg(QLatin1String(reasons[int(why)]), user.LoginName()));
    }

    void TransferReplied(ftpd::FtpUser& user) override
    {
        events.append(QStringLiteral("replied ") + user.LoginName());
    }

    void TransferComplete(ftpd::FtpUser& user, bool successful) override
    {
        events.append(
            QStringLiteral("complete %1 %2 %3")
                .arg(user.LastCommand())
                .arg(user.FilePath(), successful ? QStringLiteral("ok") : QStringLiteral("failed")));
        if (user.LastCommand() == ftpd::FtpUser::CommandUpload)
            receivedFiles.append(user.ReceivedFile());
        if (deferTransfer) {
            std::shared_ptr<ftpd::Deferral> deferral = user.Defer();
            QTimer::singleShot(50, [this, deferral] {
                events.append(QStringLiteral("resumed"));
                deferral->Resume();
            });
        }
    }

    void Connected(ftpd::FtpUser& user) override
    {
        events.append(QStringLiteral("connected ") + user.RemoteIP() +
                      (user.ConnectedSince().isValid() ? QString() : QStringLiteral(" at no time")));
    }

    void TransferStarted(ftpd::FtpUser& user) override
    {
        events.append(
            QStringLiteral("started %1 %2 %3")
                .arg(user.FilePath(), user.TransferIsUpload() ? QStringLiteral("up") : QStringLiteral("down"))
                .arg(user.TransferSize()));
        lastStarted = &user;
    }

    void TransferProgress(ftpd::FtpUser& user, qint64 bytes) override
    {
        if (user.TransferRunning())
            progress.append(bytes);
    }

    void PassivePortsExhausted(ftpd::FtpUser&, int minPort, int maxPort) override
    {
        events.append(QStringLiteral("passive ports exhausted %1-%2").arg(minPort).arg(maxPort));
    }

    void Disconnected(ftpd::FtpUser& user) override
    {
        events.append(QStringLiteral("disconnected ") + user.LoginName());
    }

    void Response(ftpd::FtpUser& user, QString& resLine) override
    {
        events.append(QStringLiteral("reply ") + resLine.trimmed());
        if (resLine.startsWith(u"150")) {
            if (onOpening)
                onOpening(user);
            openedSizes.append(user.TransferFileSize());
            openedOffsets.append(user.TransferOffset());
        }
        if (!holdReplyStartingWith.isEmpty() && resLine.startsWith(holdReplyStartingWith)) {
            holdReplyStartingWith.clear();
            held = user.Defer();
        }
        // What a host does with the announcement of a binary transfer.
        if (resLine.contains(QStringLiteral("150 Opening BINARY mode data connection")) &&
            user.FilePath().endsWith(u".rw"))
            resLine = QStringLiteral("150 Opening BINARY mode data connection rewritten\r\n");
    }

    void EncryptionChanged(ftpd::FtpUser& user) override
    {
        events.append(QStringLiteral("encryption control=%1 data=%2")
                          .arg(int(user.Encrypted()))
                          .arg(int(user.DataProtected())));
    }

    void TlsRefused(ftpd::FtpUser& user, ftpd::TlsRefusal refusal, const QString& detail) override
    {
        events.append(
            QStringLiteral("tls refused %1 from %2: %3").arg(int(refusal)).arg(user.RemoteIP(), detail));
    }

    void ConnectionsRefused(const QString& address, int refused) override
    {
        events.append(QStringLiteral("limit refused %1 from %2").arg(refused).arg(address));
        refusedAtLimit += refused;
    }

    int refusedAtLimit = 0;

    int Count(const QString& prefix) const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const QString& e) { return e.startsWith(prefix); }));
    }
};
