#pragma once

#include <QString>

// Agent passwords as the database keeps them: a salted PBKDF2-HMAC-SHA256 digest of the
// case-folded password, so that a login compares letters without regard to case as devices
// have always relied on. Stored form (ASCII, fits a text field):
//
//     pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>
//
// Every function is pure and thread-safe: the FTP service verifies off the UI thread.
namespace PasswordHash {

inline constexpr int DefaultIterations = 20000;

// A fresh salt every call, so two agents with the same password get different values.
QString Hash(const QString& plain, int iterations = DefaultIterations);

// True only when stored is a well-formed hash of typed (letter case ignored). A null, empty,
// plain-text or damaged stored value never matches. The comparison takes constant time.
bool Verify(const QString& stored, const QString& typed);

// Whether typed is the password stored: through Verify for the stored form, and for any other
// text (a password the office program wrote in clear) compared in clear, letters without regard
// to case, as the old host did. A null stored value never matches.
bool Matches(const QString& stored, const QString& typed);

// Whether a field value already has the stored form (and so must not be hashed again).
bool IsHashed(const QString& stored);

} // namespace PasswordHash
