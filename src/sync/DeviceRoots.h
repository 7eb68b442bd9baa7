#pragma once

#include <QString>
#include <QStringList>

// Where a handheld's storage shows up when it is plugged in: the mount points of removable and
// user-mounted file systems, searched in this fixed order, each folder's entries by name
// (letter case ignored):
//   1. <fsRoot>/media/<user>/*        (desktop automounter)
//   2. <fsRoot>/run/media/<user>/*    (the same on other distributions)
//   3. <fsRoot>/media/*               (system-wide automounters; the per-user folder excluded)
//   4. <fsRoot>/mnt, then <fsRoot>/mnt/*
//   5. <fsRoot>/run/user/<uid>/gvfs/*, each followed by its own entries (an MTP device shows its
//      storages, such as "Internal shared storage", one level down)
// Only existing folders are listed.
QStringList DeviceRoots(const QString& fsRoot, const QString& user, const QString& uid);

// DeviceRoots for this machine and the current user.
QStringList DefaultDeviceRoots();
