#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace ftpd {

// Connections refused at a limit, reported per address at most once per interval: the first
// refusal at once, the ones after it as one count when the interval has passed. A flood costs
// one report a minute, and the operator still learns how many were turned away.
class LimitRefusals final : public QObject
{
    Q_OBJECT
public:
    using Report = std::function<void(const QString& address, int refused)>;

    LimitRefusals(int intervalMs, Report report, QObject* parent = nullptr);

    void Refused(const QString& address);
    void SetInterval(int intervalMs) { m_intervalMs = intervalMs; }

private:
    struct Entry
    {
        qint64 reportedAt = 0;
        int pending = 0;
    };
    void Flush();

    int m_intervalMs;
    Report m_report;
    QElapsedTimer m_clock;
    QHash<QString, Entry> m_entries;
    QTimer m_flush;
};

} // namespace ftpd
