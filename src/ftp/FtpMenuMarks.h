#pragma once

// The service state as the check marks of the four start/stop menu items show it; all clear
// until the first start or stop.
struct FtpMenuMarks
{
    bool mnuStartFTP = false;
    bool mnuStopFTP = false;
    bool mnuPopStartFTP = false;
    bool mnuPopStopFTP = false;

    friend bool operator==(const FtpMenuMarks&, const FtpMenuMarks&) = default;
};
