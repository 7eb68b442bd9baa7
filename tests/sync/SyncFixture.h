#pragma once

#include "host/HostContext.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <memory>
#include <utility>

// Makes the agents database in folder holding the given (code, name) agents, password "pw".
inline void WriteAgents(const QString& folder, const QList<std::pair<QString, QString>>& agents)
{
    HostContext context(folder);
    context.agents().Open(folder, true);
    for (const auto& [code, name] : agents)
        context.agents().AddAgent(code, QStringLiteral("pw"), name);
}

// A host context in root on the agents database of dbFolder, the mailboxes under root/users.
inline std::unique_ptr<HostContext> SyncContext(const QString& root, const QString& dbFolder)
{
    auto context = std::make_unique<HostContext>(root);
    context->agents().Open(dbFolder, false);
    context->state().UsersPath = root + QStringLiteral("/users");
    return context;
}

// Writes each "relative/path=content" entry under root, making the folders on the way; an entry
// ending in "/" is a folder.
inline void WriteTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (entry.endsWith(u'/')) { // a folder; its name may hold '=' (as desktop MTP mounts do)
            QVERIFY(QDir().mkpath(root + u'/' + entry));
            continue;
        }
        const qsizetype eq = entry.indexOf(u'=');
        const QString path = root + u'/' + (eq < 0 ? entry : entry.left(eq));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry.mid(eq + 1).toUtf8());
    }
}

// Every file below root as "relative/path=content", sorted.
inline QStringList ReadTree(const QString& root)
{
    QStringList entries;
    const QDir base(root);
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isDir()) {
                pending << info.filePath();
                continue;
            }
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                entries << base.relativeFilePath(info.filePath()) + u'=' + QString::fromUtf8(file.readAll());
        }
    }
    entries.sort();
    return entries;
}
