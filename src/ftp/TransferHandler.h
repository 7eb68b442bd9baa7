#pragma once

#include <QString>

#include <memory>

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
    // receiving: the mark that keeps the file from other logins until it has been handled.
    void Upload(ftpd::FtpUser& user, const QString& name, std::shared_ptr<void> receiving);
    void Alert(const QString& loginName, const QString& reason);

    FtpWork& m_work;
};
