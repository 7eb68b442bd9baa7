#pragma once

namespace ftpd {

// Reply codes named after RFC 959 (RFC 2228 / 2428 / 3659 / 4217 for the extended ones).
enum class ReplyCode : int
{
    RestartMarker = 110,
    FileStatusOk = 150,
    CommandOk = 200,
    CommandSuperfluous = 202,
    SystemStatus = 211,
    FileStatus = 213,
    HelpMessage = 214,
    SystemType = 215,
    ServiceReady = 220,
    ClosingControl = 221,
    DataConnectionOpen = 225,
    ClosingData = 226,
    EnteringPassive = 227,
    EnteringExtendedPassive = 229,
    LoggedIn = 230,
    SecurityExchangeOk = 234,
    FileActionOk = 250,
    PathCreated = 257,
    NeedPassword = 331,
    PendingFurtherInfo = 350,
    ServiceNotAvailable = 421,
    CantOpenDataConnection = 425,
    TransferAborted = 426,
    NeedUnavailableResource = 431,
    FileUnavailableBusy = 450,
    LocalError = 451,
    InsufficientStorage = 452,
    SyntaxError = 500,
    ArgumentSyntaxError = 501,
    NotImplemented = 502,
    BadSequence = 503,
    ParameterNotImplemented = 504,
    DataProtectionRefused = 521,
    NetworkProtocolNotSupported = 522,
    NotLoggedIn = 530,
    RequestDeniedForPolicy = 534,
    ProtLevelNotSupported = 536,
    FileUnavailable = 550,
    NameNotAllowed = 553,
    InvalidRestartPoint = 554,
};

constexpr int Code(ReplyCode code)
{
    return static_cast<int>(code);
}

} // namespace ftpd
