#pragma once

#include <QIcon>

// The window's and the tray's icon, drawn rather than shipped so it scales to any tray size.
QIcon VelmarisIcon();
