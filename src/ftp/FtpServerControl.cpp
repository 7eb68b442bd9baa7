#include "FtpServerControl.h"

#include "AddressRules.h"
#include "FtpTlsSetup.h"
#include "PortHelperClient.h"
#include "StartFailureText.h"
#include "WanIpLookup.h"

#include "ftpd/FtpError.h"
#include "ftpd/FtpServer.h"
#include "ftpd/TlsContext.h"
#include "host/HostContext.h"
#include "settings/SettingsTable.h"
#include "util/VbNumber.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <utility>

namespace {

// The control port is read as the data ports are: the leading number, halves to the even
// neighbour ("38503.4" is 38503). Only a number that is no port fails the start.
int ControlPort(const QString& text)
{
    const int port = LeadingInteger(text);
    if (port < 1 || port > 65535)
        throw ftpd::FtpError("not a port: " + text.toStdString(), ftpd::FtpError::Reason::InvalidPort);
    return port;
}

// FtpImplicitTlsPort: empty or 0 is off; so is any text that is no port, with a log line.
int ImplicitTlsPort(const QString& text, QStringList* lines)
{
    const QString trimmed = text.trimmed();
    const int port = LeadingInteger(trimmed);
    if (trimmed.isEmpty() || (port == 0 && trimmed.startsWith(u'0')))
        return 0;
    if (port < 1 || port > 65535) {
        lines->append(QStringLiteral("Valore di FtpImplicitTlsPort non valido (") + trimmed +
                      QStringLiteral("): FTPS implicito spento"));
        return 0;
    }
    return port;
}

// A limit on connections: a positive number, defaultValue when missing or bad.
int Limit(const QString& key, const QString& text, int defaultValue, QStringList* lines)
{
    if (text.isEmpty())
        return defaultValue;
    bool numeric = false;
    const int value = text.toInt(&numeric);
    if (numeric && value > 0)
        return value;
    lines->append(QStringLiteral("Valore di ") + key + QStringLiteral(" non valido (") + text +
                  QStringLiteral("): uso ") + QString::number(defaultValue));
    return defaultValue;
}

} // namespace

FtpServerControl::FtpServerControl(HostContext& context, ftpd::FtpServer& server, QObject* parent)
    : QObject(parent), m_context(context), m_server(server), m_wanLookup(new WanIpLookup(this))
{
    m_tmrFTPD.setObjectName(QStringLiteral("tmrFTPD"));
    m_tmrFTPD.setInterval(RetryIntervalMs);
    m_tmrWanIP.setObjectName(QStringLiteral("tmrWanIP"));
    m_tmrWanIP.setInterval(RetryIntervalMs);
    connect(&m_tmrFTPD, &QTimer::timeout, this, &FtpServerControl::tmrFTPD_Timer);
    connect(&m_tmrWanIP, &QTimer::timeout, this, &FtpServerControl::tmrWanIP_Timer);
    // The host holds no privilege: a port below 1024 comes from the helper that may open it.
    m_server.SetPrivilegedListener([](const QHostAddress& address, quint16 port) {
        return PortHelperClient::OpenListeningSocket(
            PortHelperClient::HelperPath(QCoreApplication::applicationDirPath()), address, port);
    });
}

void FtpServerControl::mnuStartFTP_Click()
{
    Start(false);
}

void FtpServerControl::mnuPopStartFTP_Click()
{
    Start(true);
}

void FtpServerControl::mnuStopFTP_Click()
{
    Stop(false);
}

void FtpServerControl::mnuPopStopFTP_Click()
{
    Stop(true);
}

void FtpServerControl::tmrFTPD_Timer()
{
    mnuStartFTP_Click();
}

void FtpServerControl::tmrWanIP_Timer()
{
    if (m_lookupsPending == 0)
        LookUpWanIP(true);
}

void FtpServerControl::Start(bool tray)
{
    if (!tray)
        m_tmrFTPD.stop();
    if (tray ? m_marks.mnuPopStartFTP : m_marks.mnuStartFTP)
        return;

    HostState& state = m_context.state();
    // Read again at every start, so a change of these keys needs no restart of the host.
    SettingsTable::Load(m_context.settingsFilePath(), state, SettingsTable::ReadAt::FtpStart);
    // The tray variant always takes the machine's own and the looked-up addresses.
    const bool lookUp = tray || state.WanIP.isEmpty();
    try {
        state.ActiveLanIP = (!tray && !state.LanIP.isEmpty()) ? state.LanIP : m_server.LocalIP();
        // Until the lookup answers, devices outside the LAN are told the last address known in
        // this process rather than none (which would leave them the local one).
        if (!lookUp)
            state.ActiveWanIP = state.WanIP;
        else if (!AddressRules::IsUsableAddress(state.ActiveWanIP))
            state.ActiveWanIP.clear();
        if (!lookUp && !AddressRules::IsUsableAddress(state.ActiveWanIP))
            m_tmrWanIP.start();
        QStringList lines;
        ApplyServerSettings(&lines);
        const FtpTlsSetup::Result tls = FtpTlsSetup::Prepare(state, m_context.programFolder());
        m_server.SetTls(tls.context, tls.policy);
        state.FtpTlsFingerprint = tls.context ? tls.context->Fingerprint() : QString();
        const int implicitPort = ImplicitTlsPort(state.FtpImplicitTlsPort, &lines);
        // Without TLS the implicit port would only take connections to close them.
        m_server.SetImplicitTlsPort(tls.context && implicitPort > 0 ? implicitPort : -1);
        m_server.Start();
        SetMarks(FtpMenuMarks{true, false, true, false});
        if (tray)
            m_context.LogLine(QStringLiteral("FTP avviato su porta ") + state.FtpPort);
        else
            m_context.LogLine(QStringLiteral("FTPD") + m_server.VersionText() +
                              QStringLiteral(" avviato su porta ") + state.FtpPort);
        for (const QString& line : tls.lines)
            m_context.LogLine(line);
        if (implicitPort > 0)
            lines.append(ImplicitTlsLine(implicitPort, tls.context != nullptr));
        for (const QString& line : lines)
            m_context.LogLine(line);
        if (!tls.alert.isEmpty())
            m_context.TrayAlert(tls.alert);
        m_context.LogLine(QStringLiteral("LAN IP ") + state.ActiveLanIP);
        if (AddressRules::IsUsableAddress(state.ActiveWanIP))
            m_context.LogLine(QStringLiteral("WAN IP ") + state.ActiveWanIP);
        m_lastStartProblem.clear();
    } catch (...) {
        // Any failure of the start counts as a start that failed.
        m_context.LogLine((tray ? QStringLiteral("FTP non avviabile su porta ")
                                : QStringLiteral("FTPD non avviabile su porta ")) +
                          state.FtpPort);
        // Why, and what to do, once until the reason changes: the retry every 20 s repeats only
        // the line above.
        const QStringList problem =
            StartFailureText::Lines(std::current_exception(), state.FtpPort, state.FtpBindIP);
        if (problem != m_lastStartProblem) {
            m_lastStartProblem = problem;
            for (const QString& line : problem)
                m_context.LogLine(line);
        }
        FtpMenuMarks marks = m_marks;
        marks.mnuStopFTP = true;
        marks.mnuPopStopFTP = true;
        SetMarks(marks);
        if (!tray)
            m_tmrFTPD.start();
    }
    if (lookUp)
        LookUpWanIP(false);
}

void FtpServerControl::Stop(bool tray)
{
    if (tray ? m_marks.mnuPopStopFTP : m_marks.mnuStopFTP)
        return;
    m_server.Stop();
    SetMarks(FtpMenuMarks{false, true, false, true});
    m_context.LogLine(QStringLiteral("FTP fermato"));
}

QString FtpServerControl::ImplicitTlsLine(int port, bool tlsAvailable) const
{
    const QString where = QStringLiteral("FTPS implicito su porta ") + QString::number(port);
    if (!tlsAvailable)
        return where + QStringLiteral(" non disponibile: TLS non disponibile");
    if (m_server.ImplicitTlsServerPort() == 0)
        return where + QStringLiteral(" non avviabile (") + m_server.ImplicitTlsError() + u')';
    return where;
}

void FtpServerControl::ApplyServerSettings(QStringList* lines)
{
    const HostState& state = m_context.state();
    // The limits on connections in all and per address; the engine's own values when missing.
    const ftpd::FtpOptions defaults;
    ftpd::FtpOptions options = m_server.Options();
    options.maxConnections =
        Limit(QStringLiteral("FtpMaxConnections"), state.FtpMaxConnections, defaults.maxConnections, lines);
    options.maxConnectionsPerAddress = Limit(QStringLiteral("FtpMaxPerAddress"), state.FtpMaxPerAddress,
                                             defaults.maxConnectionsPerAddress, lines);
    // Only on a change: new options also start the failed-login record afresh.
    if (options.maxConnections != m_server.Options().maxConnections ||
        options.maxConnectionsPerAddress != m_server.Options().maxConnectionsPerAddress)
        m_server.SetOptions(options);
    m_server.SetPort(ControlPort(state.FtpPort));
    if (LeadingInteger(state.FtpMaxDataPort) > 0)
        m_server.SetMaxDataPort(LeadingInteger(state.FtpMaxDataPort));
    if (LeadingInteger(state.FtpMinDataPort) > 0)
        m_server.SetMinDataPort(LeadingInteger(state.FtpMinDataPort));
    // Optional: listen on one address only (every address when missing).
    const QString& bindIP = state.FtpBindIP;
    QHostAddress listen(QHostAddress::Any);
    if (!bindIP.isEmpty() && !listen.setAddress(bindIP))
        throw ftpd::FtpError("not an address: " + bindIP.toStdString(),
                             ftpd::FtpError::Reason::AddressNotAvailable);
    m_server.SetListenAddress(listen);
}

void FtpServerControl::LookUpWanIP(bool fromTimer)
{
    HostState& state = m_context.state();
    SettingsTable::LoadKey(m_context.settingsFilePath(), QStringLiteral("WanIPUrl"), state);
    QString url = state.WanIPUrl;
    if (url.isEmpty())
        url = QLatin1String(WanIpLookup::DefaultUrl);
    ++m_lookupsPending;
    m_wanLookup->GetWanIP(QUrl(url), [this, fromTimer](const QString& address, const QString& problem) {
        --m_lookupsPending;
        // No answer keeps the address in effect; the timer keeps looking. Said once until a
        // lookup succeeds, not every 20 s.
        if (!AddressRules::IsUsableAddress(address)) {
            m_tmrWanIP.start();
            if (!m_wanFailing)
                m_context.LogLine(WanFailureLine(problem));
            m_wanFailing = true;
            return;
        }
        m_tmrWanIP.stop();
        HostState& state = m_context.state();
        const bool changed = address != state.ActiveWanIP;
        state.ActiveWanIP = address;
        // The start has logged the address it kept; only a new one is news, or the end of a
        // failure the log has told of.
        const bool recovered = std::exchange(m_wanFailing, false);
        if ((changed || recovered) && (fromTimer || Running()))
            m_context.LogLine(QStringLiteral("WAN IP ") + address);
    });
}

void FtpServerControl::SetMarks(const FtpMenuMarks& marks)
{
    if (marks == m_marks)
        return;
    m_marks = marks;
    emit marksChanged();
}

QString FtpServerControl::WanFailureLine(const QString& problem) const
{
    const QString kept = m_context.state().ActiveWanIP;
    const QString effect =
        AddressRules::IsUsableAddress(kept)
            ? QStringLiteral("resta in uso %1").arg(kept)
            : QStringLiteral("i dispositivi fuori dalla rete locale non possono collegarsi");
    return QStringLiteral("Indirizzo pubblico non trovato (%1): %2. Nuovo tentativo ogni %3 secondi; con un "
                          "indirizzo fisso, indicarlo in Settings (\"WAN IP\")")
        .arg(problem, effect)
        .arg(RetryIntervalMs / 1000);
}
