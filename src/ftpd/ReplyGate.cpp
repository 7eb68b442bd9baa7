#include "ReplyGate.h"

#include "Deferral.h"

#include <utility>

namespace ftpd {

ReplyGate::Window::Window(ReplyGate& gate, bool allowed)
    : m_gate(gate), m_outerAllowed(std::exchange(gate.m_allowed, allowed)),
      m_outerRequested(std::exchange(gate.m_requested, false))
{
}

ReplyGate::Window::~Window()
{
    m_gate.m_allowed = m_outerAllowed;
    m_gate.m_requested = m_outerRequested;
}

std::shared_ptr<Deferral> ReplyGate::Defer(const std::shared_ptr<SessionLink>& link)
{
    if (!m_allowed)
        return std::make_shared<Deferral>(link, 0);
    m_requested = true;
    m_serial += 1;
    return std::make_shared<Deferral>(link, m_serial);
}

ReplyGate::Held ReplyGate::Release(quint64 serial)
{
    if (serial != m_serial)
        return Held::None;
    return std::exchange(m_held, Held::None);
}

QByteArray ReplyGate::TakeBuffered()
{
    return std::exchange(m_buffered, {});
}

std::function<void()> ReplyGate::TakeAfterRelease()
{
    return std::exchange(m_afterRelease, {});
}

} // namespace ftpd
