#include "agents/ColumnFit.h"

#include <algorithm>
#include <numeric>

QList<int> FitColumns(const QList<int>& natural, const QList<int>& minimum, int available)
{
    QList<int> widths = natural;
    const qint64 total = std::accumulate(natural.cbegin(), natural.cend(), qint64(0));
    if (widths.isEmpty() || total <= 0)
        return widths;
    if (total <= available) {
        const qint64 extra = available - total;
        qint64 given = 0;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            const qint64 share = extra * natural[i] / total;
            widths[i] += int(share);
            given += share;
        }
        widths.last() += int(extra - given); // what rounding left, so the row ends at the edge
        return widths;
    }
    qint64 slack = 0;
    for (qsizetype i = 0; i < widths.size(); ++i)
        slack += std::max(0, natural[i] - minimum.value(i));
    if (slack <= 0)
        return widths;
    const qint64 cut = std::min(total - available, slack);
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const qint64 room = std::max(0, natural[i] - minimum.value(i));
        // Rounded up, so the columns together never overrun what is available.
        widths[i] -= int((cut * room + slack - 1) / slack);
        widths[i] = std::max(widths[i], minimum.value(i));
    }
    return widths;
}
