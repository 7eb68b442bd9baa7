#pragma once

// Starts a private vsftpd on 127.0.0.1 with a temporary configuration (anonymous sessions on
// a folder of our own; the system's service is never touched).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

inline quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class Vsftpd
{
public:
    // root: the served folder; its "up" subfolder is made writable for uploads. extraConfig: more
    // lines for the configuration (TLS settings).
    bool Start(const QString& root, const QString& configPath, const QString& extraConfig = {})
    {
        m_port = FreePort();
        if (const passwd* ftp = ::getpwnam("ftp"))
            ::chown(QFile::encodeName(root + QStringLiteral("/up")).constData(), ftp->pw_uid, ftp->pw_gid);
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly))
            return false;
        const QString text =
            QStringLiteral(
                "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\nanon_upload_enable=YES\nanon_other_"
                "write_enable=YES\n"
                "anon_root=%2\nanon_umask=022\nmax_clients=0\nmax_per_ip=0\n"
                "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nxferlog_enable=NO\ndirmessage_enable="
                "NO\n"
                "connect_from_port_20=NO\nsecure_chroot_dir=/var/run/vsftpd/empty\nidle_session_timeout=600\n"
                "use_sendfile=YES\n")
                .arg(m_port)
                .arg(root);
        config.write((text + extraConfig).toUtf8());
        config.close();
        m_process.start(QStringLiteral("/usr/sbin/vsftpd"), {configPath});
        if (!m_process.waitForStarted(5000))
            return false;
        for (int i = 0; i < 50; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    ~Vsftpd() { Stop(); }
    quint16 Port() const { return m_port; }
    qint64 Pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
