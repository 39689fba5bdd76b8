#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class MentalStateSettings;
class QMediaPlayer;
class QNetworkAccessManager;
class QUdpSocket;

// The actions of one mental-state page: a built-in sound or an audio file through the page's
// player, an HTTP GET sent without waiting for its reply, a UDP datagram through the page's
// socket. Each page has its own player, network access and socket, created on first use, so
// nothing outlives the page.
class MentalStateActions : public QObject
{
    Q_OBJECT
public:
    explicit MentalStateActions(QObject *parent = nullptr);
    ~MentalStateActions() override;

    // The action of `state` as the settings say; nothing when it is off or the state has none.
    void run(MentalStateSettings *settings, int state);

    // Null before the first sound or packet.
    QMediaPlayer *player() const { return m_player.get(); }
    QUdpSocket *udpSocket() const { return m_socket; }

private:
    // "[host]:[port]/[msg]": a numeric host, a port of 1 to 65535, the message as UTF-8.
    struct UdpPacket {
        QHostAddress host;
        quint16 port = 0;
        QByteArray message;
    };
    // Nothing for a malformed text.
    static std::optional<UdpPacket> parseUdpPacket(const QString &text);

    // A new sound replaces whatever was playing.
    void play(const QUrl &source);
    // The reply is ignored; a request still running when the page goes is aborted.
    void sendRequest(const QString &address);
    void sendUdpPacket(const QString &text);

    std::unique_ptr<QMediaPlayer> m_player;
    QNetworkAccessManager *m_network = nullptr;
    QUdpSocket *m_socket = nullptr;
};
