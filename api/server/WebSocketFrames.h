#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// The WebSocket wire format as a server speaks it: the frames a client sends (masked, perhaps in
// fragments, with control frames between them) read as they come, and the server's own frames.
namespace WebSocketFrames {

enum Opcode : uint8_t { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

// Close codes a server sends.
enum CloseCode : uint16_t {
    Normal = 1000,
    GoingAway = 1001,
    ProtocolError = 1002,
    InvalidData = 1007,
    PolicyViolated = 1008,
    TooBig = 1009,
};

// The header of an unmasked frame of `size` payload bytes.
QByteArray header(Opcode opcode, bool final, uint64_t size);
// A whole unmasked control frame (pong, close): its payload is cut to the 125 bytes allowed.
QByteArray controlFrame(Opcode opcode, const QByteArray &payload);
// A close frame's payload: the code, then the reason's UTF-8 cut at a character to fit.
QByteArray closePayload(uint16_t code, const QString &reason);
// The Sec-WebSocket-Accept value answering a handshake's Sec-WebSocket-Key.
QByteArray acceptKey(const QByteArray &key);
bool isValidUtf8(const char *data, size_t size);

} // namespace WebSocketFrames

// Reads a client's frames as their bytes come, joins fragments into messages and says what the
// stream held: messages, pings, pongs, a close, or the fault that ends the connection (an unmasked
// frame, a bad opcode or fragment, a text that is not UTF-8, a message over the limit). A message
// grows as its bytes come, never by what its header claims.
class FrameReader
{
public:
    struct Event {
        enum class Kind { Message, Ping, Pong, Close };
        Kind kind;
        bool binary = false;
        QByteArray payload;        // of a message or a ping
        uint16_t closeCode = 0;    // of a close; 0 when it named none
    };

    explicit FrameReader(uint64_t maxMessageBytes) : m_maxMessageBytes(maxMessageBytes) {}

    // Reads `size` bytes, adding what they completed to `events`; false once the stream broke
    // the protocol (failureCode() and failureReason() say how: nothing more is read).
    bool read(const char *data, size_t size, std::vector<Event> &events);

    uint16_t failureCode() const { return m_failureCode; }
    const QString &failureReason() const { return m_failureReason; }
    // What the message being received holds in memory.
    int64_t heldBytes() const { return m_message.capacity(); }
    // True while a message has begun and not ended.
    bool inMessage() const { return m_inMessage; }

private:
    bool fail(uint16_t code, const QString &reason);
    bool startFrame();
    // Unmasks `size` payload bytes that follow the m_payloadRead read before them.
    void unmask(char *data, size_t size) const;
    bool endFrame(std::vector<Event> &events);

    const uint64_t m_maxMessageBytes;
    // The frame being read: its header as it comes, then its payload.
    unsigned char m_header[14] = {};
    size_t m_headerBytes = 0;
    bool m_inPayload = false;
    uint8_t m_opcode = 0;
    bool m_final = false;
    unsigned char m_mask[4] = {};
    uint64_t m_payloadLeft = 0;
    uint64_t m_payloadRead = 0;
    // The message the data frames build, and a control frame's payload.
    QByteArray m_message;
    bool m_inMessage = false;
    bool m_messageBinary = false;
    QByteArray m_control;
    uint16_t m_failureCode = 0;
    QString m_failureReason;
};
