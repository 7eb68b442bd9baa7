#pragma once

#include <QHash>
#include <QString>

#include <functional>

namespace ftpd {

// Counts refused logins per client address and account key together: many devices share one
// mobile operator's address and must not lock each other out. The key is the handler's
// (FtpEventHandler::LoginThrottleKey), compared without regard to letter case.
class LoginGuard final
{
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    LoginGuard(int maxFailures, int windowMs, int lockoutMs, Clock clock = {});

    bool IsLockedOut(const QString& address, const QString& key);
    void RecordFailure(const QString& address, const QString& key);
    void RecordSuccess(const QString& address, const QString& key);

private:
    struct Entry
    {
        int failures = 0;
        qint64 firstFailure = 0;
        qint64 lockedUntil = 0;
    };
    static QString Key(const QString& address, const QString& key);
    void Prune(qint64 now);

    int m_maxFailures;
    qint64 m_windowMs;
    qint64 m_lockoutMs;
    Clock m_clock;
    QHash<QString, Entry> m_entries;
};

} // namespace ftpd
