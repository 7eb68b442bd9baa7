#include "agents/AgentDirectory.h"

#include "agents/AgentsDatabase.h"
#include "agents/AgentsFileWorker.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// A poll now and then, so a change made while no device logs in is read before the next one.
constexpr int PollMs = 2000;

QString TextOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

AgentDirectory::AgentDirectory(AgentsFileWorker& worker, QObject* parent) : QObject(parent), m_worker(worker)
{
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &AgentDirectory::Refresh);
}

std::optional<AgentDirectory::Records> AgentDirectory::Read(const QSqlDatabase& db, QString* problem)
{
    if (!db.isOpen()) {
        *problem = QStringLiteral("il file non si apre");
        return std::nullopt;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT \"%1\", \"%2\", \"%3\", \"%4\" FROM \"%5\" ORDER BY rowid")
                    .arg(AgentsDatabase::CodeField, AgentsDatabase::PasswordField, AgentsDatabase::NameField,
                         AgentsDatabase::FlagsField, AgentsDatabase::TableName))) {
        *problem = q.lastError().text();
        return std::nullopt;
    }
    Records records;
    while (q.next())
        records.push_back({TextOf(q.value(0)), TextOf(q.value(1)), TextOf(q.value(2)), TextOf(q.value(3))});
    if (q.lastError().isValid()) {
        *problem = q.lastError().text();
        return std::nullopt;
    }
    return records;
}

bool AgentDirectory::Load(const QString& path, const QSqlDatabase& db)
{
    // Taken first: a change made while reading shows as a stamp that differs later.
    const AgentsFileStamp stamp = AgentsFileStamp::Of(path);
    QString problem;
    auto records = Read(db, &problem);
    if (path != m_path) {
        m_path = path;
        m_worker.SetFile(path);
        m_poll.start();
        if (!records)
            Replace({}, {});
    }
    if (!records) {
        // Read again on the worker at the next lookup or poll.
        m_stamp = {};
        m_problem = problem;
        return false;
    }
    Replace(std::move(*records), stamp);
    m_problem.clear();
    SettleLater();
    return true;
}

void AgentDirectory::SettleLater()
{
    // Read just after a change: a second one in the same clock step would not show. Read once
    // more when that step is past, so the copy is known current before another program may lock.
    if (m_stamp.recent)
        QTimer::singleShot(AgentsFileStamp::SettleMs(m_stamp), this, &AgentDirectory::Refresh);
}

void AgentDirectory::Clear()
{
    m_poll.stop();
    m_path.clear();
    Replace({}, {});
}

void AgentDirectory::Replace(Records records, const AgentsFileStamp& stamp)
{
    m_records = std::move(records);
    m_stamp = stamp;
    m_byFoldedCode.clear();
    for (int i = 0; i < int(m_records.size()); ++i)
        m_byFoldedCode[m_records[i].Agente.toCaseFolded()].append(i);
}

std::optional<AgentRecord> AgentDirectory::Find(const QString& code) const
{
    if (code.isEmpty())
        return std::nullopt;
    const auto it = m_byFoldedCode.constFind(code.toCaseFolded());
    if (it == m_byFoldedCode.cend() || it->isEmpty())
        return std::nullopt;
    for (int i : *it) {
        if (m_records[i].Agente == code)
            return m_records[i];
    }
    return m_records[it->first()];
}

bool AgentDirectory::Current() const
{
    return !m_path.isEmpty() && AgentsFileStamp::Unchanged(m_stamp, AgentsFileStamp::Of(m_path));
}

void AgentDirectory::Lookup(const QString& code, AnswerFn answer)
{
    if (m_path.isEmpty() || Current()) {
        answer({Find(code), !m_path.isEmpty(),
                m_path.isEmpty() ? QStringLiteral("nessun database") : QString()});
        return;
    }
    // A reading stuck behind another program's lock for a while already: no login waits on it.
    if (m_reloading && m_reloadStarted.elapsed() >= WaitMs) {
        answer({Find(code), false, m_problem});
        return;
    }
    StartReload();
    const quint64 id = m_nextId++;
    m_waiting.push_back({id, code, std::move(answer)});
    QTimer::singleShot(WaitMs, this, [this, id] { AnswerWaiting(id); });
}

void AgentDirectory::AnswerWaiting(quint64 id)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->id != id)
            continue;
        const Waiting waiting = std::move(*it);
        m_waiting.erase(it);
        waiting.answer({Find(waiting.code), false, m_problem});
        return;
    }
}

void AgentDirectory::Refresh()
{
    if (!m_path.isEmpty() && !m_reloading &&
        !AgentsFileStamp::Unchanged(m_stamp, AgentsFileStamp::Of(m_path)))
        StartReload();
}

void AgentDirectory::StartReload()
{
    if (m_reloading)
        return;
    m_reloading = true;
    m_reloadStarted.start();
    const QString path = m_path;
    struct Result
    {
        std::optional<Records> records;
        AgentsFileStamp stamp;
        QString problem;
    };
    m_worker.Run(
        [path](const QSqlDatabase& db) {
            Result result;
            result.stamp = AgentsFileStamp::Of(path);
            result.records = Read(db, &result.problem);
            return result;
        },
        [this, path](const Result& result) {
            if (path == m_path)
                Reloaded(result.records, result.stamp, result.problem);
        });
}

void AgentDirectory::Reloaded(const std::optional<Records>& records, const AgentsFileStamp& stamp,
                              const QString& problem)
{
    m_reloading = false;
    if (records) {
        Replace(*records, stamp);
        m_problem.clear();
        SettleLater();
    } else {
        m_problem = problem;
    }
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (const Waiting& w : waiting)
        w.answer({Find(w.code), records.has_value(), m_problem});
    if (records)
        emit reloaded();
}
