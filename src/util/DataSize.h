#pragma once

#include <QString>

// A number of bytes as the operator reads it, in Italian: "812 byte", "1,5 MB", "2,0 GB".
QString DataSize(qint64 bytes);
