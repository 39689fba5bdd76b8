#pragma once

#include <QList>
#include <QMetaObject>

// A bag of signal connections made by one owner, so that the owner can cut all of them at once:
// on demand with clear(), or when the bag is destroyed. Copies share the same handles; cutting
// a connection twice is harmless.
class ConnectionHelper
{
public:
    ConnectionHelper() = default;
    ConnectionHelper(const ConnectionHelper &) = default;
    ConnectionHelper &operator=(const ConnectionHelper &) = default;
    ~ConnectionHelper();

    // Usual use: bag << connect(sender, &Sender::signal, receiver, &Receiver::slot);
    ConnectionHelper &operator<<(const QMetaObject::Connection &connection);

    // Disconnects every collected connection and empties the bag.
    void clear();

    // Disconnects every handle of the list, in order, and empties the list.
    static void clear(QList<QMetaObject::Connection> &connections);

    int count() const { return m_connections.size(); }
    bool isEmpty() const { return m_connections.isEmpty(); }

private:
    QList<QMetaObject::Connection> m_connections;
};
