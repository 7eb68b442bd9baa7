#pragma once

#include <QString>

namespace ftpd {

// Where an upload is written while it lasts: a file of its own beside its target, so two
// connections storing one name at once never write into one file, and the target keeps its
// old content until the new one is whole. At the end of the transfer the file takes the
// target's name (HandOver), unless the host has taken it away by then.
class ReceivingFile final
{
public:
    enum class Status
    {
        Ok,
        CannotCreate,
        BadRestart,     // a restart point past the end of what the target holds
        CannotPosition, // the restart point could not be set
    };

    // Opens the file an upload to target is written into; *fd gets its descriptor. A new upload
    // starts empty. An append (append) or a resumed upload (offset > 0) needs what the target
    // holds: the target is moved over, so that no other connection writes into it meanwhile.
    Status Open(const QString& target, bool append, qint64 offset, int* fd);
    // The transfer is over: the file takes the target's name if it is still there. Returns where
    // the data now are (empty when the file is gone).
    QString HandOver();
    // The transfer never started: a moved target gets its data back, a new file goes.
    void Abandon();
    QString Path() const { return m_path; }

    // Files that are being received; listings leave them out.
    static bool IsReceivingName(const QString& fileName);

private:
    QString m_path;
    QString m_target;
    bool m_movedTarget = false;
};

} // namespace ftpd
