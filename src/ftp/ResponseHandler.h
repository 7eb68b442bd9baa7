#pragma once

#include "HandlerParts.h"

#include <QString>

namespace ftpd {
class FtpUser;
}

// Sees every reply before it goes out and the end of every connection: a "450" about the lock
// file releases the busy state and rebuilds the outbound packet, as does the end of the session
// that set it before its lock transfer; a "150" for a data transfer is
// rewritten to carry the size of the file the engine opened for it, one that starts a download of the
// outbound packet notes which packet the session is sent, and one that starts an upload notes the file
// received; a "226" for an upload the host could not secure becomes a refusal.
class ResponseHandler final
{
public:
    explicit ResponseHandler(const HandlerParts& parts) : m_parts(parts) {}

    void FtpD_Response(ftpd::FtpUser& user, QString& resLine);
    void FtpD_Disconnected(ftpd::FtpUser& user);

    // The log line when a device leaves after its upload set Busy and before its lock transfer.
    static QString BusyReleasedLine(const QString& code);

private:
    void NoteDownload(ftpd::FtpUser& user);

    HandlerParts m_parts;
};
