// Prints what one password check costs at the stored iteration count, so the count can be tuned
// to about what a system login takes (10-20 ms) on the machine that runs the host.
#include "agents/PasswordHash.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    const QString stored = PasswordHash::Hash(QStringLiteral("Segreto1"));
    std::vector<double> ms;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!PasswordHash::Verify(stored, QStringLiteral("SEGRETO1")))
            return 1;
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("PBKDF2-HMAC-SHA256, %d iterations: median %.2f ms, best %.2f ms, worst %.2f ms per check\n",
                PasswordHash::DefaultIterations, ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
}
