/*
 * Checks how an HTTP request is delimited on its raw bytes, before a parser sees them.
 * RequestHead::examine keeps nothing between calls: it reads the buffered bytes from the start,
 * and its result stays Incomplete until the empty line has come. hostsAgree relies on the line
 * ends that examine has checked. ChunkedBody::take instead keeps its state in the object, so a
 * body can arrive in pieces cut anywhere. Refusals are HTTP status codes.
 */
#include "api/server/RequestFraming.h"

#include <algorithm>
#include <cstring>

using namespace RequestLimits;

namespace {

// `reason` is kept as a pointer, not copied, so it must outlive the head; the callers here pass
// string literals.
RequestHead refused(int status, const char *reason)
{
    RequestHead head;
    head.state = RequestHead::State::Refused;
    head.status = status;
    head.reason = reason;
    return head;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The value of a header line, without the blanks around it.
void trimmed(const char *&begin, const char *&end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
}

// Letter case ignored in ASCII alone: the C library's comparison follows the locale, under a
// Turkish one "I" is no "i", and the library (which runs under C) would read a header that this
// check had missed.
bool sameText(const char *text, size_t length, const char *wanted, size_t wantedLength)
{
    if (length != wantedLength)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(wanted[i]))
            return false;
    }
    return true;
}

bool nameIs(const char *name, size_t length, const char *wanted)
{
    return sameText(name, length, wanted, strlen(wanted));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

RequestHead RequestHead::examine(const char *data, size_t size)
{
    RequestHead head;
    bool hasLength = false;
    int codings = 0;
    int headers = 0;
    size_t at = 0;
    for (bool requestLine = true;; requestLine = false) {
        const size_t limit = requestLine ? MaxRequestLineBytes : MaxHeaderLineBytes;
        const char *begin = data + at;
        const void *newline = memchr(begin, '\n', size - at);
        // Without a line end, the bytes so far count as the line, so an overlong one is refused
        // before its end arrives: 8192 bytes still wait, 8193 are refused.
        const size_t lineBytes = newline ? size_t(static_cast<const char *>(newline) - begin) + 1 : size - at;
        if (lineBytes > limit || at + lineBytes > MaxHeadBytes) {
            // The request line can only break its own limit, since 8192 lies below the 32768 of
            // the whole head.
            if (requestLine)
                return refused(414, "Request line too long");
            return refused(431, lineBytes > limit ? "Header line too long" : "Request headers too large");
        }
        if (!newline)
            return head;
        if (lineBytes < 2 || begin[lineBytes - 2] != '\r')
            return refused(400, "Line not ended by CRLF");
        at += lineBytes;
        const char *end = begin + lineBytes - 2;
        if (requestLine) {
            if (end == begin)
                return refused(400, "Empty request line");
            continue;
        }
        // `at` is already past this empty line, so the head's length includes it and the body
        // starts there.
        if (end == begin)
            break;
        if (++headers > MaxHeaderCount)
            return refused(431, "Too many request headers");
        // A leading blank would continue the header before it, whose value was already judged
        // without this text.
        if (isBlank(*begin))
            return refused(400, "Folded header line");
        const char *colon = static_cast<const char *>(memchr(begin, ':', size_t(end - begin)));
        // With a blank before the colon, as in "Content-Length : 5", the name would not match
        // below and the header would go unchecked.
        if (!colon || colon == begin || isBlank(colon[-1]))
            return refused(400, "Malformed header line");
        const size_t nameLength = size_t(colon - begin);
        const char *value = colon + 1;
        const char *valueEnd = end;
        trimmed(value, valueEnd);
        if (nameIs(begin, nameLength, "Content-Length")) {
            uint64_t length = 0;
            // The digit loop would run no round on an empty value and let it pass as 0.
            if (value == valueEnd)
                return refused(400, "Bad Content-Length");
            for (const char *c = value; c < valueEnd; ++c) {
                if (*c < '0' || *c > '9')
                    return refused(400, "Bad Content-Length");
                // Any length beyond the limit is as good as the largest.
                length = std::min<uint64_t>(length * 10 + uint64_t(*c - '0'), MaxBodyBytes + 1);
            }
            // Numbers are compared, not texts: "5" and "05" agree. Two different lengths beyond
            // the limit both became 50000001, so they pass here and end in the 413 below.
            if (hasLength && length != head.contentLength)
                return refused(400, "Conflicting Content-Length headers");
            hasLength = true;
            head.contentLength = length;
        } else if (nameIs(begin, nameLength, "Transfer-Encoding")) {
            // The whole value is compared, so a list such as "gzip, chunked" is refused too.
            if (!sameText(value, size_t(valueEnd - value), "chunked", 7))
                return refused(501, "Transfer coding not supported");
            if (++codings > 1)
                return refused(400, "More than one Transfer-Encoding header");
        }
    }
    // Decided only after the last header, as the two may come in either order.
    if (hasLength && codings > 0)
        return refused(400, "Content-Length beside Transfer-Encoding");
    if (head.contentLength > MaxBodyBytes)
        return refused(413, "Entity too large");
    head.state = State::Complete;
    head.length = at;
    head.chunked = codings > 0;
    return head;
}

// Starts at the first line feed, which skips the request line. Values are compared without letter
// case but otherwise as text: "a.example" and "a.example:80" disagree.
bool RequestHead::hostsAgree(const char *data, size_t length)
{
    const char *first = nullptr;
    size_t firstLength = 0;
    const char *const end = data + length;
    const char *line = static_cast<const char *>(memchr(data, '\n', length));
    while (line && ++line < end) {
        const char *lineEnd = static_cast<const char *>(memchr(line, '\n', size_t(end - line)));
        if (!lineEnd)
            break;
        const char *colon = static_cast<const char *>(memchr(line, ':', size_t(lineEnd - line)));
        if (colon && nameIs(line, size_t(colon - line), "Host")) {
            const char *value = colon + 1;
            const char *valueEnd = lineEnd - 1; // at the CR
            trimmed(value, valueEnd);
            const size_t valueLength = size_t(valueEnd - value);
            // An empty Host value still sets `first` to a non-null pointer, so an empty host and a
            // named one disagree.
            if (!first) {
                first = value;
                firstLength = valueLength;
            } else if (!sameText(value, valueLength, first, firstLength)) {
                return false;
            }
        }
        line = lineEnd;
    }
    return true;
}

// Takes one byte a round, except in a chunk's data, which is skipped in one step. After a refusal
// the state is left where it was, so the body must not be continued.
int ChunkedBody::take(const char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        switch (m_state) {
        case State::Size:
        case State::Extension:
            // Counted across calls. The size check alone would not end a line of endless leading
            // zeros.
            if (++m_lineBytes > MaxChunkLineBytes)
                return 400;
            if (m_state == State::Size && hexDigit(c) >= 0) {
                m_digits = true;
                m_chunk = m_chunk * 16 + uint64_t(hexDigit(c));
                // Checked after each digit, so the next multiplication starts from 50000000 at
                // most and cannot overflow, however many digits follow.
                if (m_total + m_chunk > MaxBodyBytes)
                    return 413;
            } else if (!m_digits) {
                // A line needs a digit before its end or an extension; an empty size would
                // otherwise pass as 0 and end the body.
                return 400;
            } else if (c == '\r') {
                m_state = State::SizeEnd;
            } else if (c == ';' || isBlank(c)) {
                m_state = State::Extension;
            } else if (m_state == State::Size || c == '\n') {
                return 400;
            }
            break;
        case State::SizeEnd:
            if (c != '\n')
                return 400;
            m_lineBytes = 0;
            m_digits = false;
            // `m_chunk` needs no reset for the next size line: the data state counts it down to 0.
            m_total += m_chunk;
            // A size of 0 marks the last chunk. A trailer after it fails in LastCR, where only a
            // carriage return may follow.
            m_state = m_chunk == 0 ? State::LastCR : State::Data;
            break;
        case State::Data: {
            // At least 1, since this state is entered only with bytes left. `i` stops on the last
            // byte taken because the loop adds one: with 10 bytes left in the chunk and 4 in the
            // buffer, `i` moves by 3 and 6 wait for the next call.
            const uint64_t count = std::min<uint64_t>(m_chunk, size - i);
            m_chunk -= count;
            i += size_t(count) - 1;
            if (m_chunk == 0)
                m_state = State::DataCR;
            break;
        }
        case State::DataCR:
        case State::LastCR:
            if (c != '\r')
                return 400;
            m_state = m_state == State::DataCR ? State::DataLF : State::LastLF;
            break;
        case State::DataLF:
        case State::LastLF:
            if (c != '\n')
                return 400;
            m_state = m_state == State::DataLF ? State::Size : State::Done;
            break;
        case State::Done:
            // Bytes after the end are refused, so the start of a following request must not be
            // passed in.
            return 400;
        }
    }
    return 0;
}
