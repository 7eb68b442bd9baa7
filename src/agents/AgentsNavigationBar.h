#pragma once

#include <QWidget>

class DBGrid1;
class QLabel;

// The navigation bar under the agents grid (objectName "Data1"): first, previous, next, last,
// add and delete, and the position of the current row.
class AgentsNavigationBar final : public QWidget
{
    Q_OBJECT

public:
    explicit AgentsNavigationBar(DBGrid1* grid, QWidget* parent = nullptr);

private:
    void UpdatePosition();

    DBGrid1* m_grid;
    QLabel* m_position;
};
