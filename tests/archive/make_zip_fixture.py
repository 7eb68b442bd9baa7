#!/usr/bin/env python3
"""Writes one small ZIP fixture for the extractor tests: make_zip_fixture.py CASE OUTPUT [NAMES...]."""
import struct
import sys
import zipfile
import zlib

TEXT = b"".join(b"line %06d of the agent's data table\r\n" % i for i in range(3000))


def entry(name, data=b"data\n", method=zipfile.ZIP_DEFLATED, unix_mode=None):
    info = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 10, 30, 0))
    info.compress_type = method
    if unix_mode is not None:
        info.create_system = 3
        info.external_attr = unix_mode << 16
    return info, data


def write(path, entries):
    with zipfile.ZipFile(path, "w") as archive:
        for info, data in entries:
            archive.writestr(info, data)


def patch_sizes(path, crc=None, size=None):
    """Rewrites the first entry's CRC and/or uncompressed size in both of its headers."""
    blob = bytearray(open(path, "rb").read())
    local = blob.find(b"PK\x03\x04")
    central = blob.find(b"PK\x01\x02")
    if crc is not None:
        struct.pack_into("<I", blob, local + 14, crc)
        struct.pack_into("<I", blob, central + 16, crc)
    if size is not None:
        struct.pack_into("<I", blob, local + 22, size)
        struct.pack_into("<I", blob, central + 24, size)
    open(path, "wb").write(bytes(blob))


def main(case, path):
    if case == "mixed-separators":
        write(path, [entry("top.txt", b"top\n"), entry("sub\\inner\\back.txt", b"back\n"),
                     entry("c/d/fwd.txt", b"fwd\n"), entry("c/d/", b"")])
    elif case == "text-and-binary":
        text, data = entry("notes.txt", b"one\ntwo\r\nthree\n")
        text.internal_attr = 1
        write(path, [(text, data), entry("raw.bin", b"one\ntwo\n")])
    elif case == "no-entries":
        write(path, [])
    elif case == "spaces":
        write(path, [entry("my data/my file.txt", b"spaced\n")])
    elif case == "folder-entries":
        write(path, [entry("data/", b""), entry("data/table.txt", TEXT)])
    elif case in ("dotdot", "dot", "empty", "absolute", "drive", "control", "dotdot-folder", "backslash-dotdot"):
        name = {"dotdot": "../evil.txt", "dot": ".", "empty": "", "absolute": "/tmp/evil.txt",
                "drive": "C:\\evil.txt", "control": "ev\x01il.txt", "dotdot-folder": "a/../../",
                "backslash-dotdot": "..\\..\\evil.txt"}[case]
        write(path, [entry("good.txt", b"good\n"), entry(name, b"evil\n")])
    elif case == "names":
        # Each entry named by an argument, holding its own name, so the one written is told apart.
        write(path, [entry(name, name.encode()) for name in sys.argv[3:]])
    elif case == "nul":
        write(path, [entry("good.txt", b"good\n"), entry("evil.txtXjpg", b"evil\n")])
        blob = open(path, "rb").read().replace(b"evil.txtXjpg", b"evil.txt\x00jpg")
        open(path, "wb").write(blob)
    elif case == "symlink":
        write(path, [entry("good.txt", b"good\n"), entry("link.txt", b"/etc/passwd", zipfile.ZIP_STORED, 0o120777)])
    elif case == "truncated":
        write(path, [entry("table.txt", TEXT)])
        blob = open(path, "rb").read()
        open(path, "wb").write(blob[: len(blob) // 2])
    elif case == "not-a-zip":
        open(path, "wb").write(b"this is plain text, not an archive\n" * 10)
    elif case == "wrong-crc":
        write(path, [entry("table.txt", TEXT)])
        patch_sizes(path, crc=zlib.crc32(TEXT) ^ 0x5A5A5A5A)
    elif case == "corrupt-data":
        write(path, [entry("table.txt", TEXT)])
        blob = bytearray(open(path, "rb").read())
        start = 30 + len("table.txt")
        for i in range(start + 40, start + 80):
            blob[i] ^= 0xFF
        open(path, "wb").write(bytes(blob))
    elif case == "size-too-small":
        write(path, [entry("table.txt", TEXT)])
        patch_sizes(path, size=1000)
    elif case == "size-too-large":
        write(path, [entry("table.txt", TEXT)])
        patch_sizes(path, size=len(TEXT) + 5000)
    elif case == "zeros":
        write(path, [entry("zeros.bin", bytes(30 * 1024 * 1024))])
    elif case == "sparse-database":
        # Mostly empty pages, as a device's database file often is: shrinks a few hundred times.
        page = bytearray(1024 * 1024)
        data = bytearray()
        for i in range(20):
            page[:2048] = bytes((i * 7 + j * 13) % 251 for j in range(2048))
            data += page
        write(path, [entry("tarno.db", bytes(data))])
    elif case == "commented":
        with zipfile.ZipFile(path, "w") as archive:
            archive.comment = b"Pacchetto del giorno"
            archive.writestr(*entry("table.txt", TEXT))
    elif case == "two-tables":
        write(path, [entry("one.txt", TEXT), entry("two.txt", TEXT)])
    else:
        sys.exit("unknown case " + case)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
