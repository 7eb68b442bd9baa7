#pragma once

#include <QStyledItemDelegate>

// Draws a small button at the right edge of each cell it is set on and reports presses of it;
// the rest of the cell edits as usual.
class FlagsButtonDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect ButtonRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void buttonPressed(const QModelIndex& index);
};
