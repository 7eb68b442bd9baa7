#include "splash/frmSplash.h"

#include "hostgui/AppIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("Velmaris");
}

frmSplash::VersionInfo frmSplash::BuildVersion()
{
    return {VELMARIS_VERSION_MAJOR, VELMARIS_VERSION_MINOR, VELMARIS_VERSION_PATCH,
            QStringLiteral(VELMARIS_COPYRIGHT_TEXT), QStringLiteral(VELMARIS_COMMENTS_TEXT)};
}

QString frmSplash::VersionText(const VersionInfo& info)
{
    return QStringLiteral("v%1.%2.%3").arg(info.major).arg(info.minor).arg(info.revision);
}

frmSplash::frmSplash(QWidget* parent, int durationMs)
    : QDialog(parent, Qt::SplashScreen | Qt::WindowStaysOnTopHint), m_frameImage(new QFrame(this)),
      m_frameMain(new QFrame(this)), m_imgLogo(new QLabel(m_frameImage))
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);

    m_frameImage->setObjectName(QStringLiteral("FrameImage"));
    m_frameImage->setFrameShape(QFrame::Box);
    m_imgLogo->setObjectName(QStringLiteral("imgLogo"));
    m_imgLogo->setPixmap(
        VelmarisIcon().pixmap(64, 64).scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* imageLayout = new QVBoxLayout(m_frameImage);
    imageLayout->addWidget(m_imgLogo);

    m_frameMain->setObjectName(QStringLiteral("FrameMain"));
    m_frameMain->setFrameShape(QFrame::Box);
    auto* mainLayout = new QVBoxLayout(m_frameMain);
    m_lblProductName = AddLabel(mainLayout, "lblProductName", QStringLiteral("Prodotto"));
    QFont big = m_lblProductName->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    m_lblProductName->setFont(big);
    m_lblVersion = AddLabel(mainLayout, "lblVersion", QStringLiteral("Versione"));
    m_lblCopyright = AddLabel(mainLayout, "lblCopyright", QStringLiteral("Copyright"));
    m_lblComments = AddLabel(mainLayout, "lblComments", QStringLiteral("Comments"));
    m_lblComments->setWordWrap(true);
    mainLayout->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_frameImage);
    layout->addWidget(m_frameMain, 1);

    // Every part closes the window on a click, so each one reports its presses here.
    for (QWidget* part : {static_cast<QWidget*>(m_frameImage), static_cast<QWidget*>(m_frameMain),
                          static_cast<QWidget*>(m_imgLogo), static_cast<QWidget*>(m_lblProductName),
                          static_cast<QWidget*>(m_lblVersion), static_cast<QWidget*>(m_lblCopyright),
                          static_cast<QWidget*>(m_lblComments)})
        part->installEventFilter(this);

    m_timerSplash.setObjectName(QStringLiteral("TimerSplash"));
    m_timerSplash.setSingleShot(true);
    m_timerSplash.setInterval(durationMs);
    connect(&m_timerSplash, &QTimer::timeout, this, &QWidget::close);
    m_timerSplash.start();

    Form_Load();
}

QLabel* frmSplash::AddLabel(QLayout* layout, const char* name, const QString& designCaption)
{
    auto* label = new QLabel(designCaption, m_frameMain);
    label->setObjectName(QString::fromLatin1(name));
    layout->addWidget(label);
    return label;
}

void frmSplash::Form_Load()
{
    const VersionInfo info = BuildVersion();
    m_lblProductName->setText(kTitle);
    m_lblVersion->setText(VersionText(info));
    m_lblCopyright->setText(info.copyright);
    m_lblComments->setText(info.comments);
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmSplash::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

void frmSplash::keyPressEvent(QKeyEvent* event)
{
    // Only keys that type a character close it; arrows and function keys type none.
    if (!event->text().isEmpty()) {
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
