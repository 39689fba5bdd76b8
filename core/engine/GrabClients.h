#pragma once

#include <QtGlobal>

#include <array>
#include <unordered_map>

// Where each client of the data-grab histories stands in each of them: the engine keeps one
// history of each kind for all clients, and per client only these positions (see SharedHistory).
// Guarded by the engine's data lock.
class GrabClients
{
public:
    using Client = quint64;
    // Keeps no position: each of its grabs answers everything held.
    static constexpr Client None = 0;
    enum Kind { Filtered, Raw, Spectrum, Rhythms, Meditation, Concentration, KindCount };

    // A new client, whose first grab of each kind answers everything held.
    Client open()
    {
        const Client client = ++m_lastClient;
        m_positions.emplace(client, Positions{});
        return client;
    }
    void close(Client client) { m_positions.erase(client); }
    int count() const { return int(m_positions.size()); }
    // Where the client's next grab of that kind begins: 0 (everything held) for a client that
    // keeps no position, or one closed or never opened.
    qint64 position(Client client, Kind kind) const
    {
        const auto found = m_positions.find(client);
        return found == m_positions.end() ? 0 : found->second[size_t(kind)];
    }
    // Ignored for a client that keeps no position.
    void setPosition(Client client, Kind kind, qint64 position)
    {
        const auto found = m_positions.find(client);
        if (found != m_positions.end())
            found->second[size_t(kind)] = position;
    }

private:
    using Positions = std::array<qint64, KindCount>;
    std::unordered_map<Client, Positions> m_positions;
    Client m_lastClient = None;
};
