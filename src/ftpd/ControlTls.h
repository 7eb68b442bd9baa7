#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

using SSL = struct ssl_st;
using BIO = struct bio_st;

namespace ftpd {

class TlsContext;

// TLS on the control connection, over memory buffers: the session feeds it the bytes read from
// its socket and writes what it hands back, so nothing here ever blocks the server's thread.
class ControlTls final
{
public:
    enum class State
    {
        Handshaking,
        Established,
        // The peer sent close_notify: no more input.
        Closed,
        Failed
    };

    // `sessionIdContext` ties the sessions made here to this connection: only a data connection
    // given the same context can resume them.
    ControlTls(const TlsContext& context, const QByteArray& sessionIdContext);
    ~ControlTls();
    ControlTls(const ControlTls&) = delete;
    ControlTls& operator=(const ControlTls&) = delete;

    // Bytes from the network; advances the handshake and decrypts what it can.
    void FeedNetwork(QByteArrayView bytes);
    // Clear text the peer sent, since the last call.
    QByteArray TakePlaintext();
    // Encrypts a reply; only once Established.
    void Write(QByteArrayView plaintext);
    // Sends close_notify.
    void Close();
    // TLS 1.3: a fresh session ticket, sent with the next reply. Clients use each ticket once (to
    // resume a data connection), and some only ever take them from the control connection.
    void IssueTicket();
    // What must go out on the socket now (handshake messages, records, alerts).
    QByteArray TakeNetworkOutput();

    State CurrentState() const { return m_state; }
    // Why the connection failed, in English.
    QString Error() const { return m_error; }

private:
    void Advance();
    void Fail(const QString& what);

    SSL* m_ssl = nullptr;
    BIO* m_in = nullptr;
    BIO* m_out = nullptr;
    State m_state = State::Handshaking;
    QByteArray m_plaintext;
    QString m_error;
};

} // namespace ftpd
