#include "agents/PasswordHash.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <array>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace PasswordHash {
namespace {

constexpr QLatin1StringView Scheme{"pbkdf2-sha256"};
constexpr int SaltBytes = 16;
constexpr int DigestBytes = 32;
// Bounds on a stored iteration count: a hand-edited value must neither make a login free nor
// let one login keep a thread busy for minutes.
constexpr int MinIterations = 1000;
constexpr int MaxIterations = 10'000'000;

// PBKDF2 (RFC 8018) with HMAC-SHA256, from libcrypto: about three times the iterations of a
// hand-rolled loop in the same time.
QByteArray Pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QByteArray out(DigestBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, EVP_sha256(), DigestBytes,
                                     reinterpret_cast<unsigned char*>(out.data()));
    return ok == 1 ? out : QByteArray();
}

QByteArray Prepare(const QString& plain)
{
    return plain.toCaseFolded().toUtf8();
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray digest;
};

bool Parse(const QString& stored, Parsed& out)
{
    if (stored.isEmpty())
        return false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    out.iterations = parts[1].toInt(&ok);
    if (!ok || out.iterations < MinIterations || out.iterations > MaxIterations)
        return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto digest =
        QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !digest || salt.decoded.isEmpty() || digest.decoded.size() != DigestBytes)
        return false;
    out.salt = salt.decoded;
    out.digest = digest.decoded;
    return true;
}

} // namespace

QString Hash(const QString& plain, int iterations)
{
    iterations = qBound(MinIterations, iterations, MaxIterations);
    std::array<quint32, SaltBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    std::memcpy(salt.data(), words.data(), SaltBytes);
    const QByteArray digest = Pbkdf2(Prepare(plain), salt, iterations);
    return Scheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QLatin1String(salt.toBase64()) + QLatin1Char('$') + QLatin1String(digest.toBase64());
}

bool Verify(const QString& stored, const QString& typed)
{
    Parsed p;
    if (!Parse(stored, p))
        return false;
    return ConstantTimeEqual(Pbkdf2(Prepare(typed), p.salt, p.iterations), p.digest);
}

bool Matches(const QString& stored, const QString& typed)
{
    if (stored.isNull())
        return false;
    if (IsHashed(stored))
        return Verify(stored, typed);
    const QByteArray a = Prepare(stored);
    const QByteArray b = Prepare(typed);
    // An empty clear password matches an empty one typed, as it always did.
    return a.size() == b.size() &&
           (a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0);
}

bool IsHashed(const QString& stored)
{
    Parsed p;
    return Parse(stored, p);
}

} // namespace PasswordHash
