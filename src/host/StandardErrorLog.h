#pragma once

#include <QString>

// The activity log's copy on standard error, for a host without a window: a terminal sees the
// lines as the log list shows them; the journal (standard error of a systemd service) gets them
// without the time stamp, since it keeps its own.
class StandardErrorLog final
{
public:
    StandardErrorLog();

    void Write(const QString& timeStamp, const QString& message) const;
    bool toJournal() const { return m_journal; }

private:
    bool m_journal;
};
