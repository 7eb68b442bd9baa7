#include "host/HostContext.h"

#include "host/ProgramFolder.h"

#include "agents/AccessImport.h"
#include "settings/SettingsTable.h"
#include "util/ObjectError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace {

// Messages carry device input (login names, packet entry names): a line break in one must not forge
// another log line, so each control character becomes a blank and a call stays one line.
QString OneLine(const QString& msg)
{
    QString line = msg;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return line;
}

// The first `limit` characters, one fewer rather than half of a surrogate pair.
QString LeftWhole(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit;
    if (text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep);
}

// Why the log file could not be written, in words an operator can act on.
constexpr std::int32_t WindowsPathSetting = ObjectError::ObjectErrorBase + 40;

// A drive letter (D:\Velmaris, D:/Velmaris) or a network share (\\server\share): a setting
// brought from a Windows machine, which here would only make folders named after it.
bool IsWindowsPath(const QString& value)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^([A-Za-z]:([\\/]|$)|\\\\))"));
    return pattern.match(value).hasMatch();
}

QString LogFileProblem(const QString& path, bool opened)
{
    const QFileInfo file(path);
    if (opened)
        return QStringLiteral("disco pieno?");
    if (file.isDir())
        return QStringLiteral("al suo posto c'è una cartella");
    if (!file.dir().exists())
        return QStringLiteral("la cartella non esiste");
    return QStringLiteral("manca il permesso di scrittura");
}

} // namespace

HostContext::HostContext(QString programFolder, QObject* parent)
    : QObject(parent), m_programFolder(std::move(programFolder)),
      m_clock([] { return QDateTime::currentDateTime(); }), m_generalDate(QLocale::system())
{
    m_agents.SetLog([this](const QString& line) { LogLine(line); });
}

QString HostContext::programFolder() const
{
    if (m_programFolder.isEmpty())
        m_programFolder = DefaultProgramFolder();
    return m_programFolder;
}

QString HostContext::settingsFilePath() const
{
    // An empty USERPROFILE counts as unset, as it did where the variable comes from.
    QString profile = qEnvironmentVariable("USERPROFILE");
    if (profile.isEmpty())
        profile = qEnvironmentVariable("HOME");
    return profile + QStringLiteral("/Velmaris.ini");
}

QString HostContext::logFilePath() const
{
    return programFolder() + QStringLiteral("/Velmaris.txt");
}

QString HostContext::TimeStamp() const
{
    return m_generalDate.Text(m_clock());
}

void HostContext::setHeadless(bool headless)
{
    if (headless)
        m_standardError.emplace();
    else
        m_standardError.reset();
}

void HostContext::AppendToList(const QString& timeStamp, const QString& message)
{
    const QString line = timeStamp + QStringLiteral(": ") + message;
    const int row = m_log.rowCount();
    m_log.insertRows(row, 1);
    m_log.setData(m_log.index(row), line);
    if (m_standardError)
        m_standardError->Write(timeStamp, message);
}

void HostContext::LogLine(const QString& msg) noexcept
{
    try {
        const QString timeStamp = TimeStamp();
        const QString message = OneLine(msg);
        // The list and the host state belong to the UI thread; a worker's line is handed over there.
        if (QThread::currentThread() != thread()) {
            QMetaObject::invokeMethod(
                this, [this, timeStamp, message] { LogFormattedLine(timeStamp, message); },
                Qt::QueuedConnection);
            return;
        }
        LogFormattedLine(timeStamp, message);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Velmaris: log line lost: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Velmaris: log line lost\n");
    }
}

void HostContext::LogFormattedLine(const QString& timeStamp, const QString& message) noexcept
{
    try {
        AppendToList(timeStamp, message);
        if (m_state.FileLog != 0)
            WriteToLogFile(timeStamp + QStringLiteral(": ") + message);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Velmaris: log line lost: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Velmaris: log line lost\n");
    }
}

void HostContext::WriteToLogFile(const QString& line)
{
    // Opened and closed per line, so other programs may read or rotate the file in between.
    QFile file(logFilePath());
    const QByteArray bytes = line.toUtf8() + "\r\n";
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append);
    const bool written = opened && file.write(bytes) == bytes.size() && file.flush();
    const QString detail = file.errorString();
    file.close();
    if (written) {
        m_logFileFailing = false;
        return;
    }
    // A full disk or a read-only folder must not turn a login or a transfer into a failure:
    // say so once in the list and try again with the next line.
    if (m_logFileFailing)
        return;
    m_logFileFailing = true;
    const QString reason = LogFileProblem(logFilePath(), opened);
    AppendToList(TimeStamp(),
                 QStringLiteral("Impossibile scrivere il file di log %1 (%2): si riprova alla riga "
                                "successiva; si può spegnere con \"Crea File Log\" in Settings")
                     .arg(logFilePath(), reason));
    AppendToList(TimeStamp(), QStringLiteral("Dettaglio: ") + detail);
}

QString HostContext::BalloonText(const QString& alertText)
{
    return LeftWhole(alertText, BalloonLimit);
}

void HostContext::TrayAlert(const QString& alertText)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, alertText] { TrayAlert(alertText); }, Qt::QueuedConnection);
        return;
    }
    m_alertText = alertText;
    emit alertRaised(m_alertText);
    LogLine(m_alertText);
}

void HostContext::LoadSettings()
{
    const QStringList blank = SettingsTable::Load(settingsFilePath(), m_state, SettingsTable::ReadAt::Start);
    RefuseWindowsPaths();
    // Without a window the file is the only lasting record, unless the operator turned it off.
    if (headless() && blank.contains(QStringLiteral("FileLog")))
        m_state.FileLog = 1;
    if (m_state.UsersPath.isEmpty())
        m_state.UsersPath = programFolder() + QStringLiteral("/Users");
    if (m_state.DBPath.isEmpty())
        m_state.DBPath = programFolder();
    // The program used to ship an empty Users.mdb next to itself; a configured folder without
    // one is a mistake the operator must see.
    const bool defaultFolder = QDir::cleanPath(m_state.DBPath) == QDir::cleanPath(programFolder());
    ImportAccessAgents();
    m_agents.Open(m_state.DBPath, defaultFolder);
}

void HostContext::RefuseWindowsPaths()
{
    QStringList found;
    const std::pair<const char*, const QString*> paths[] = {{"UsersPath", &m_state.UsersPath},
                                                            {"DBPath", &m_state.DBPath},
                                                            {"RunFilePath", &m_state.RunFilePath}};
    for (const auto& [key, value] : paths) {
        if (IsWindowsPath(*value))
            found << QStringLiteral("%1=%2").arg(QLatin1String(key), *value);
    }
    if (found.isEmpty())
        return;
    const QString text = QStringLiteral("Velmaris.ini contiene percorsi di Windows, che qui non valgono: %1. "
                                        "Scegliere le cartelle nelle impostazioni (Settings).")
                             .arg(found.join(QStringLiteral(", ")));
    LogLine(text);
    throw ObjectError(WindowsPathSetting, QStringLiteral("HostContext::LoadSettings"), text);
}

void HostContext::ImportAccessAgents()
{
    const QString accessFile = QDir::toNativeSeparators(m_state.DBPath + u'/' + AgentsDatabase::FileName);
    const AccessImport::Result result = AccessImport::Import(m_state.DBPath, m_state.UsersPath,
                                                             [this](const QString& line) { LogLine(line); });
    if (!result.imported) {
        // Left as it is; opening it then fails as for any unusable database.
        if (!result.failure.isEmpty())
            TrayAlert(QStringLiteral("Il database Access %1 non si può importare: %2")
                          .arg(accessFile, result.failure));
        return;
    }
    LogLine(QStringLiteral("Importato il database Access %1: %2 agenti; l'originale è conservato in %3")
                .arg(accessFile)
                .arg(result.agents)
                .arg(QDir::toNativeSeparators(result.keptPath)));
    if (result.refused > 0)
        TrayAlert(
            QStringLiteral("%1 righe del database Access non sono state importate come agenti: vedere il log")
                .arg(result.refused));
    LogLine(QStringLiteral("Create le caselle di %1 agenti importati che non le avevano")
                .arg(result.mailboxesMade));
}

void HostContext::LoadMessageUsers()
{
    m_messageRecipients = SettingsTable::LoadRecipients(settingsFilePath());
}
