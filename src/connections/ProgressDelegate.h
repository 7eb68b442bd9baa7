#pragma once

#include <QStyledItemDelegate>

// Paints the progress column of the "Connessioni" window as a progress bar with its text; for a
// transfer of unknown size (an upload) the bar shows it busy, the text the bytes done.
class ProgressDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
