#include "LimitRefusals.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ftpd {

LimitRefusals::LimitRefusals(int intervalMs, Report report, QObject* parent)
    : QObject(parent), m_intervalMs(intervalMs), m_report(std::move(report))
{
    m_clock.start();
    m_flush.setSingleShot(true);
    connect(&m_flush, &QTimer::timeout, this, &LimitRefusals::Flush);
}

void LimitRefusals::Refused(const QString& address)
{
    const qint64 now = m_clock.elapsed();
    const auto found = m_entries.find(address);
    if (found == m_entries.end() || now - found->reportedAt >= m_intervalMs) {
        const int refused = (found == m_entries.end() ? 0 : found->pending) + 1;
        m_entries.insert(address, Entry{now, 0});
        m_report(address, refused);
    } else {
        ++found->pending;
    }
    if (!m_flush.isActive())
        m_flush.start(m_intervalMs);
}

void LimitRefusals::Flush()
{
    const qint64 now = m_clock.elapsed();
    qint64 nextDue = std::numeric_limits<qint64>::max();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const qint64 due = it->reportedAt + m_intervalMs;
        if (due > now) {
            if (it->pending > 0)
                nextDue = std::min(nextDue, due);
            ++it;
        } else if (it->pending > 0) {
            const int refused = std::exchange(it->pending, 0);
            it->reportedAt = now;
            m_report(it.key(), refused);
            ++it;
        } else {
            // Quiet for a whole interval: the next refusal is reported at once.
            it = m_entries.erase(it);
        }
    }
    if (nextDue != std::numeric_limits<qint64>::max())
        m_flush.start(int(std::max<qint64>(1, nextDue - now)));
    else if (!m_entries.isEmpty())
        m_flush.start(m_intervalMs);
}

} // namespace ftpd
