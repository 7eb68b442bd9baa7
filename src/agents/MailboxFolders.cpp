#include "agents/MailboxFolders.h"

#include "agents/AgentCode.h"
#include "util/CaseInsensitivePath.h"

#include <QDir>
#include <QFileInfo>

MailboxFolders::MailboxFolders(QString usersPath, Log log)
    : m_usersPath(std::move(usersPath)), m_log(std::move(log))
{
}

QString MailboxFolders::AgentFolder(const QString& code) const
{
    const QString real = ResolveCaseInsensitive(m_usersPath, code);
    return QDir(m_usersPath).filePath(real.isEmpty() ? code : real);
}

bool MailboxFolders::Usable(const QString& code) const
{
    // An empty UsersPath would put mailboxes in the current or the root folder.
    if (m_usersPath.isEmpty()) {
        Report(QStringLiteral("\"Users Path\" non impostato in Settings: nessuna cartella per l'agente %1")
                   .arg(code));
        return false;
    }
    const QString problem = AgentCodeProblem(code);
    if (!problem.isEmpty()) {
        Report(problem);
        return false;
    }
    return true;
}

void MailboxFolders::Report(const QString& line) const
{
    if (m_log)
        m_log(line);
}

bool MailboxFolders::Create(const QString& code, bool withSubfolders) const
{
    if (!Usable(code))
        return false;
    const QString base = AgentFolder(code);
    if (!QFileInfo(base).isDir() && !QDir(m_usersPath).mkdir(QFileInfo(base).fileName())) {
        Report(QStringLiteral("Impossibile creare la cartella %1").arg(base));
        return false;
    }
    if (!withSubfolders)
        return true;
    bool ok = true;
    const QDir baseDir(base);
    for (const QString& sub : {Inbox, Outbox, Temp}) {
        const QString real = ResolveCaseInsensitive(base, sub);
        if (!real.isEmpty() && QFileInfo(baseDir.filePath(real)).isDir())
            continue;
        if (!baseDir.mkdir(sub)) {
            Report(QStringLiteral("Impossibile creare la cartella %1").arg(baseDir.filePath(sub)));
            ok = false;
        }
    }
    return ok;
}

bool MailboxFolders::RenameTargetTaken(const QString& oldCode, const QString& newCode) const
{
    const QString source = ResolveCaseInsensitive(m_usersPath, oldCode);
    const QString target = ResolveCaseInsensitive(m_usersPath, newCode);
    return !source.isEmpty() && !target.isEmpty() && source != target;
}

MailboxFolders::RenameResult MailboxFolders::Rename(const QString& oldCode, const QString& newCode) const
{
    if (!Usable(oldCode) || !Usable(newCode))
        return RenameResult::Failed;
    const QString source = ResolveCaseInsensitive(m_usersPath, oldCode);
    if (source.isEmpty())
        return RenameResult::SourceMissing;
    if (source == newCode)
        return RenameResult::Unchanged;
    if (RenameTargetTaken(oldCode, newCode)) {
        Report(QStringLiteral("La cartella %1 esiste già").arg(QDir(m_usersPath).filePath(newCode)));
        return RenameResult::TargetExists;
    }
    // A case-only rename resolves to the source itself; rename() handles that on Linux.
    if (!QDir(m_usersPath).rename(source, newCode)) {
        Report(QStringLiteral("Impossibile rinominare la cartella %1 in %2")
                   .arg(QDir(m_usersPath).filePath(source), QDir(m_usersPath).filePath(newCode)));
        return RenameResult::Failed;
    }
    return RenameResult::Renamed;
}

bool MailboxFolders::Remove(const QString& code) const
{
    if (!Usable(code))
        return false;
    const QString real = ResolveCaseInsensitive(m_usersPath, code);
    if (real.isEmpty())
        return true;
    const QString path = QDir(m_usersPath).filePath(real);
    const QFileInfo info(path);
    // A link named like the agent is removed itself; its target is not ours to empty.
    if (info.isSymLink() || !info.isDir()) {
        if (QFile::remove(path))
            return true;
    } else if (QDir(path).removeRecursively()) {
        return true;
    }
    Report(QStringLiteral("Impossibile eliminare completamente la cartella %1").arg(path));
    return false;
}
