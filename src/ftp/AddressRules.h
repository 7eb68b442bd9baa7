#pragma once

#include <QString>

// Address tests shared by the server control and the login handler.
namespace AddressRules {

// An address is usable when the leading digits of its text, with every "." removed, form a
// number greater than 0 (so "0.0.0.0", "" and host names are not usable).
bool IsUsableAddress(const QString& address);

// A device is on the LAN when its first three address parts equal those of the LAN address,
// or when it connects from 127.0.0.1.
bool IsLocalDevice(const QString& remoteIP, const QString& lanIP);

// Picks the address out of a what-is-my-IP page: the text after "Current IP Address:" up to
// the next "</", trimmed, accepted only as four parts whose digits form a number above 0.
QString ParseWanIP(const QString& page);

} // namespace AddressRules
