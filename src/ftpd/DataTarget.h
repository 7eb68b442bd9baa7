#pragma once

#include <QHostAddress>

namespace ftpd {

struct TransferJob;

// Where a session's next data connection comes from: a passive listener it opened (PASV, EPSV)
// or the client's address to connect to (PORT, EPRT). One at a time; a transfer takes it.
class DataTarget final
{
public:
    DataTarget() = default;
    ~DataTarget() { Clear(); }
    DataTarget(const DataTarget&) = delete;
    DataTarget& operator=(const DataTarget&) = delete;

    // A listener on `local` with a port in [minPort, maxPort] (see DataSockets); false, errno
    // kept, when none could be opened. Either way the active address is forgotten.
    bool OpenPassive(const QHostAddress& local, int minPort, int maxPort, quint16* port);
    // Closes the passive listener.
    void SetActive(const QHostAddress& address, quint16 port);
    bool Passive() const { return m_passiveFd >= 0; }
    bool IsSet() const { return m_passiveFd >= 0 || m_activePort != 0; }
    void ClosePassive();
    void Clear();
    // The job gets the data connection (the listener's fd is its own from now), which is
    // forgotten here: the next transfer needs a new one.
    void HandTo(TransferJob& job, const QHostAddress& peer, const QHostAddress& local);

private:
    int m_passiveFd = -1;
    QHostAddress m_activeAddress;
    quint16 m_activePort = 0;
};

} // namespace ftpd
