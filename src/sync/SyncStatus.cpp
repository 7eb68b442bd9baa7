#include "sync/SyncStatus.h"

SyncStatusLook LookOf(SyncStatus status)
{
    switch (status) {
    case SyncStatus::Ok:
        return {QStringLiteral("Ok"), 0, 255, 0};
    case SyncStatus::Ass:
        return {QStringLiteral("Ass"), 112, 112, 112};
    case SyncStatus::Pre:
        return {QStringLiteral("Pre"), 255, 255, 0};
    case SyncStatus::Err:
        return {QStringLiteral("Err"), 255, 0, 0};
    case SyncStatus::Blank:
        break;
    }
    return {};
}
