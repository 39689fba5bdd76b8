#!/usr/bin/env python3
"""Independent codec of the stored-text scrambler, written from the format alone (zlib, base64,
CRC-16/X-25 computed bit by bit, SHA-1 from hashlib).

  scrambler_codec.py encode KEY   stdin: {"texts": [...], "protect": "crc"|"sha1"|"none",
                                          "compress": "auto"|"never"|"always", "random": 0..255}
                                  stdout: JSON list of scrambled texts
  scrambler_codec.py decode KEY   stdin: JSON list of scrambled texts
                                  stdout: JSON list of {"ok", "error", "flags", "text", "size"}
  scrambler_codec.py digest       stdin: JSON list of [algorithm, text]; stdout: JSON list of hex digests
KEY is the 64-bit key in hexadecimal."""
import base64
import hashlib
import json
import random
import struct
import sys
import zlib

VERSION = 0x03
COMPRESSED, CHECKSUM, SHA1 = 0x01, 0x02, 0x04


def crc16_x25(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc ^ 0xFFFF


def key_bytes(key):
    return [(key >> (8 * j)) & 0xFF for j in range(8)]


def chain_encode(plain, key):
    k, out, previous = key_bytes(key), bytearray(), 0
    for i, p in enumerate(plain):
        previous = p ^ k[i % 8] ^ previous
        out.append(previous)
    return bytes(out)


def chain_decode(cipher, key):
    k, out, previous = key_bytes(key), bytearray(), 0
    for i, c in enumerate(cipher):
        out.append(c ^ k[i % 8] ^ previous)
        previous = c
    return bytes(out)


def q_compress(data):
    return struct.pack(">I", len(data)) + zlib.compress(data, 9)


def q_uncompress(data):
    expected = struct.unpack(">I", data[:4])[0]
    plain = zlib.decompress(data[4:])
    if len(plain) != expected:
        raise ValueError("length prefix does not match")
    return plain


def encode(text, key, protect, compress, random_byte):
    data, flags = text.encode("utf-8"), 0
    packed = q_compress(data)
    if compress == "always" or (compress == "auto" and len(packed) < len(data)):
        data, flags = packed, flags | COMPRESSED
    body = bytes([random_byte])
    if protect == "crc":
        flags |= CHECKSUM
        body += struct.pack(">H", crc16_x25(data))
    elif protect == "sha1":
        flags |= SHA1
        body += hashlib.sha1(data).digest()
    body += data
    return base64.b64encode(bytes([VERSION, flags]) + chain_encode(body, key)).decode("latin-1")


def decode(text, key):
    raw = base64.b64decode(text.encode("latin-1"))
    result = {"ok": False, "error": "", "flags": None, "text": None, "size": len(raw)}
    if len(raw) < 3:
        result["error"] = "short"
        return result
    if raw[0] != VERSION:
        result["error"] = "version"
        return result
    flags = result["flags"] = raw[1]
    data = chain_decode(raw[2:], key)[1:]
    if flags & CHECKSUM:
        if len(data) < 2 or struct.unpack(">H", data[:2])[0] != crc16_x25(data[2:]):
            result["error"] = "integrity"
            return result
        data = data[2:]
    elif flags & SHA1:
        if len(data) < 20 or data[:20] != hashlib.sha1(data[20:]).digest():
            result["error"] = "integrity"
            return result
        data = data[20:]
    if flags & COMPRESSED:
        data = q_uncompress(data)
    result["ok"], result["text"] = True, data.decode("utf-8")
    return result


def main():
    command = sys.argv[1]
    request = json.load(sys.stdin)
    if command == "digest":
        print(json.dumps([hashlib.new(name, text.encode("utf-8")).hexdigest() for name, text in request]))
        return
    key = int(sys.argv[2], 16)
    if command == "encode":
        generator = random.Random()
        answers = []
        for text in request["texts"]:
            random_byte = request.get("random", generator.randrange(256))
            answers.append(encode(text, key, request.get("protect", "crc"), request.get("compress", "auto"),
                                  random_byte))
        print(json.dumps(answers))
    elif command == "decode":
        print(json.dumps([decode(text, key) for text in request], ensure_ascii=False))


if __name__ == "__main__":
    main()
