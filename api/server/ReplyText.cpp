#include "api/server/ReplyText.h"

#include "api/server/DataServerCommand.h"
#include "toolkit/helpers/LargeBuffers.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <atomic>
#include <charconv>
#include <cstdlib>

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
    const quint64 random = QRandomGenerator::global()->generate64();
    m_tag = QByteArray::number(random, 16);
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
    return QString(QChar(1)) + QString::fromLatin1(m_tag) + QLatin1Char(':') + QString::number(m_values.size() - 1);
}

QByteArray ReplyText::toJson(const QJsonObject &reply)
{
    const QByteArray frame = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    if (m_values.empty())
        return frame;
    // The frame cut at its placeholders: text, value, text, value ..., text.
    const QByteArray marker = QByteArray(PlaceholderStart) + m_tag + ':';
    std::vector<std::pair<int, int>> texts; // [from, to) of the frame
    std::vector<size_t> values;
    std::vector<bool> taken(m_values.size(), false);
    int from = 0;
    for (;;) {
        const int at = frame.indexOf(marker, from);
        const int close = at < 0 ? -1 : frame.indexOf('"', at + marker.size());
        if (close < 0)
            break;
        bool ok = false;
        const qulonglong index = frame.mid(at + marker.size(), close - at - marker.size()).toULongLong(&ok);
        // Each placeholder stands once in a reply; a repeated one is left as it is.
        if (ok && index < m_values.size() && !taken[size_t(index)]) {
            taken[size_t(index)] = true;
            texts.emplace_back(from, at);
            values.push_back(size_t(index));
        }
        from = close + 1;
    }
    texts.emplace_back(from, frame.size());
    if (values.empty()) {
        m_values.clear();
        return frame;
    }

    // The largest value's own buffer becomes the reply, so the bulk of a large reply is never
    // copied: the text before it is inserted in front, the rest appended.
    size_t largest = 0;
    for (size_t i = 1; i < values.size(); ++i)
        if (m_values[values[i]].size() > m_values[values[largest]].size())
            largest = i;
    QByteArray before;
    for (size_t i = 0; i < largest; ++i) {
        before.append(frame.constData() + texts[i].first, texts[i].second - texts[i].first);
        before.append(m_values[values[i]]);
    }
    before.append(frame.constData() + texts[largest].first, texts[largest].second - texts[largest].first);
    QByteArray text = std::move(m_values[values[largest]]);
    text.insert(0, before.constData(), before.size()); // in place: prepend() would copy the whole text
    for (size_t i = largest + 1; i < values.size(); ++i) {
        text.append(frame.constData() + texts[i].first, texts[i].second - texts[i].first);
        text.append(m_values[values[i]]);
        m_values[values[i]] = QByteArray(); // its memory goes as soon as it is copied
    }
    text.append(frame.constData() + texts.back().first, texts.back().second - texts.back().first);
    m_values.clear();
    return text;
}

namespace {

// The shortest text of whole / 100.0 is the whole hundredths with the point moved and trailing
// zeros dropped: doubles near 2^31 / 100 lie far closer together than 0.01. At most 12
// characters ("-21474836.48").
char *writeHundredths(char *out, float value)
{
    const qint64 whole = DataServerCommand::hundredths(value);
    if (whole < 0)
        *out++ = '-';
    const quint64 magnitude = quint64(std::llabs(whole));
    out = std::to_chars(out, out + 12, magnitude / 100).ptr;
    const int fraction = int(magnitude % 100);
    if (fraction != 0) {
        *out++ = '.';
        *out++ = char('0' + fraction / 10);
        if (fraction % 10 != 0)
            *out++ = char('0' + fraction % 10);
    }
    return out;
}

// The size of the matrix's text, value by value.
qint64 exactMatrixTextSize(const QVector<QVector<float>> &block)
{
    char scratch[16];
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
    char *out = text.data();
    *out++ = '[';
    for (int c = 0; c < block.size(); ++c) {
        if (c > 0)
            *out++ = ',';
        *out++ = '[';
        const QVector<float> &channel = block.at(c);
        for (int i = 0; i < channel.size(); ++i) {
            if (i > 0)
                *out++ = ',';
            out = writeHundredths(out, channel.at(i));
        }
        *out++ = ']';
    }
    *out++ = ']';
    // The capacity stays: the reply's frame is added to this buffer in place. Pages never
    // written are never touched.
    text.truncate(int(out - text.constData()));
    return text;
}
