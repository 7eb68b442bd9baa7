// Client paths through the jail: whatever the input, the result stays under the home folder.
#include "ftpd/HiddenNames.h"
#include "ftpd/PathJail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct Fixture
{
    QTemporaryDir root;
    QString home;
    QString canonicalHome;

    Fixture()
    {
        home = root.filePath(QStringLiteral("home"));
        QDir().mkpath(home + QStringLiteral("/Temp/sub"));
        QDir().mkpath(root.filePath(QStringLiteral("outside")));
        QFile::link(root.filePath(QStringLiteral("outside")), home + QStringLiteral("/out"));
        QFile::link(QStringLiteral("../.."), home + QStringLiteral("/Temp/up"));
        QFile::link(QStringLiteral("sub"), home + QStringLiteral("/Temp/in"));
        QFile::link(home + QStringLiteral("/Temp"), root.filePath(QStringLiteral("outside/back")));
        QDir().mkpath(home + QStringLiteral("/Recupero/old"));
        QFile::link(QStringLiteral("../Recupero"), home + QStringLiteral("/Temp/kept"));
        canonicalHome = QFileInfo(home).canonicalFilePath();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    if (size == 0)
        return 0;
    // The first byte picks the current folder, the rest is the client's path.
    static const QString folders[] = {QStringLiteral("/"), QStringLiteral("/Temp"),
                                      QStringLiteral("/temp/sub"), QStringLiteral("/out")};
    const QString& cwd = folders[data[0] % 4];
    const QString path = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

    const std::optional<QString> normalized = ftpd::PathJail::NormalizeVirtual(cwd, path);
    if (normalized) {
        Check(normalized->startsWith(u'/'));
        Check(!normalized->contains(u'\\') && !normalized->contains(QStringLiteral("//")));
        const QStringList parts = normalized->split(u'/', Qt::SkipEmptyParts);
        Check(!parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral(".")));
        Check(ftpd::PathJail::NormalizeVirtual(QStringLiteral("/"), *normalized) == normalized);
    }
    static const ftpd::HiddenNames hidden({QStringLiteral("recupero")});
    const ftpd::PathJail::Result result = ftpd::PathJail::Resolve(fixture.home, cwd, path, hidden);
    if (result.status == ftpd::PathJail::Status::Ok && result.hidden) {
        // Nothing local is given for a hidden name, so nothing can act on it.
        Check(result.localPath.isEmpty() && result.entryPath.isEmpty() && !result.exists);
    } else if (result.status == ftpd::PathJail::Status::Ok) {
        Check(!ftpd::PathJail::IsHidden(fixture.canonicalHome, result.localPath, hidden));
        Check(!ftpd::PathJail::IsHidden(fixture.canonicalHome, result.entryPath, hidden));
        Check(normalized.has_value() && result.virtualPath == *normalized);
        Check(ftpd::PathJail::IsInside(fixture.canonicalHome, result.localPath));
        // What a delete or rename acts on lies in a folder inside as well.
        Check(result.entryPath == fixture.canonicalHome ||
              ftpd::PathJail::IsInside(fixture.canonicalHome, QFileInfo(result.entryPath).path()));
        if (result.exists)
            Check(ftpd::PathJail::IsInside(fixture.canonicalHome,
                                           QFileInfo(result.localPath).canonicalFilePath()));
    }
    return 0;
}
