#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "desktop/views/MentalStateSettings.h"

// What the mental-state tests share: a UDP listener on a free port of 127.0.0.1, and settings
// that make every state's action a UDP packet to it.
namespace MentalFixture {

class UdpListener
{
public:
    explicit UdpListener(quint16 port = 0) { m_socket.bind(QHostAddress::LocalHost, port); }
    bool isBound() const { return m_socket.state() == QAbstractSocket::BoundState; }
    quint16 port() const { return m_socket.localPort(); }

    // Every datagram that arrived within `milliseconds`, oldest first; returns as soon as `count`
    // arrived when count > 0.
    QList<QByteArray> receive(int milliseconds, int count = 0)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds && (count <= 0 || m_received.size() < count)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_socket.waitForReadyRead(20);
            while (m_socket.hasPendingDatagrams())
                m_received.append(m_socket.receiveDatagram().data());
        }
        return std::exchange(m_received, {});
    }

private:
    QUdpSocket m_socket;
    QList<QByteArray> m_received;
};

// Actions on, `amount` recognitions in a row, every state's action the packet "s<n>" to the port.
inline void sendPacketsTo(MentalStateSettings *settings, quint16 port, int amount, bool acceptRepeat)
{
    settings->setMentalStatesActions(true);
    settings->setMentalStateTriggerAmount(amount);
    settings->setMentalStateAcceptRepeat(acceptRepeat);
    for (int n = 1; n <= 4; ++n) {
        settings->setValue(MentalStateSettings::actionProperty(n, QStringLiteral("Enabled")), true);
        settings->setValue(MentalStateSettings::actionProperty(n, QStringLiteral("Type")), int(MentalStateSettings::UDPPacket));
        settings->setValue(MentalStateSettings::actionProperty(n, QStringLiteral("UDPPacket")),
                           QStringLiteral("127.0.0.1:%1/s%2").arg(port).arg(n));
    }
}

} // namespace MentalFixture
