#!/usr/bin/env python3
"""Writes the seed corpus of the package_stream fuzz target (fuzz/corpus/package_stream/).

Each seed is a way of arriving (a byte with the number of piece lengths and how often a transfer
drops, then the lengths; see package_stream_fuzz.cpp) followed by an archive that Python's
zipfile writes: the forms the follower meets in packages. Run it again after changing the seeds;
the output is reproducible. Inputs kept from findings lie beside the seeds; this does not write
them.
"""
import io
import os
import struct
import sys
import zipfile
import zlib

TIME = (2024, 6, 15, 6, 0, 0)


class Archive:
    def __init__(self):
        self.buffer = io.BytesIO()
        self.zip = zipfile.ZipFile(self.buffer, "w")

    def add(self, name, data=b"", deflate=False, zip64=False, mode=0o644):
        info = zipfile.ZipInfo(name, TIME)
        info.compress_type = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED
        info.create_system = 3
        folder = name.endswith("/")
        info.external_attr = ((0o40755 if folder else 0o100000 | mode) << 16) | (0x10 if folder else 0)
        with self.zip.open(info, "w", force_zip64=zip64) as entry:
            entry.write(data)

    def sizes_after_data(self):
        # zipfile writes data descriptors for a stream it cannot seek back in: from here on, the
        # entries' sizes follow their data, as a streaming writer leaves them.
        self.zip._seekable = False

    def bytes(self):
        self.zip.close()
        return self.buffer.getvalue()


def pattern(*lengths, drop_every=0):
    """How the archive arrives: pieces of at most 128 bytes, each length given exactly, and a
    transfer dropped after every drop_every-th piece (0: never)."""
    assert len(lengths) < 16 and all(1 <= n <= 128 for n in lengths) and drop_every < 16
    return bytes([drop_every * 16 + len(lengths)] + [n - 1 for n in lengths])


def wrapping_zip64_size():
    """One stored entry whose local ZIP64 field gives a compressed size of 2**64 - 46: its data's
    end wraps around to 46 bytes before its start. The 30 bytes of data that follow the header
    are not what the entry's CRC is of, which is its own name: the bytes the follower's directory
    of one puts 46 bytes past the wrapped end. A long extra field makes that directory longer
    than the reader's first read."""
    name = b"n" * 30
    padding = struct.pack("<HH", 0x6666, 20000) + bytes(20000)
    extra = struct.pack("<HHQQ", 1, 16, len(name), 2**64 - 46) + padding
    crc = zlib.crc32(name)
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0x800, 0, 0, 0x21, crc, 0xFFFFFFFF,
                         0xFFFFFFFF, len(name), len(extra)) + name + extra
    body = header + b"X" * len(name)
    directory = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 3 << 8 | 20, 45, 0x800, 0, 0, 0x21,
                            crc, len(name), len(name), len(name), 0, 0, 0, 0, 0o100644 << 16,
                            0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(directory), len(body), 0)
    return body + directory + end


def seeds():
    normal = Archive()
    normal.add("bin/")
    normal.add("bin/app", b"#!/bin/sh\necho program\n", deflate=True, mode=0o755)
    normal.add("readme.txt", b"a readme, deflated\n" * 20, deflate=True)
    normal.add("data.bin", bytes(range(256)))
    yield "normal", pattern(7, 23, 61), normal.bytes()

    descriptor = Archive()
    descriptor.add("first.txt", b"followed while arriving\n", deflate=True)
    descriptor.sizes_after_data()
    descriptor.add("later.txt", b"sizes after the data\n" * 10, deflate=True)
    descriptor.add("later.bin", bytes(range(100)))
    yield "data_descriptors", pattern(30, 1, 90, drop_every=2), descriptor.bytes()

    zip64 = Archive()
    zip64.add("zip64.txt", b"z" * 300, deflate=True, zip64=True)
    zip64.add("zip64.bin", bytes(range(64)), zip64=True)
    zip64.add("plain.txt", b"after the ZIP64 entries\n")
    yield "zip64_local", pattern(50, 128, drop_every=1), zip64.bytes()

    stored = Archive()
    stored.add("empty.dat")
    stored.add("folder/")
    stored.add("folder/empty-deflated.dat", deflate=True)
    stored.add("stored.txt", b"stored as it is\n")
    yield "stored_and_empty", b"\0", stored.bytes()

    chinese = Archive()
    chinese.add("文档/")
    chinese.add("文档/说明.txt", "青禾 readme\n".encode(), deflate=True)
    chinese.add("数据/表.dat", "青禾".encode() * 8)
    yield "chinese_names", pattern(1, 2, 3, 5, 8, 13, 21, 34, drop_every=3), chinese.bytes()

    yield "zip64_size_wraps", pattern(), wrapping_zip64_size()


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "package_stream")
    os.makedirs(folder, exist_ok=True)
    for name, cuts, archive in seeds():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(cuts + archive)
    return 0


if __name__ == "__main__":
    sys.exit(main())
