#!/usr/bin/env python3
"""Draws the program's own images (window icon, About image, language flags) as PNG files.
Run from this folder; the PNGs are committed, so the build needs no Python."""
import math
import struct
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        out.write(chunk(b"IEND", b""))


def radar(size):
    """A round scope: dark disc, range rings, a sweep fading behind its line and two echoes."""
    centre = (size - 1) / 2.0
    radius = size * 0.47
    echoes = [(0.55, math.radians(40)), (0.8, math.radians(75))]

    def pixel(x, y):
        dx, dy = x - centre, centre - y
        r = math.hypot(dx, dy) / radius
        if r > 1.0:
            edge = max(0.0, 1.0 - (r - 1.0) * radius)
            return (20, 40, 70, int(255 * edge)) if edge > 0 else (0, 0, 0, 0)
        angle = math.atan2(dy, dx) % (2 * math.pi)
        sweep = math.radians(60)
        behind = (sweep - angle) % (2 * math.pi)
        glow = max(0.0, 1.0 - behind / math.radians(70))
        red, green, blue = 12, 28 + int(90 * glow), 40 + int(30 * glow)
        for ring in (0.33, 0.66, 0.97):
            if abs(r - ring) < 1.2 / radius:
                red, green, blue = 60, 200, 120
        for dist, ang in echoes:
            ex, ey = dist * math.cos(ang), dist * math.sin(ang)
            if math.hypot(dx / radius - ex, dy / radius - ey) < 0.07:
                red, green, blue = 230, 250, 140
        return (red, green, blue, 255)

    return pixel


def stripes(colours):
    def pixel(x, y):
        return colours[min(len(colours) - 1, y * len(colours) // 16)] + (255,)

    return pixel


def english(x, y):
    # A blue field with a white-bordered red cross.
    cx, cy = abs(x - 11.5), abs(y - 7.5)
    if cx < 1.6 or cy < 1.6:
        return (200, 16, 46, 255)
    if cx < 3.2 or cy < 3.2:
        return (255, 255, 255, 255)
    return (1, 33, 105, 255)


if __name__ == "__main__":
    write_png("img/icon.png", 64, 64, radar(64))
    write_png("img/icon_talvo.png", 128, 128, radar(128))
    write_png("languages/de.png", 24, 16, stripes([(0, 0, 0), (221, 0, 0), (255, 206, 0)]))
    write_png("languages/en.png", 24, 16, english)
