#pragma once

#include <cstddef>
#include <cstdint>

// What one HTTP request may hold, and the checks of its head and its chunked body made before the
// library parses them: the library buffers a line whole however long it is, reads a chunked body
// of any size, takes the first of two Content-Length headers and reads on after a chunk whose data
// does not end where its size says.
namespace RequestLimits {
constexpr uint64_t MaxBodyBytes = 50000000;
// Request line and header line, each counted with its line end.
constexpr size_t MaxRequestLineBytes = 8192;
constexpr size_t MaxHeaderLineBytes = 8192;
// The whole head: request line, headers and the empty line.
constexpr size_t MaxHeadBytes = 32768;
constexpr int MaxHeaderCount = 100;
// A body of this many bytes at most (by its Content-Length) is read with the head.
constexpr uint64_t MaxBufferedBodyBytes = 32768;
// A chunk's size line, with its extensions.
constexpr size_t MaxChunkLineBytes = 4096;
} // namespace RequestLimits

// The head at the start of the bytes read so far.
struct RequestHead {
    enum class State { Incomplete, Complete, Refused };
    State state = State::Incomplete;
    size_t length = 0;  // of the head with its empty line, when complete
    int status = 0;     // the refusal's status
    const char *reason = "";
    bool chunked = false;
    uint64_t contentLength = 0;

    // Looks at the buffered bytes of a request: its head must end within the limits, in lines
    // ending with CRLF, with one Content-Length value at most (not beside a Transfer-Encoding)
    // and no coding but "chunked".
    static RequestHead examine(const char *data, size_t size);
    // False when the Host headers of a whole head of `length` bytes (examined: its lines end
    // with CRLF) name different hosts.
    static bool hostsAgree(const char *data, size_t length);
};

// Follows a chunked body as its bytes pass: sizes in hexadecimal digits, each chunk's data ended
// by CRLF, the last chunk followed by CRLF alone (no trailers), the data at most MaxBodyBytes.
class ChunkedBody
{
public:
    // Checks the next bytes; 0 while they are sound, else the refusal's status (400, 413).
    int take(const char *data, size_t size);
    bool isComplete() const { return m_state == State::Done; }

private:
    enum class State { Size, Extension, SizeEnd, Data, DataCR, DataLF, LastCR, LastLF, Done };
    State m_state = State::Size;
    uint64_t m_chunk = 0; // size of the chunk being read, then its bytes left
    uint64_t m_total = 0;
    size_t m_lineBytes = 0;
    bool m_digits = false;
};
