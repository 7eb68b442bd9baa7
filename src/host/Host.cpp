#include "host/Host.h"

#include "ftp/FtpMenus.h"
#include "ftp/FtpService.h"
#include "host/frmMain.h"
#include "util/ObjectError.h"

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
            return StartResult::AlreadyRunning;
        ReportFailure(QStringLiteral("Impossibile creare il file di blocco %1").arg(LockFilePath()));
        return StartResult::Failed;
    }
    try {
        m_main = std::make_unique<frmMain>(m_context);
        m_main->setStartMinimized(minimized);
        ConnectFtpService();
        m_main->Form_Load();
        m_main->ShowAfterLoad();
        return StartResult::Running;
    } catch (const ObjectError& e) {
        ReportFailure(e.description());
    } catch (const std::exception& e) {
        ReportFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ReportFailure(QStringLiteral("errore sconosciuto"));
    }
    return StartResult::Failed;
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
