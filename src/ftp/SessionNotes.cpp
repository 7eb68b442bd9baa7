#include "SessionNotes.h"

#include <utility>

void SessionNotes::NoteLogin(const ftpd::FtpUser* session, const AgentLogin& login)
{
    m_sessions[session].login = login;
}

std::optional<AgentLogin> SessionNotes::Login(const ftpd::FtpUser* session) const
{
    const auto found = m_sessions.constFind(session);
    return found == m_sessions.cend() ? std::nullopt : found->login;
}

void SessionNotes::ForgetLogin(const ftpd::FtpUser* session)
{
    const auto found = m_sessions.find(session);
    if (found != m_sessions.end())
        found->login.reset();
}

void SessionNotes::NoteDelivery(const ftpd::FtpUser* session, const OutboxPacket::Delivery& delivery)
{
    m_sessions[session].delivery = delivery;
}

std::optional<OutboxPacket::Delivery> SessionNotes::TakeDelivery(const ftpd::FtpUser* session)
{
    const auto found = m_sessions.find(session);
    return found == m_sessions.end() ? std::nullopt : std::exchange(found->delivery, std::nullopt);
}

void SessionNotes::RefuseConfirmation(const ftpd::FtpUser* session, bool noRoom)
{
    m_sessions[session].refusal = noRoom ? Refusal::NoRoom : Refusal::LocalError;
}

SessionNotes::Refusal SessionNotes::TakeRefusedConfirmation(const ftpd::FtpUser* session)
{
    const auto found = m_sessions.find(session);
    return found == m_sessions.end() ? Refusal::None : std::exchange(found->refusal, Refusal::None);
}

void SessionNotes::ForgetSession(const ftpd::FtpUser* session)
{
    m_sessions.remove(session);
}
