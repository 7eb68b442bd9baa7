#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace ftpd {

class Deferral;
struct SessionLink;

// What a session holds back for its host: the answer to PASS, a transfer's final reply, or a
// reply the host's Response asked to hold (and every reply after it, in order). A handler may
// ask to hold only inside a window the session opens around the call; the answer goes out when
// the Deferral of the last request is resumed.
class ReplyGate final
{
public:
    enum class Held
    {
        None,
        LoginAnswer,
        FinalReply,
        Reply
    };

    // Scopes one handler call: whether it may defer, and whether it did. Restores the outer
    // window on destruction (a Response inside a handler opens a window of its own).
    class Window final
    {
    public:
        Window(ReplyGate& gate, bool allowed);
        ~Window();
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;
        // The handler called Defer() inside this window.
        bool Requested() const { return m_gate.m_requested; }

    private:
        ReplyGate& m_gate;
        bool m_outerAllowed;
        bool m_outerRequested;
    };

    // A Deferral for the window open now; one that does nothing outside an allowing window.
    std::shared_ptr<Deferral> Defer(const std::shared_ptr<SessionLink>& link);

    Held Holding() const { return m_held; }
    bool IsHolding() const { return m_held != Held::None; }
    void Hold(Held what) { m_held = what; }
    // Ends the hold when `serial` is that of the last deferral: what was held (None for a stale
    // serial or nothing held).
    Held Release(quint64 serial);

    // Replies sent while a reply is held, kept in order.
    void Buffer(const QByteArray& bytes) { m_buffered += bytes; }
    QByteArray TakeBuffered();
    // Work that must wait until the held replies have gone out (TLS starts after its 234).
    void AfterRelease(std::function<void()> work) { m_afterRelease = std::move(work); }
    std::function<void()> TakeAfterRelease();

private:
    Held m_held = Held::None;
    bool m_allowed = false;
    bool m_requested = false;
    quint64 m_serial = 0;
    QByteArray m_buffered;
    std::function<void()> m_afterRelease;
};

} // namespace ftpd
