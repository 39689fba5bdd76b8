#include "api/server/ReplyText.h"

#include "api/server/DataServerCommand.h"
#include "toolkit/helpers/LargeBuffers.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

thread_local ReplyText *openReply = nullptr;

// A placeholder is a string that no client can bring into a reply by chance: a control character
// (written as an escape), a random tag of this reply and the value's index.
constexpr char PlaceholderStart[] = "\"\\u0001";

// What a WebSocket reply can carry: it is sent as a QString, which Qt converts to UTF-8 in a
// buffer of three bytes a character, and no buffer may reach 2 GiB (so under 715 M characters);
// with room for the reply's frame.
std::atomic<qint64> s_limit{qint64(640) << 20};

} // namespace

ReplyText::ReplyText() : m_previous(openReply)
{
    const char *end = std::to_chars(m_tag, m_tag + sizeof m_tag, QRandomGenerator::global()->generate64(), 16).ptr;
    m_tagSize = int(end - m_tag);
    openReply = this;
}

ReplyText::~ReplyText()
{
    openReply = m_previous;
}

ReplyText *ReplyText::current()
{
    return openReply;
}

qint64 ReplyText::limit()
{
    return s_limit;
}

void ReplyText::setLimit(qint64 bytes)
{
    s_limit = bytes;
}

ReplyTooLarge::ReplyTooLarge()
    : std::length_error("The reply would be larger than the API can send")
{
}

QJsonValue ReplyText::add(QByteArray json)
{
    if (m_bytes + json.size() > s_limit)
        throw ReplyTooLarge();
    m_bytes += json.size();
    m_values.push_back(std::move(json));
    // "\u0001" (one character), the tag, ':' and the value's index.
    char placeholder[40];
    placeholder[0] = '\x01';
    std::memcpy(placeholder + 1, m_tag, size_t(m_tagSize));
    char *end = placeholder + 1 + m_tagSize;
    *end++ = ':';
    end = std::to_chars(end, placeholder + sizeof placeholder, m_values.size() - 1).ptr;
    return QString::fromLatin1(placeholder, int(end - placeholder));
}

QByteArray ReplyText::toJson(const QJsonObject &reply)
{
    const QByteArray frame = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    if (m_values.empty())
        return frame;
    // The frame cut at its placeholders: each value with the frame's text before it; the text
    // after the last one follows from `from`.
    struct Cut {
        int from, to; // the frame's text before the value
        size_t value;
    };
    QVarLengthArray<Cut, 4> cuts;
    QVarLengthArray<bool, 4> taken(int(m_values.size()));
    std::fill(taken.begin(), taken.end(), false);
    constexpr int startSize = int(sizeof PlaceholderStart) - 1;
    const int tagSize = m_tagSize;
    int from = 0;
    int at = frame.indexOf(PlaceholderStart);
    while (at >= 0) {
        const char *tag = frame.constData() + at + startSize;
        const int close = frame.indexOf('"', at + startSize);
        if (close < 0)
            break;
        const char *end = frame.constData() + close;
        size_t index = 0;
        const bool ours = end - tag > tagSize + 1 && std::memcmp(tag, m_tag, size_t(tagSize)) == 0
                          && tag[tagSize] == ':' && std::from_chars(tag + tagSize + 1, end, index).ptr == end;
        // Each placeholder stands once in a reply; a repeated one is left as it is.
        if (ours && index < m_values.size() && !taken[int(index)]) {
            taken[int(index)] = true;
            cuts.append({from, at, index});
            from = close + 1;
        }
        at = frame.indexOf(PlaceholderStart, ours ? close + 1 : at + startSize);
    }
    if (cuts.isEmpty()) {
        m_values.clear();
        return frame;
    }

    // The largest value's own buffer becomes the reply, so the bulk of a large reply is never
    // copied: room for what goes before it is opened in front, the rest appended.
    int largest = 0;
    for (int i = 1; i < cuts.size(); ++i)
        if (m_values[cuts[i].value].size() > m_values[cuts[largest].value].size())
            largest = i;
    int beforeSize = cuts[largest].to - cuts[largest].from;
    for (int i = 0; i < largest; ++i)
        beforeSize += cuts[i].to - cuts[i].from + m_values[cuts[i].value].size();
    QByteArray text = std::move(m_values[cuts[largest].value]);
    text.insert(0, beforeSize, '\0'); // in place: prepend() would copy the whole text
    char *out = text.data();
    for (int i = 0; i <= largest; ++i) {
        out = std::copy(frame.constData() + cuts[i].from, frame.constData() + cuts[i].to, out);
        if (i < largest)
            out = std::copy(m_values[cuts[i].value].constBegin(), m_values[cuts[i].value].constEnd(), out);
    }
    for (int i = largest + 1; i < cuts.size(); ++i) {
        text.append(frame.constData() + cuts[i].from, cuts[i].to - cuts[i].from);
        text.append(m_values[cuts[i].value]);
        m_values[cuts[i].value] = QByteArray(); // its memory goes as soon as it is copied
    }
    text.append(frame.constData() + from, frame.size() - from);
    m_values.clear();
    return text;
}

namespace {

// "00" "01" ... "99": two digits at a time.
constexpr auto DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

// The shortest text of whole / 100.0 is the whole hundredths with the point moved and trailing
// zeros dropped: doubles near 2^31 / 100 lie far closer together than 0.01. At most 12
// characters ("-21474836.48"). Samples mostly lie below 1000 in magnitude, which takes no division
// loop. May write one character past the end it returns (a dropped trailing zero), so the buffer
// needs 13 characters of room.
Q_ALWAYS_INLINE char *writeHundredths(char *out, float value)
{
    const qint32 whole = DataServerCommand::hundredths(value);
    *out = '-';
    out += whole < 0;
    const quint32 magnitude = whole < 0 ? 0u - quint32(whole) : quint32(whole);
    const quint32 units = magnitude / 100;
    const quint32 fraction = magnitude % 100;
    if (units < 10) {
        *out++ = char('0' + units);
    } else if (units < 100) {
        std::memcpy(out, &DigitPairs[2 * units], 2);
        out += 2;
    } else if (units < 1000) {
        *out = char('0' + units / 100);
        std::memcpy(out + 1, &DigitPairs[2 * (units % 100)], 2);
        out += 3;
    } else {
        out = std::to_chars(out, out + 12, units).ptr;
    }
    if (fraction != 0) {
        out[0] = '.';
        std::memcpy(out + 1, &DigitPairs[2 * fraction], 2);
        out += 2 + (fraction % 10 != 0);
    }
    return out;
}

// The size of the matrix's text, value by value.
qint64 exactMatrixTextSize(const QVector<QVector<float>> &block)
{
    char scratch[16]; // writeHundredths's 13 and more
    qint64 size = 2 + qMax(block.size() - 1, 0);
    for (const QVector<float> &channel : block) {
        size += 2 + qMax(channel.size() - 1, 0);
        for (float value : channel)
            size += writeHundredths(scratch, value) - scratch;
    }
    return size;
}

} // namespace

QByteArray matrixJsonText(const QVector<QVector<float>> &block)
{
    // At most 12 characters per value and a separator; where that bound is beyond the limit, the
    // exact size decides.
    qint64 capacity = 2;
    for (const QVector<float> &channel : block)
        capacity += 2 + 13 * qint64(channel.size()) + 1;
    if (capacity > ReplyText::limit()) {
        capacity = exactMatrixTextSize(block);
        if (capacity > ReplyText::limit())
            throw ReplyTooLarge();
    }
    QByteArray text(int(capacity), Qt::Uninitialized);
    askForHugePages(text.data(), size_t(capacity));
    // Every value and every channel is followed by a comma; a list's last comma gives way to its
    // closing bracket.
    char *out = text.data();
    *out++ = '[';
    for (const QVector<float> &channel : block) {
        *out++ = '[';
        for (const float value : channel) {
            out = writeHundredths(out, value);
            *out++ = ',';
        }
        out -= !channel.isEmpty();
        *out++ = ']';
        *out++ = ',';
    }
    out -= !block.isEmpty();
    *out++ = ']';
    // The capacity stays: the reply's frame is added to this buffer in place. Pages never
    // written are never touched.
    text.truncate(int(out - text.constData()));
    return text;
}
