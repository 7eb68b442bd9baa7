#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;

// The flags editor: one check box per device flag in the six group boxes of the flag table.
// It opens on a cell's flags text and, on Salva, hands exactly 104 "0"/"1" characters to the
// save target it was built with, which knows the agent it belongs to.
class frmFlags final : public QDialog
{
    Q_OBJECT

public:
    // Returns an empty text when the flags were stored, otherwise the reason they were not.
    using SaveTarget = std::function<QString(const QString& flags)>;

    frmFlags(const QString& cellText, SaveTarget save, const QString& applicationTitle,
             QWidget* parent = nullptr);

    QCheckBox* Box(int position) const;
    // The text the boxes stand for now.
    QString FlagsText() const;

    void cmdSaveSettings_Click();
    void cmdCancelSettings_Click();

private:
    void Form_Load(const QString& cellText);

    SaveTarget m_save;
    std::vector<QCheckBox*> m_boxes;
    QLabel* m_error;
};
