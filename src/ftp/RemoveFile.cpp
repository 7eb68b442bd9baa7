#include "RemoveFile.h"

#include <QFile>

#include <stdexcept>

void RemoveFile(const QString& path)
{
    if (!QFile::remove(path))
        throw std::runtime_error("impossibile eliminare " + path.toStdString());
}
