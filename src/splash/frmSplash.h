#pragma once

#include <QDialog>
#include <QTimer>

class QFrame;
class QLabel;

// The about window: picture, title, version, copyright and comments. It closes itself after
// SplashMilliseconds (or the duration given), at the first click on any of its parts, or at the
// first character key.
class frmSplash final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int SplashMilliseconds = 4000;

    struct VersionInfo
    {
        int major = 0;
        int minor = 0;
        int revision = 0;
        QString copyright;
        QString comments;
    };
    // What the build supplies.
    static VersionInfo BuildVersion();
    // "v" + major.minor.revision, each in decimal without leading zeros.
    static QString VersionText(const VersionInfo& info);

    explicit frmSplash(QWidget* parent = nullptr, int durationMs = SplashMilliseconds);

    const QTimer& TimerSplash() const { return m_timerSplash; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    QLabel* AddLabel(QLayout* layout, const char* name, const QString& designCaption);

    QFrame* m_frameImage;
    QFrame* m_frameMain;
    QLabel* m_imgLogo;
    QLabel* m_lblProductName = nullptr;
    QLabel* m_lblVersion = nullptr;
    QLabel* m_lblCopyright = nullptr;
    QLabel* m_lblComments = nullptr;
    QTimer m_timerSplash;
};
