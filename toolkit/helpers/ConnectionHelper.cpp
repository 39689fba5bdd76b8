#include "toolkit/helpers/ConnectionHelper.h"

#include <QObject>

ConnectionHelper::~ConnectionHelper()
{
    clear();
}

ConnectionHelper &ConnectionHelper::operator<<(const QMetaObject::Connection &connection)
{
    m_connections.append(connection);
    return *this;
}

void ConnectionHelper::clear()
{
    clear(m_connections);
}

void ConnectionHelper::clear(QList<QMetaObject::Connection> &connections)
{
    // A handle whose sender or receiver is gone makes disconnect return false; nothing to do then.
    for (const QMetaObject::Connection &connection : qAsConst(connections))
        QObject::disconnect(connection);
    connections = QList<QMetaObject::Connection>();
}
