#pragma once

#include <QString>

#include <functional>
#include <utility>

// One log line per cause of a failing write, however often it is tried again, and one when
// writing works again.
class WriteFailureLog final
{
public:
    using Log = std::function<void(const QString&)>;

    void SetLog(Log log) { m_log = std::move(log); }
    // cause: what the failures of one kind share (SQLite's error code); line: what is logged.
    void Failed(const QString& cause, const QString& line)
    {
        if (m_failing && cause == m_cause)
            return;
        m_failing = true;
        m_cause = cause;
        if (m_log)
            m_log(line);
    }
    void Succeeded(const QString& line)
    {
        if (!std::exchange(m_failing, false))
            return;
        m_cause.clear();
        if (m_log)
            m_log(line);
    }
    bool Failing() const { return m_failing; }

private:
    Log m_log;
    QString m_cause;
    bool m_failing = false;
};
