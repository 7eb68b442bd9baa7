#pragma once

#include <QString>

namespace ftpd {

// A self-signed server certificate for FTPS: an ECDSA P-256 key, `commonName` as subject (and as
// DNS name), valid from now for `validDays`. Written as two PEM files, each atomically (a reader
// never sees half a file), the key readable by its owner only. Returns false with *error in
// English when it cannot be made or written; nothing is left half-written then.
bool MakeSelfSignedCertificate(const QString& commonName, int validDays, const QString& certFile,
                               const QString& keyFile, QString* error);

} // namespace ftpd
