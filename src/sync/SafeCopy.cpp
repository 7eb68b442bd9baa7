#include "sync/SafeCopy.h"

#include "util/CaseInsensitivePath.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

bool SafeCopy(const QString& source, const QString& destination, QString& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            error = in.errorString();
            return false;
        }
        if (out.write(block) != block.size()) {
            error = out.errorString();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        error = in.errorString();
        return false;
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}

QString ResolveBelow(const QString& root, const QStringList& segments)
{
    QString path = root;
    for (const QString& segment : segments)
        path = JoinCaseInsensitive(path, segment);
    return path;
}
