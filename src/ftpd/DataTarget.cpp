#include "DataTarget.h"

#include "DataSockets.h"
#include "TransferWorker.h"

#include <unistd.h>

namespace ftpd {

bool DataTarget::OpenPassive(const QHostAddress& local, int minPort, int maxPort, quint16* port)
{
    Clear();
    m_passiveFd = DataSockets::OpenPassiveListener(local, minPort, maxPort, port);
    return m_passiveFd >= 0;
}

void DataTarget::SetActive(const QHostAddress& address, quint16 port)
{
    ClosePassive();
    m_activeAddress = address;
    m_activePort = port;
}

void DataTarget::ClosePassive()
{
    if (m_passiveFd >= 0)
        ::close(m_passiveFd);
    m_passiveFd = -1;
}

void DataTarget::Clear()
{
    ClosePassive();
    m_activePort = 0;
}

void DataTarget::HandTo(TransferJob& job, const QHostAddress& peer, const QHostAddress& local)
{
    if (m_passiveFd >= 0) {
        job.listenFd = m_passiveFd;
        job.allowedPeer = peer;
        m_passiveFd = -1;
    } else if (m_activePort != 0) {
        job.activeAddress = m_activeAddress;
        job.activePort = m_activePort;
        job.bindAddress = local;
        m_activePort = 0;
    }
}

} // namespace ftpd
