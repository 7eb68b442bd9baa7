#include "DirectoryListing.h"

#include "PathJail.h"
#include "ReceivingFile.h"

#include <QDir>
#include <QLocale>

namespace ftpd::DirectoryListing {

namespace {

QString Permissions(const QFileInfo& info)
{
    const QFile::Permissions p = info.permissions();
    QString text = info.isDir() ? QStringLiteral("d") : QStringLiteral("-");
    text += (p & QFile::ReadOwner) ? u'r' : u'-';
    text += (p & QFile::WriteOwner) ? u'w' : u'-';
    text += (p & QFile::ExeOwner) ? u'x' : u'-';
    text += (p & QFile::ReadGroup) ? u'r' : u'-';
    text += (p & QFile::WriteGroup) ? u'w' : u'-';
    text += (p & QFile::ExeGroup) ? u'x' : u'-';
    text += (p & QFile::ReadOther) ? u'r' : u'-';
    text += (p & QFile::WriteOther) ? u'w' : u'-';
    text += (p & QFile::ExeOther) ? u'x' : u'-';
    return text;
}

bool Visible(const QFileInfo& info, const QString& canonicalHome, bool atHome, const HiddenNames& hidden)
{
    if (atHome && hidden.Contains(info.fileName()))
        return false;
    // SECURITY: a link leading out of the home folder would show what lies outside.
    if (!info.isSymLink())
        return true;
    const QString target = info.canonicalFilePath();
    return PathJail::IsInside(canonicalHome, target) && !PathJail::IsHidden(canonicalHome, target, hidden);
}

} // namespace

QString TimeVal(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString LongLine(const QFileInfo& info, const QDateTime& now)
{
    const QDateTime modified = info.lastModified();
    const QLocale c = QLocale::c();
    // Files older than about six months (or in the future) show the year, as ls does.
    const qint64 age = modified.secsTo(now);
    const bool recent = age >= 0 && age < 182LL * 24 * 3600;
    const QString when = c.toString(modified, QStringLiteral("MMM")) + u' ' +
                         QString::number(modified.date().day()).rightJustified(2, u' ') + u' ' +
                         (recent ? modified.toString(QStringLiteral("HH:mm"))
                                 : u' ' + QString::number(modified.date().year()));
    const qint64 size = info.isDir() ? 4096 : info.size();
    return Permissions(info) + QStringLiteral("    1 ftp      ftp  ") +
           QString::number(size).rightJustified(12, u' ') + u' ' + when + u' ' + info.fileName();
}

QString FactsLine(const QFileInfo& info, const QString& name, const QString& type)
{
    QString facts = QStringLiteral("type=") + type + u';';
    if (!info.isDir())
        facts += QStringLiteral("size=") + QString::number(info.size()) + u';';
    facts += QStringLiteral("modify=") + TimeVal(info.lastModified()) + u';';
    facts +=
        QStringLiteral("perm=") + (info.isDir() ? QStringLiteral("cdeflmp") : QStringLiteral("adfrw")) + u';';
    return facts + u' ' + name;
}

QByteArray List(const QString& localPath, const QString& canonicalHome, Format format, const QDateTime& now,
                const HiddenNames& hidden)
{
    QByteArray out;
    const QFileInfo target(localPath);
    QFileInfoList entries;
    const bool atHome = target.isDir() && localPath == canonicalHome;
    if (target.isDir()) {
        entries = QDir(localPath).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        if (format == Format::Facts)
            out += FactsLine(target, QStringLiteral("."), QStringLiteral("cdir")).toUtf8() + "\r\n";
    } else {
        entries.append(target);
    }
    for (const QFileInfo& info : std::as_const(entries)) {
        if (!Visible(info, canonicalHome, atHome, hidden) || !info.exists() ||
            ReceivingFile::IsReceivingName(info.fileName()))
            continue;
        QString line;
        switch (format) {
        case Format::Long:
            line = LongLine(info, now);
            break;
        case Format::NamesOnly:
            line = info.fileName();
            break;
        case Format::Facts:
            line = FactsLine(info, info.fileName(),
                             info.isDir() ? QStringLiteral("dir") : QStringLiteral("file"));
            break;
        }
        out += line.toUtf8() + "\r\n";
    }
    return out;
}

} // namespace ftpd::DirectoryListing
