#include "WanIpLookup.h"

#include "AddressRules.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {
// A what-is-my-IP page is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxPageBytes = 64 * 1024;
} // namespace

WanIpLookup::WanIpLookup(QObject* parent, int timeoutMs)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timeoutMs(timeoutMs)
{
}

void WanIpLookup::GetWanIP(const QUrl& url,
                           std::function<void(const QString& address, const QString& problem)> done)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Ostrivanet"));
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
        if (received > MaxPageBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    const int seconds = m_timeoutMs / 1000;
    connect(reply, &QNetworkReply::finished, this, [reply, url, tooLarge, seconds, done = std::move(done)] {
        reply->deleteLater();
        const QString page = url.toString(QUrl::RemoveUserInfo);
        QString address;
        QString problem;
        if (reply->error() == QNetworkReply::NoError || *tooLarge) {
            if (!*tooLarge)
                address = AddressRules::ParseWanIP(QString::fromLatin1(reply->readAll()));
            if (address.isEmpty())
                problem = QStringLiteral("la pagina %1 non riporta l'indirizzo").arg(page);
        } else if (reply->error() == QNetworkReply::OperationCanceledError) {
            problem = QStringLiteral("%1 non ha risposto entro %2 secondi").arg(page).arg(seconds);
        } else if (reply->error() == QNetworkReply::HostNotFoundError) {
            problem = QStringLiteral("nome %1 sconosciuto: manca la rete o il DNS").arg(url.host());
        } else {
            problem = QStringLiteral("%1 non raggiungibile").arg(page);
        }
        done(address, problem);
    });
}
