#include "LoginGuard.h"

#include <QDeadlineTimer>

namespace ftpd {

namespace {
// Bounds the table an attacker can grow by trying many names.
constexpr qsizetype MaxEntries = 10000;
} // namespace

LoginGuard::LoginGuard(int maxFailures, int windowMs, int lockoutMs, Clock clock)
    : m_maxFailures(maxFailures), m_windowMs(windowMs), m_lockoutMs(lockoutMs), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDeadlineTimer::current().deadline(); };
}

QString LoginGuard::Key(const QString& address, const QString& key)
{
    return address + u'\n' + key.toCaseFolded();
}

bool LoginGuard::IsLockedOut(const QString& address, const QString& key)
{
    if (m_maxFailures <= 0)
        return false;
    const auto it = m_entries.constFind(Key(address, key));
    return it != m_entries.cend() && it->lockedUntil > m_clock();
}

void LoginGuard::RecordFailure(const QString& address, const QString& key)
{
    if (m_maxFailures <= 0)
        return;
    const qint64 now = m_clock();
    if (m_entries.size() >= MaxEntries)
        Prune(now);
    Entry& entry = m_entries[Key(address, key)];
    if (entry.failures == 0 || now - entry.firstFailure > m_windowMs) {
        entry.failures = 0;
        entry.firstFailure = now;
    }
    if (++entry.failures >= m_maxFailures) {
        entry.lockedUntil = now + m_lockoutMs;
        entry.failures = 0;
    }
}

void LoginGuard::RecordSuccess(const QString& address, const QString& key)
{
    m_entries.remove(Key(address, key));
}

void LoginGuard::Prune(qint64 now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool stale = it->lockedUntil <= now && now - it->firstFailure > m_windowMs;
        it = stale ? m_entries.erase(it) : std::next(it);
    }
    // Still full of live entries: drop some rather than grow without bound.
    while (m_entries.size() >= MaxEntries)
        m_entries.erase(m_entries.begin());
}

} // namespace ftpd
