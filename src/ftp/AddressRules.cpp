#include "AddressRules.h"

#include <QStringList>

namespace AddressRules {

namespace {

// True when the leading run of digits of text holds any digit other than 0.
bool LeadingNumberAboveZero(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
        if (c != u'0')
            return true;
    }
    return false;
}

} // namespace

bool IsUsableAddress(const QString& address)
{
    QString digits = address;
    digits.remove(u'.');
    return LeadingNumberAboveZero(digits.trimmed());
}

bool IsLocalDevice(const QString& remoteIP, const QString& lanIP)
{
    if (remoteIP == u"127.0.0.1")
        return true;
    const QStringList device = remoteIP.split(u'.');
    const QStringList lan = lanIP.split(u'.');
    // Anything that is not a dotted address with at least three parts is not on our LAN.
    if (device.size() < 3 || lan.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (device.at(i).compare(lan.at(i), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

QString ParseWanIP(const QString& page)
{
    static const QString marker = QStringLiteral("Current IP Address:");
    const qsizetype markerAt = page.indexOf(marker, 0, Qt::CaseInsensitive);
    if (markerAt < 0)
        return {};
    const qsizetype start = markerAt + marker.size();
    const qsizetype end = page.indexOf(QStringLiteral("</"), start, Qt::CaseInsensitive);
    if (end < start)
        return {};
    const QString address = page.mid(start, end - start).trimmed();
    const QStringList parts = address.split(u'.');
    if (parts.size() != 4 || !LeadingNumberAboveZero(parts.join(QString())))
        return {};
    return address;
}

} // namespace AddressRules
