#pragma once

// What the main window asks of the FTP service: create the server (start-up), start and stop it
// (menus, start-up, shutdown, and after the mailbox root could not be made).
class FtpServiceControl
{
public:
    virtual ~FtpServiceControl() = default;
    virtual void CreateServer() = 0;
    virtual void mnuStartFTP_Click() = 0;
    virtual void mnuStopFTP_Click() = 0;
};
