/*
 * Writes the server's WebSocket frames and reads the client's. FrameReader::read takes bytes cut
 * anywhere: it gathers a header, lets startFrame check it, unmasks the payload as it arrives and
 * lets endFrame turn it into an event. Fragments of a message gather in m_message and a control
 * frame's payload in m_control, so a ping between two fragments disturbs neither. The first fault
 * is kept by fail, and later reads return false.
 */
#include "api/server/WebSocketFrames.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

namespace WebSocketFrames {

// Sets no mask bit, as a server's frames go unmasked. The length takes the shortest of three
// forms, high byte first: 125 fits in the second byte, 300 becomes 126, 1, 44, and 65536 needs 127
// and eight bytes.
QByteArray header(Opcode opcode, bool final, uint64_t size)
{
    QByteArray bytes;
    bytes.append(char((final ? 0x80 : 0x00) | opcode));
    if (size < 126) {
        bytes.append(char(size));
    } else if (size <= 0xFFFF) {
        bytes.append(char(126));
        bytes.append(char(size >> 8));
        bytes.append(char(size & 0xFF));
    } else {
        bytes.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.append(char((size >> shift) & 0xFF));
    }
    return bytes;
}

// A control frame's payload may not pass 125 bytes, so a longer one is cut, at a byte and not at a
// character.
QByteArray controlFrame(Opcode opcode, const QByteArray &payload)
{
    const QByteArray body = payload.left(125);
    return header(opcode, true, uint64_t(body.size())) + body;
}

// The code takes two of a control frame's 125 bytes, which leaves 123 for the reason.
QByteArray closePayload(uint16_t code, const QString &reason)
{
    QByteArray bytes;
    bytes.append(char(code >> 8));
    bytes.append(char(code & 0xFF));
    QByteArray text = reason.toUtf8();
    if (text.size() > 123) {
        // Cut before a continuation byte's character, so the reason stays UTF-8.
        int end = 123;
        // `end` is the first byte dropped. If a three-byte character fills 122 to 124, byte 123 is
        // a continuation, so `end` moves to 122 and the whole character goes.
        while (end > 0 && (uchar(text.at(end)) & 0xC0) == 0x80)
            --end;
        text.truncate(end);
    }
    return bytes + text;
}

// The handshake's answer to the client: its key as sent, not decoded, joined to the protocol's
// fixed GUID, hashed and written in base64.
QByteArray acceptKey(const QByteArray &key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

// A character cut off at the end is invalid, so text that comes in fragments can be checked only
// once it is whole.
bool isValidUtf8(const char *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length;
        uint32_t point;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (size - i < size_t(length))
            return false;
        for (int k = 1; k < length; ++k) {
            if ((bytes[i + size_t(k)] & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (bytes[i + size_t(k)] & 0x3F);
        }
        // Indexed by the sequence's length: a character written in more bytes than it needs is
        // refused. C0 AF gives 0x2F, below the 0x80 that two bytes start at. Surrogates and points
        // past 0x10FFFF fail as well.
        static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += size_t(length);
    }
    return true;
}

} // namespace WebSocketFrames

using namespace WebSocketFrames;

namespace {

// Codes such as 1005 (no code given) and 1006 (connection lost) only describe a close locally and
// must not stand in a frame.
bool isSendableCloseCode(uint16_t code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

} // namespace

// Returns false so that a caller can fail and return in one statement. The code must not be 0,
// which means no failure; the partial message is released.
bool FrameReader::fail(uint16_t code, const QString &reason)
{
    m_failureCode = code;
    m_failureReason = reason;
    m_message = QByteArray();
    return false;
}

// True means that all bytes were taken and more may come. Events are appended, and those from
// frames before a fault stay in `events` when it returns false.
bool FrameReader::read(const char *data, size_t size, std::vector<Event> &events)
{
    if (m_failureCode)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    size_t at = 0;
    for (;;) {
        if (!m_inPayload) {
            // The header: two bytes, then the longer length and the mask they call for.
            while (at < size && m_headerBytes < 2)
                m_header[m_headerBytes++] = bytes[at++];
            if (m_headerBytes < 2)
                return true;
            // Known from the first two bytes: a fault is told at once, not once more bytes came.
            if (!(m_header[1] & 0x80))
                return fail(ProtocolError, QStringLiteral("A client's frames must be masked"));
            const uint8_t lengthCode = m_header[1] & 0x7F;
            // 6, 8 or 14 bytes in all: the first two, a longer length of none, 2 or 8, and the
            // mask of 4.
            const size_t needed = 2 + (lengthCode == 126 ? 2 : lengthCode == 127 ? 8 : 0) + 4;
            while (at < size && m_headerBytes < needed)
                m_header[m_headerBytes++] = bytes[at++];
            if (m_headerBytes < needed)
                return true;
            if (!startFrame())
                return false;
        }
        // The payload, unmasked as it comes.
        const size_t take = size_t(std::min<uint64_t>(m_payloadLeft, size - at));
        // `take` may be 0, when the header ended the buffer or the frame is empty; an empty frame
        // goes straight on to endFrame.
        QByteArray &target = m_opcode >= Close ? m_control : m_message;
        const int start = target.size();
        target.append(data + at, int(take));
        // Must come before `m_payloadRead` advances, since unmask takes the mask's position from
        // it.
        unmask(target.data() + start, take);
        m_payloadRead += take;
        m_payloadLeft -= take;
        at += take;
        if (m_payloadLeft > 0)
            return true;
        if (!endFrame(events))
            return false;
        if (at == size)
            return true;
    }
}

// Eight bytes at a time: a message of tens of MB is unmasked in a few milliseconds.
void FrameReader::unmask(char *data, size_t size) const
{
    // Single bytes until the payload position is a multiple of 4, where the mask starts anew. With
    // 5 bytes read before, three bytes take mask bytes 1, 2 and 3, and the blocks start at
    // position 8.
    size_t k = 0;
    for (; k < size && ((m_payloadRead + k) & 3); ++k)
        data[k] = char(data[k] ^ m_mask[(m_payloadRead + k) & 3]);
    uint64_t key;
    unsigned char pattern[8];
    for (int i = 0; i < 8; ++i)
        pattern[i] = m_mask[i & 3];
    // The key and the data are loaded the same way, so byte order does not matter, and memcpy
    // allows any alignment.
    std::memcpy(&key, pattern, 8);
    for (; k + 8 <= size; k += 8) {
        uint64_t word;
        std::memcpy(&word, data + k, 8);
        word ^= key;
        std::memcpy(data + k, &word, 8);
    }
    for (; k < size; ++k)
        data[k] = char(data[k] ^ m_mask[(m_payloadRead + k) & 3]);
}

// Runs once the header is whole and before any payload is stored, so a bad or oversized frame is
// refused by its header alone.
bool FrameReader::startFrame()
{
    const uint8_t first = m_header[0];
    m_final = first & 0x80;
    m_opcode = first & 0x0F;
    if (first & 0x70)
        return fail(ProtocolError, QStringLiteral("A frame sets reserved bits, and no extension was agreed"));
    const uint8_t lengthCode = m_header[1] & 0x7F;
    uint64_t length = lengthCode;
    size_t maskAt = 2;
    if (lengthCode == 126) {
        length = (uint64_t(m_header[2]) << 8) | m_header[3];
        maskAt = 4;
    } else if (lengthCode == 127) {
        length = 0;
        for (int k = 0; k < 8; ++k)
            length = (length << 8) | m_header[2 + k];
        maskAt = 10;
        // The refusal also keeps the sum in the size check below from wrapping around.
        if (length >> 63)
            return fail(ProtocolError, QStringLiteral("A frame's length sets its highest bit"));
    }
    std::memcpy(m_mask, m_header + maskAt, 4);
    switch (m_opcode) {
    case Continuation:
        if (!m_inMessage)
            return fail(ProtocolError, QStringLiteral("A continuation frame with no message begun"));
        break;
    case Text:
    case Binary:
        if (m_inMessage)
            return fail(ProtocolError, QStringLiteral("A new message began before the last one ended"));
        m_inMessage = true;
        m_messageBinary = m_opcode == Binary;
        break;
    case Close:
    case Ping:
    case Pong:
        // Tested before the size check below, which leaves control frames out.
        if (!m_final || length > 125)
            return fail(ProtocolError, QStringLiteral("A control frame is fragmented or longer than 125 bytes"));
        break;
    default:
        return fail(ProtocolError, QStringLiteral("A frame has the unknown opcode %1").arg(m_opcode));
    }
    // Counts the fragments gathered so far, so a message cannot pass the limit by being split.
    if (m_opcode < Close && uint64_t(m_message.size()) + length > m_maxMessageBytes)
        return fail(TooBig, QStringLiteral("A message is longer than %1 bytes").arg(m_maxMessageBytes));
    m_payloadLeft = length;
    m_payloadRead = 0;
    m_inPayload = true;
    // Made ready for the next frame's header; this one has been read out by now.
    m_headerBytes = 0;
    m_control.clear();
    return true;
}

// Control frames return from the switch, before `m_final` and the message are looked at, so a
// message in progress goes on after them.
bool FrameReader::endFrame(std::vector<Event> &events)
{
    m_inPayload = false;
    switch (m_opcode) {
    case Ping:
        // The payload goes along because a pong has to repeat it; a pong's own payload is dropped.
        events.push_back({Event::Kind::Ping, false, m_control, 0});
        return true;
    case Pong:
        events.push_back({Event::Kind::Pong, false, QByteArray(), 0});
        return true;
    case Close: {
        // Stays 0 when the close frame is empty, which is allowed. Otherwise the high byte comes
        // first: 0x03 0xE8 is 1000.
        uint16_t code = 0;
        if (m_control.size() == 1)
            return fail(ProtocolError, QStringLiteral("A close frame holds one byte"));
        if (m_control.size() >= 2) {
            code = uint16_t((uchar(m_control.at(0)) << 8) | uchar(m_control.at(1)));
            if (!isSendableCloseCode(code))
                return fail(ProtocolError, QStringLiteral("A close frame names the code %1, which may not be sent").arg(code));
            if (!isValidUtf8(m_control.constData() + 2, size_t(m_control.size() - 2)))
                return fail(InvalidData, QStringLiteral("A close frame's reason is not UTF-8"));
        }
        events.push_back({Event::Kind::Close, false, QByteArray(), code});
        return true;
    }
    default:
        break;
    }
    // `m_inMessage` stays set, so only a continuation or a control frame may follow.
    if (!m_final)
        return true;
    if (!m_messageBinary && !isValidUtf8(m_message.constData(), size_t(m_message.size())))
        return fail(InvalidData, QStringLiteral("A text message is not UTF-8"));
    // What it grew by beyond its size is given back: a waiting message is counted whole.
    m_message.squeeze();
    events.push_back({Event::Kind::Message, m_messageBinary, std::move(m_message), 0});
    // Gives the moved-from array a definite empty state, as the next message is appended to it and
    // its size is counted.
    m_message = QByteArray();
    m_inMessage = false;
    return true;
}
