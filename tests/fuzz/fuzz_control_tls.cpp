// Bytes a client sends after "AUTH TLS" through the control connection's TLS layer: whatever
// arrives, in whatever pieces, the layer ends in a defined state and never hands out clear text
// before its handshake is done.
#include "ftpd/ControlTls.h"
#include "ftpd/SelfSignedCertificate.h"
#include "ftpd/TlsContext.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::shared_ptr<const ftpd::TlsContext> g_context;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir folder;
    QString error;
    const QString cert = folder.filePath(QStringLiteral("c.pem"));
    const QString key = folder.filePath(QStringLiteral("k.pem"));
    ftpd::TlsContext::LoadError loadError;
    if (!ftpd::MakeSelfSignedCertificate(QStringLiteral("fuzz"), 1, cert, key, &error) ||
        !(g_context = ftpd::TlsContext::FromFiles(cert, key, &loadError)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ftpd::ControlTls tls(*g_context, QByteArrayLiteral("fuzz-session"));
    size_t offset = 0;
    size_t piece = 5;
    while (offset < size && tls.CurrentState() != ftpd::ControlTls::State::Failed) {
        const size_t length = piece < size - offset ? piece : size - offset;
        tls.FeedNetwork(QByteArrayView(reinterpret_cast<const char*>(data) + offset, qsizetype(length)));
        tls.TakeNetworkOutput();
        const QByteArray plaintext = tls.TakePlaintext();
        Check(plaintext.isEmpty() || tls.CurrentState() != ftpd::ControlTls::State::Handshaking);
        // Replies are only encrypted once the handshake is done; before, nothing goes out.
        tls.Write("200 NOOP ok.\r\n");
        offset += length;
        piece = piece * 7 % 257 + 1;
    }
    if (tls.CurrentState() == ftpd::ControlTls::State::Failed)
        Check(!tls.Error().isEmpty());
    tls.Close();
    tls.TakeNetworkOutput();
    return 0;
}
