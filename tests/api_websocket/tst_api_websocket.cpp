// The WebSocket wire format: a client's frames read as they come, in any cut, and the handshake.

#include "api/server/WebSocketFrames.h"
#include "api/server/WebSocketHandshake.h"

#include <QtTest>

namespace {

// A client's frame: masked with `mask` unless it is empty.
QByteArray frame(quint8 first, const QByteArray &payload, const QByteArray &mask = QByteArray("\x11\x22\x33\x44", 4),
                 quint64 claimed = ~quint64(0))
{
    // All ones stands for "use the payload's own size". Another value makes the header claim a
    // length that the payload does not have: 1001 with an empty payload gives a header for 1001
    // bytes and nothing after it.
    const quint64 length = claimed == ~quint64(0) ? quint64(payload.size()) : claimed;
    QByteArray bytes(1, char(first));
    const char maskBit = mask.isEmpty() ? 0 : char(0x80);
    // The length takes the shortest of three forms. Below 126 it sits in the second byte; up to
    // 65535 that byte holds 126 and two bytes follow, high byte first, so 300 becomes 0x01 0x2C;
    // above that it holds 127 and eight bytes follow.
    if (length < 126) {
        bytes += char(maskBit | char(length));
    } else if (length <= 0xFFFF) {
        bytes += char(maskBit | 126);
        bytes += char(length >> 8);
        bytes += char(length & 0xFF);
    } else {
        bytes += char(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += char((length >> shift) & 0xFF);
    }
    bytes += mask;
    // The mask repeats every four payload bytes: with the default one, 'v' (0x76) at index 0 goes
    // out as 0x67. Without a mask the bytes go out as they are.
    for (int i = 0; i < payload.size(); ++i)
        bytes += mask.isEmpty() ? payload.at(i) : char(payload.at(i) ^ mask.at(i % 4));
    return bytes;
}

// What a reader made of `stream`, fed in pieces of `piece` bytes: "text:..", "binary:<size>",
// "ping:..", "pong", "close:<code>", and "fail:<code>" last when it failed.
QStringList readAll(const QByteArray &stream, int piece, quint64 limit = 1000)
{
    // One reader and one event list serve every piece, because a frame may begin in one piece and
    // end in another. The reader adds to the list and does not clear it.
    FrameReader reader(limit);
    std::vector<FrameReader::Event> events;
    QStringList seen;
    bool sound = true;
    // Feeding stops at the first failed read. The last piece is cut to what is left of the stream.
    for (int at = 0; at < stream.size() && sound; at += piece)
        sound = reader.read(stream.constData() + at, size_t(std::min(piece, int(stream.size()) - at)), events);
    for (const FrameReader::Event &event : events) {
        switch (event.kind) {
        case FrameReader::Event::Kind::Message:
            seen << (event.binary ? QStringLiteral("binary:%1").arg(event.payload.size())
                                  : QStringLiteral("text:") + QString::fromUtf8(event.payload));
            break;
        case FrameReader::Event::Kind::Ping:
            seen << QStringLiteral("ping:") + QString::fromUtf8(event.payload);
            break;
        case FrameReader::Event::Kind::Pong:
            seen << QStringLiteral("pong");
            break;
        case FrameReader::Event::Kind::Close:
            seen << QStringLiteral("close:%1").arg(event.closeCode);
            break;
        }
    }
    // The failure goes after the events, so messages completed before the fault still show ahead
    // of it.
    if (!sound)
        seen << QStringLiteral("fail:%1").arg(reader.failureCode());
    return seen;
}

// 0x88 is a final frame with the close opcode. The code leads the payload, high byte first: 1000
// gives 0x03 0xE8, then the reason.
QByteArray closeFrame(quint16 code, const QByteArray &reason = QByteArray())
{
    return frame(0x88, QByteArray(1, char(code >> 8)) + char(code & 0xFF) + reason);
}

} // namespace

// Checks the reader, the frame writer and the handshake answer against literal bytes and texts. Qt
// Test calls a slot once for each row that its namesake ending in _data adds.
class ApiWebSocketTest : public QObject
{
    Q_OBJECT

private slots:
    // In a frame's first byte 0x80 marks the last fragment, 0x40 is a reserved bit, and the low
    // four bits are the opcode: 0 continuation, 1 text, 2 binary, 8 close, 9 ping, 10 pong.
    void frames_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");
        const QByteArray big(70000, 'b');
        QTest::newRow("text") << frame(0x81, "version") << QStringList{"text:version"};
        // The text is 54 bytes, a multiple of neither four nor eight, so unmasking by whole words
        // leaves a tail to handle.
        QTest::newRow("long text, unmasked in words")
            << frame(0x81, "the quick brown fox jumps over the lazy dog 0123456789")
            << QStringList{"text:the quick brown fox jumps over the lazy dog 0123456789"};
        QTest::newRow("empty text") << frame(0x81, "") << QStringList{"text:"};
        QTest::newRow("two messages") << frame(0x81, "a") + frame(0x82, "xyz") << QStringList{"text:a", "binary:3"};
        QTest::newRow("16-bit length") << frame(0x82, QByteArray(300, 'x')) << QStringList{"binary:300"};
        QTest::newRow("64-bit length, over the reader's limit of 1000")
            << frame(0x82, big) << QStringList{"fail:1009"};
        // The ping is reported first because the text is complete only with its last fragment.
        QTest::newRow("fragments with a ping between")
            << frame(0x01, "ver") + frame(0x89, "p") + frame(0x80, "sion") << QStringList{"ping:p", "text:version"};
        // Each fragment alone is invalid UTF-8; only the joined message can be judged.
        QTest::newRow("UTF-8 split between fragments")
            << frame(0x01, "\xd0") + frame(0x80, "\xb4") << QStringList{"text:\xd0\xb4"};
        QTest::newRow("pong") << frame(0x8A, "x") << QStringList{"pong"};
        QTest::newRow("close with a code") << closeFrame(1000, "bye") << QStringList{"close:1000"};
        QTest::newRow("close without a code") << frame(0x88, "") << QStringList{"close:0"};
        QTest::newRow("unmasked") << frame(0x81, "version", QByteArray()) << QStringList{"fail:1002"};
        QTest::newRow("reserved bit") << frame(0xC1, "version") << QStringList{"fail:1002"};
        QTest::newRow("unknown opcode") << frame(0x83, "x") << QStringList{"fail:1002"};
        QTest::newRow("stray continuation") << frame(0x80, "x") << QStringList{"fail:1002"};
        // Neither text is reported: the first never ends, and the second may not start while the
        // first is open.
        QTest::newRow("a message inside a message") << frame(0x01, "a") + frame(0x81, "b") << QStringList{"fail:1002"};
        QTest::newRow("fragmented ping") << frame(0x09, "p") << QStringList{"fail:1002"};
        // A control frame may carry at most 125 bytes, so 126 is the first length refused.
        QTest::newRow("long ping") << frame(0x89, QByteArray(126, 'p')) << QStringList{"fail:1002"};
        QTest::newRow("close of one byte") << frame(0x88, "x") << QStringList{"fail:1002"};
        // 1005 stands for "no code received" inside a program and must not travel in a frame.
        QTest::newRow("close with a code never sent") << closeFrame(1005) << QStringList{"fail:1002"};
        QTest::newRow("close reason not UTF-8") << closeFrame(1000, "\xff") << QStringList{"fail:1007"};
        QTest::newRow("text not UTF-8") << frame(0x81, "ab\xff") << QStringList{"fail:1007"};
        // These two bytes spell '/' in a longer form than needed, which UTF-8 forbids.
        QTest::newRow("overlong UTF-8") << frame(0x81, "\xc0\xaf") << QStringList{"fail:1007"};
        QTest::newRow("UTF-16 surrogate") << frame(0x81, "\xed\xa0\x80") << QStringList{"fail:1007"};
        QTest::newRow("claims more than the limit, sends nothing")
            << frame(0x81, "", QByteArray("\0\0\0\0", 4), 1001) << QStringList{"fail:1009"};
        // Each fragment is under 1000, but 600 + 401 = 1001, so the limit applies to the whole
        // message.
        QTest::newRow("fragments over the limit")
            << frame(0x01, QByteArray(600, 'a')) + frame(0x80, QByteArray(401, 'a')) << QStringList{"fail:1009"};
        // The expected code is 1002, not 1009: the forbidden top bit is judged ahead of the size
        // limit.
        QTest::newRow("length with its highest bit")
            << frame(0x82, "", QByteArray("\0\0\0\0", 4), quint64(1) << 63) << QStringList{"fail:1002"};
        QTest::newRow("a message before a fault is kept")
            << frame(0x81, "first") + frame(0x81, "x", QByteArray()) << QStringList{"text:first", "fail:1002"};
    }

    // Whatever the cut of the bytes (one at a time, a few, all at once), the reader sees the same.
    void frames()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        // One byte at a time cuts inside lengths, masks and characters; 3 and 7 keep shifting
        // against the four-byte mask.
        for (int piece : {1, 3, 7, 4096})
            QCOMPARE(readAll(stream, piece).join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    }

    void messageIsCountedAsItGrows()
    {
        // The limit is above the claimed 90000000 bytes, so the header is accepted and the message
        // stays open with only 1000 bytes arrived.
        FrameReader reader(100000000);
        std::vector<FrameReader::Event> events;
        const QByteArray stream = frame(0x82, "", QByteArray("\0\0\0\0", 4), 90000000) + QByteArray(1000, 'x');
        QVERIFY(reader.read(stream.constData(), size_t(stream.size()), events));
        QVERIFY(reader.inMessage());
        QVERIFY2(reader.heldBytes() < 100000, "the claimed length was allocated before its bytes came");
        QVERIFY(events.empty());
    }

    void serverFrames()
    {
        using namespace WebSocketFrames;
        // A server's frames carry no mask, so the second byte stays below 0x80. 70000 is 0x11170,
        // written in the last three of the eight length bytes.
        QCOMPARE(header(Text, true, 5), QByteArray("\x81\x05", 2));
        QCOMPARE(header(Continuation, false, 300), QByteArray("\x00\x7e\x01\x2c", 4));
        QCOMPARE(header(Binary, true, 70000), QByteArray("\x82\x7f\x00\x00\x00\x00\x00\x01\x11\x70", 10));
        // A reason is cut to the 123 bytes a close frame holds, never inside a character.
        const QByteArray payload = closePayload(1008, QString(100, QChar(0x0434)));
        QCOMPARE(payload.left(2), QByteArray("\x03\xf0", 2));
        // The reason is 100 letters of two bytes each. 61 of them take 122 bytes; the 123rd byte
        // would split the next letter. With the two code bytes and a two-byte header the frame is
        // 126 bytes.
        QCOMPARE(payload.size(), 2 + 122);
        QVERIFY(isValidUtf8(payload.constData() + 2, size_t(payload.size() - 2)));
        QCOMPARE(controlFrame(Close, payload).size(), 2 + 124);
    }

    void handshake_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        // The other rows each make one change to this request, so a refusal can be put down to
        // that change.
        const QByteArray sound = "GET / HTTP/1.1\r\nHost: 127.0.0.1:1336\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                 "Origin: http://127.0.0.1:4336\r\nUser-Agent: tester\r\n\r\n";
        QTest::newRow("sound") << sound << 101;
        QTest::newRow("version 8") << QByteArray(sound).replace("Version: 13", "Version: 8") << 426;
        QTest::newRow("no upgrade") << QByteArray(sound).replace("Upgrade: websocket\r\n", "") << 400;
        QTest::newRow("POST") << QByteArray(sound).replace("GET", "POST") << 400;
        QTest::newRow("HTTP/1.0") << QByteArray(sound).replace("HTTP/1.1", "HTTP/1.0") << 400;
        QTest::newRow("short key") << QByteArray(sound).replace("dGhlIHNhbXBsZSBub25jZQ==", "c2hvcnQ=") << 400;
        QTest::newRow("two hosts") << QByteArray(sound).replace("Upgrade: websocket", "Host: example.com\r\nUpgrade: websocket")
                                   << 400;
        QTest::newRow("no host") << QByteArray(sound).replace("Host: 127.0.0.1:1336\r\n", "") << 400;
    }

    void handshake()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        const WebSocketHandshake answer = WebSocketHandshake::answer(head, "KV");
        // Only status 101 counts as accepted; the status line must agree with the flag.
        QCOMPARE(answer.accepted, status == 101);
        QVERIFY2(QByteArray::fromStdString(answer.response).startsWith("HTTP/1.1 " + QByteArray::number(status)),
                 answer.response.c_str());
        if (status == 101) {
            // The accept value of RFC 6455's own example.
            QVERIFY(answer.response.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n") != std::string::npos);
            QCOMPARE(answer.origin, QStringLiteral("http://127.0.0.1:4336"));
            QCOMPARE(answer.userAgent, QByteArray("tester"));
            QCOMPARE(answer.host, QStringLiteral("127.0.0.1:1336"));
        }
        // A refused version has to name the one the server speaks, so that the client can try
        // again.
        if (status == 426)
            QVERIFY(answer.response.find("Sec-WebSocket-Version: 13\r\n") != std::string::npos);
    }
};

// The tests need no window system, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(ApiWebSocketTest)
#include "tst_api_websocket.moc"
