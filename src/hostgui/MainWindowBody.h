#pragma once

#include <QWidget>

// The main window's client area: the agents grid over the log list, each half of the height above
// the grid's navigation bar, which is docked at the bottom.
class MainWindowBody final : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindowBody(QWidget* log, QWidget* parent = nullptr);

    // The agents grid and its navigation bar (the bar may be null).
    void setGrid(QWidget* grid, QWidget* navigationBar);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();
    int BarHeight() const;

    QWidget* m_log;
    QWidget* m_grid = nullptr;
    QWidget* m_navigationBar = nullptr;
};
