#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// Finds the host's public address from a what-is-my-IP page without ever blocking the caller:
// the page is fetched asynchronously and a page that does not answer within a few seconds
// counts as no answer.
class WanIpLookup final : public QObject
{
    Q_OBJECT
public:
    // The page used unless the settings name another one.
    static constexpr const char* DefaultUrl = "http://checkip.dyndns.org/";
    static constexpr int TimeoutMs = 5000;

    // timeoutMs: how long a page may stay silent (shorter only in tests).
    explicit WanIpLookup(QObject* parent = nullptr, int timeoutMs = TimeoutMs);

    // done runs on this object's thread with the address, or with an empty address and what went
    // wrong, in words an operator can act on.
    void GetWanIP(const QUrl& url, std::function<void(const QString& address, const QString& problem)> done);

private:
    QNetworkAccessManager* m_network;
    int m_timeoutMs;
};
