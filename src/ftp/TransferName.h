#pragma once

#include <QString>

// The name of a packet a device transfers in its "/Temp/" folder: the transfer path with every
// "/Temp/" removed (letter case ignored). Only a bare file name may be acted on; anything else
// (another folder, "..") gives an empty text.
QString TransferName(const QString& filePath);
