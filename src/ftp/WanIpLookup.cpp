#include "WanIpLookup.h"

#include "AddressRules.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// A what-is-my-IP page is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxPageBytes = 64 * 1024;
} // namespace

WanIpLookup::WanIpLookup(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

void WanIpLookup::GetWanIP(const QUrl& url, std::function<void(const QString& address)> done)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Ostrivanet"));
    request.setTransferTimeout(TimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxPageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        QString address;
        if (reply->error() == QNetworkReply::NoError)
            address = AddressRules::ParseWanIP(QString::fromLatin1(reply->readAll()));
        done(address);
    });
}
