#include "hostgui/MainWindowBody.h"

#include <QResizeEvent>

#include <algorithm>

MainWindowBody::MainWindowBody(QWidget* log, QWidget* parent) : QWidget(parent), m_log(log)
{
    m_log->setParent(this);
}

void MainWindowBody::setGrid(QWidget* grid, QWidget* navigationBar)
{
    m_grid = grid;
    m_navigationBar = navigationBar;
    for (QWidget* widget : {m_grid, m_navigationBar}) {
        if (widget) {
            widget->setParent(this);
            widget->show();
        }
    }
    Arrange();
}

void MainWindowBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

int MainWindowBody::BarHeight() const
{
    if (!m_navigationBar)
        return 0;
    const int hint = std::max(0, m_navigationBar->sizeHint().height());
    return std::clamp(hint, m_navigationBar->minimumHeight(),
                      std::max(m_navigationBar->minimumHeight(), m_navigationBar->maximumHeight()));
}

void MainWindowBody::Arrange()
{
    const int w = width();
    const int h = height();
    const int d = BarHeight();
    // A window smaller than the bar gives no room rather than a negative height.
    const int half = std::max(0, (h - d) / 2);
    if (m_navigationBar)
        m_navigationBar->setGeometry(0, std::max(0, h - d), w, d);
    if (m_grid)
        m_grid->setGeometry(0, 0, w, half);
    m_log->setGeometry(0, half, w, half);
}
