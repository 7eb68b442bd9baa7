#pragma once

#include <QString>

#include <functional>
#include <memory>

class AgentsTableModel;
class DBGrid1;
class QWidget;
class frmFlags;

// The flags editor for one row of the agents grid. It keeps hold of the agent by its stored
// code (a row not yet saved: by its place in the model), so Salva writes to that agent even when
// the grid's current row has moved meanwhile, and commits the row at once.
std::unique_ptr<frmFlags> MakeFlagsEditor(AgentsTableModel& model, int row, int column,
                                          const QString& applicationTitle, QWidget* parent);

// Opens the editor modally whenever the grid's flags button is pressed; setFlagsColumn gets the
// pressed column first (the host keeps it as FlagsColumn); log gets anything that went wrong.
void ConnectFlagsEditor(DBGrid1& grid, std::function<void(int column)> setFlagsColumn,
                        QString applicationTitle, std::function<void(const QString&)> log);
