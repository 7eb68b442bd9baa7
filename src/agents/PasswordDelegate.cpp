#include "agents/PasswordDelegate.h"

#include <QLineEdit>

QWidget* PasswordDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setEchoMode(QLineEdit::Password);
    return editor;
}

void PasswordDelegate::setEditorData(QWidget* editor, const QModelIndex&) const
{
    static_cast<QLineEdit*>(editor)->clear();
}

void PasswordDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const
{
    const QString typed = static_cast<QLineEdit*>(editor)->text();
    if (!typed.isEmpty())
        model->setData(index, typed);
}
