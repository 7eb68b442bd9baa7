#pragma once

#include <QByteArray>
#include <QString>

// Text files from the office and the devices are UTF-8, or Windows-1252 when written by software of
// the old platform: a file that is not valid UTF-8 is read as Windows-1252.
bool IsValidUtf8(const QByteArray& bytes);
QString DecodeWindows1252(const QByteArray& bytes);
// Characters Windows-1252 cannot hold become "?".
QByteArray EncodeWindows1252(const QString& text);
QString DecodeUtf8OrWindows1252(const QByteArray& bytes);
