/*
 * Carries out the action configured for a mental state: a sound, an HTTP request or a UDP packet.
 * run reads the settings of the given state and passes them to one of three senders, each creating
 * its player, network manager or socket on first use and keeping it. Nothing is reported back;
 * input that cannot be used is dropped silently.
 */
#include "desktop/views/MentalStateActions.h"

#include "desktop/views/MentalStateSettings.h"
#include "toolkit/net/HttpHelper.h"
#include "toolkit/net/ServiceConfig.h"

#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUdpSocket>
#include <QUrl>

// Expects host:port/message. Only the first colon and the first slash after it separate, later
// ones belong to the message: host:9000/a/b:c gives port 9000 and the message a/b:c. The slash is
// required, though the message after it may be empty.
std::optional<MentalStateActions::UdpPacket> MentalStateActions::parseUdpPacket(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return std::nullopt;
    const QStringList rest = parts.mid(1).join(QLatin1Char(':')).split(QLatin1Char('/'));
    if (rest.size() < 2)
        return std::nullopt;
    bool parsed = false;
    const uint port = rest.first().toUInt(&parsed, 10);
    // The socket takes a 16-bit port: a larger number would reach another port.
    if (!parsed || port < 1 || port > 65535)
        return std::nullopt;
    UdpPacket packet;
    // The host must be a literal IP address, since setAddress does not resolve names.
    if (!packet.host.setAddress(parts.first()))
        return std::nullopt;
    packet.port = quint16(port);
    packet.message = rest.mid(1).join(QLatin1Char('/')).toUtf8();
    return packet;
}

MentalStateActions::MentalStateActions(QObject *parent) : QObject(parent) {}

MentalStateActions::~MentalStateActions() = default;

void MentalStateActions::run(MentalStateSettings *settings, int state)
{
    // Reads one field of this state's action; the property name is built from the state number and
    // the field.
    const auto value = [settings, state](const char *field) {
        return settings->getValue(MentalStateSettings::actionProperty(state, QLatin1String(field)));
    };
    // Checked before the type, so a switched-off action keeps its other settings without effect.
    if (!value("Enabled").toBool())
        return;
    switch (value("Type").toInt()) {
    case MentalStateSettings::Sound:
        // The sound's key names its file.
        play(QUrl(QStringLiteral("qrc:/sounds/")
                  + settings->getTextValue(MentalStateSettings::actionProperty(state, QStringLiteral("Sound")))
                  + QStringLiteral(".mp3")));
        break;
    case MentalStateSettings::CustomSound:
        play(QUrl::fromLocalFile(value("CustomSound").toString()));
        break;
    case MentalStateSettings::HTTPRequest:
        sendRequest(value("Request").toString());
        break;
    case MentalStateSettings::UDPPacket:
        sendUdpPacket(value("UDPPacket").toString());
        break;
    default:
        break;
    }
}

void MentalStateActions::play(const QUrl &source)
{
    // One player serves all sounds, so a new sound replaces the one still playing.
    if (!m_player)
        m_player = std::make_unique<QMediaPlayer>();
    m_player->setMedia(source);
    m_player->play();
}

void MentalStateActions::sendRequest(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!HttpHelper::isSendable(url))
        return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->get(HttpHelper::serviceRequest(url));
    HttpHelper::limit(reply, ServiceConfig::requestTimeoutMs());
    // The answer is not read. The reply deletes itself once finished; without this, replies would
    // pile up under the manager until it is destroyed.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void MentalStateActions::sendUdpPacket(const QString &text)
{
    const std::optional<UdpPacket> packet = parseUdpPacket(text);
    if (!packet)
        return;
    // Owned by this object through the parent and reused for later packets, whatever their
    // destination.
    if (!m_socket)
        m_socket = new QUdpSocket(this);
    if (!m_socket->isOpen())
        m_socket->open(QIODevice::WriteOnly);
    m_socket->writeDatagram(packet->message, packet->host, packet->port);
}
