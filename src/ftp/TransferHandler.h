#pragma once

#include <QString>

namespace ftpd {
class FtpUser;
}
class FtpWork;

// Acts on every finished transfer: a downloaded packet clears what the device now has, an
// uploaded data packet is unpacked and announced, an image list gets its images packet, and the
// lock file runs the office program. The device's final reply waits until this is done.
class TransferHandler final
{
public:
    explicit TransferHandler(FtpWork& work) : m_work(work) {}

    void FtpD_TransferComplete(ftpd::FtpUser& user, bool successful);

private:
    void LockTransfer(ftpd::FtpUser& user);
    void Download(ftpd::FtpUser& user, const QString& name);
    void Upload(ftpd::FtpUser& user, const QString& name);
    void Alert(const QString& loginName, const QString& reason);

    FtpWork& m_work;
};
