#include "util/DataSize.h"

#include <QLocale>

QString DataSize(qint64 bytes)
{
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" byte");
    return italian.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}
