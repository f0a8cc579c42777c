"""Writes every frame of an SPR sprite as a PNG file, using only the
standard library (zlib and struct).

    python3 sprite_to_png.py SPRITE.spr FOLDER
    python3 sprite_to_png.py ARCHIVE ENTRY FOLDER    (the sprite read from an archive)
"""
import os
import struct
import sys
import zlib

import varnol


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, rgba):
    """A PNG image of 8-bit RGBA pixels, rows top down."""
    stride = width * 4
    rows = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def write_frames(sprite_bytes, folder):
    sprite = varnol.decode_sprite(sprite_bytes)
    os.makedirs(folder, exist_ok=True)
    written = []
    for number, frame in enumerate(sprite.frames):
        if frame.width == 0 or frame.height == 0:
            continue
        path = os.path.join(folder, "frame%03d.png" % number)
        with open(path, "wb") as out:
            out.write(png(frame.width, frame.height, frame.rgba))
        written.append(path)
    return written


def main(arguments):
    if len(arguments) == 3:
        with varnol.open(arguments[0]) as archives:
            data = archives.read(arguments[1])
        folder = arguments[2]
    else:
        with open(arguments[0], "rb") as source:
            data = source.read()
        folder = arguments[1]
    for path in write_frames(data, folder):
        print(path)


if __name__ == "__main__":
    main(sys.argv[1:])
