#include "hostgui/Host.h"

#include "ftp/FtpMenus.h"
#include "ftp/FtpService.h"
#include "hostgui/frmMain.h"
#include "util/Guard.h"

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>

QString Host::LockFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/velmaris.lock");
}

Host::Host(const QString& programFolder, QObject* parent)
    : QObject(parent), m_context(programFolder), m_instanceLock(LockFilePath())
{
}

Host::~Host()
{
    m_main.reset();
    m_ftp.reset();
    // What the history still holds is stored now, while the log can still tell of a failure.
    m_context.agents().Close();
}

Host::StartResult Host::Start(bool minimized)
{
    // A lock left behind by a process that died is taken over at once.
    m_instanceLock.setStaleLockTime(0);
    if (!m_instanceLock.tryLock(0)) {
        if (m_instanceLock.error() == QLockFile::LockFailedError)
            return ShowRunningInstance();
        ReportFailure(QStringLiteral("Impossibile creare il file di blocco %1").arg(LockFilePath()));
        return StartResult::Failed;
    }
    // Served once the event loop runs; a second start meanwhile waits for its answer.
    ListenForSecondStarts();
    try {
        m_main = std::make_unique<frmMain>(m_context);
        m_main->setStartMinimized(minimized);
        ConnectFtpService();
        m_main->Form_Load();
        m_main->ShowAfterLoad();
        if (m_headless) {
            const QString log = m_context.state().FileLog != 0
                                    ? m_context.logFilePath()
                                    : QStringLiteral("nessuno (\"Crea File Log\" spento in %1)")
                                          .arg(m_context.settingsFilePath());
            std::fprintf(stderr, "Velmaris: avviato senza finestra; file di log: %s\n", qUtf8Printable(log));
        }
        return StartResult::Running;
    } catch (...) {
        const QString reason = FailureReason(std::current_exception());
        ReportFailure(reason.isEmpty() ? QStringLiteral("errore sconosciuto") : reason);
    }
    return StartResult::Failed;
}

void Host::setHeadless(bool headless)
{
    m_headless = headless;
    m_context.setHeadless(headless);
}

Host::StartResult Host::ShowRunningInstance() const
{
    switch (InstanceChannel::AskToShow(InstanceChannel::SocketPath(LockFilePath()))) {
    case InstanceChannel::Answer::Shown:
        std::printf("Velmaris è già in esecuzione: la sua finestra è in primo piano.\n");
        return StartResult::AlreadyRunning;
    case InstanceChannel::Answer::NoWindow:
        std::fprintf(stderr,
                     "Velmaris è già in esecuzione senza finestra (--headless): non c'è una finestra "
                     "da mostrare. La sua attività è nel file di log e, se avviato come servizio, nel "
                     "journal.\n");
        break;
    case InstanceChannel::Answer::NotShown:
        std::fprintf(stderr, "Velmaris è già in esecuzione, ma la sua finestra non si è potuta mostrare: "
                             "usare l'icona nell'area di notifica o la barra delle applicazioni.\n");
        break;
    case InstanceChannel::Answer::NoAnswer:
        std::fprintf(stderr,
                     "Velmaris è già in esecuzione (file di blocco %s), ma non ha risposto alla "
                     "richiesta di mostrare la finestra.\n",
                     qUtf8Printable(LockFilePath()));
        break;
    }
    return StartResult::NotShown;
}

InstanceChannel::Answer Host::ShowWindow()
{
    if (m_headless || !m_main)
        return InstanceChannel::Answer::NoWindow;
    m_main->Restore();
    return m_main->isVisible() && !m_main->isMinimized() ? InstanceChannel::Answer::Shown
                                                         : InstanceChannel::Answer::NotShown;
}

void Host::ListenForSecondStarts()
{
    auto* channel = new InstanceChannel::Server([this] { return ShowWindow(); }, this);
    // Without it a second start only says that it got no answer; the host itself is fine.
    if (!channel->Listen(InstanceChannel::SocketPath(LockFilePath())))
        std::fprintf(stderr, "Velmaris: un secondo avvio non potrà mostrare questa finestra (%s)\n",
                     qUtf8Printable(InstanceChannel::SocketPath(LockFilePath())));
}

void Host::ConnectFtpService()
{
    m_ftp = std::make_unique<FtpService>(m_context);
    m_main->setFtpService(m_ftp.get());
    FtpMenus::Install(m_main->mnuCommands(), m_main->mPopupSys(), *m_ftp);
    connect(m_ftp.get(), &FtpService::agentConnected, m_main.get(), &frmMain::ShowLoginBalloon);
}

void Host::ReportFailure(const QString& text)
{
    m_failureText = text;
    std::fprintf(stderr, "Velmaris: avvio non riuscito: %s\n", qUtf8Printable(text));
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return; // no one could see or close a message box
    QMessageBox::critical(m_main.get(), QStringLiteral("Velmaris"),
                          QStringLiteral("Avvio non riuscito.\n\n%1").arg(text));
}
