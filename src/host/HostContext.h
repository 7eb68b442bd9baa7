#pragma once

#include "agents/AgentsDatabase.h"
#include "host/GeneralDate.h"
#include "host/HostState.h"
#include "host/StandardErrorLog.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QStringListModel>

#include <functional>
#include <optional>

// The run-time services every subsystem uses: the host state, the activity log, alerts, the
// settings loaders and the notice recipients. Lives on the UI thread.
class HostContext final : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype BalloonLimit = 255; // characters a tray balloon shows

    // An empty `programFolder` means DefaultProgramFolder().
    explicit HostContext(QString programFolder = {}, QObject* parent = nullptr);

    HostState& state() { return m_state; }
    const HostState& state() const { return m_state; }

    // Appends "<date and time>: msg" to the log list and, with FileLog on, to Velmaris.txt.
    // Never throws and never fails the caller: a log file that cannot be written is reported once
    // in the list and tried again with the next line. Callable from any thread: a line logged off
    // the UI thread keeps its time stamp and reaches the list and the file from the UI thread.
    void LogLine(const QString& msg) noexcept;

    // The alert: sound (when Sound is on) and balloon through alertRaised, then the log line.
    // Raised off the UI thread, it runs on the UI thread.
    void TrayAlert(const QString& alertText);
    const QString& AlertText() const { return m_alertText; }
    static QString BalloonText(const QString& alertText);

    // Reads section "General" into state() (every row of SettingsTable, with its default and
    // conversion; the folders default to the program folder), then opens the agents database
    // <DBPath>/Users.mdb (created empty only in the program folder). Throws ObjectError naming
    // the file when the database cannot be opened.
    void LoadSettings();
    AgentsDatabase& agents() { return m_agents; }
    // Reads section "Messages" ("User0", "User1", ... up to the first empty one) into messageRecipients().
    void LoadMessageUsers();
    QStringList& messageRecipients() { return m_messageRecipients; }

    // Found on first use, so that a second instance that ends at once leaves no folder behind.
    QString programFolder() const;
    // USERPROFILE (or HOME when USERPROFILE is unset or empty) + "/Velmaris.ini", built anew on every
    // call.
    QString settingsFilePath() const;
    QString logFilePath() const;

    // The log list's lines, in call order; the main window shows this model.
    QStringListModel& logModel() { return m_log; }
    QStringList logLines() const { return m_log.stringList(); }

    // A host without a window: every log line goes to standard error as well, and a FileLog
    // missing from the settings file counts as on. Set before LoadSettings.
    void setHeadless(bool headless);
    bool headless() const { return m_standardError.has_value(); }

    // Seams for tests: the clock and the locale of the time stamps.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setLocale(const QLocale& locale) { m_generalDate = GeneralDate(locale); }
    QString TimeStamp() const;

signals:
    void alertRaised(const QString& alertText);

private:
    // A Users.mdb written by Access becomes the SQLite store once (the original kept beside it).
    void ImportAccessAgents();
    // A setting that names a Windows folder stops the start with one message naming each.
    void RefuseWindowsPaths();
    void LogFormattedLine(const QString& timeStamp, const QString& message) noexcept;
    void WriteToLogFile(const QString& line);
    void AppendToList(const QString& timeStamp, const QString& message);

    HostState m_state;
    AgentsDatabase m_agents;
    mutable QString m_programFolder;
    QString m_alertText;
    QStringList m_messageRecipients;
    QStringListModel m_log;
    std::function<QDateTime()> m_clock;
    GeneralDate m_generalDate;
    bool m_logFileFailing = false;
    std::optional<StandardErrorLog> m_standardError;
};
