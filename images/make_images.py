#!/usr/bin/env python3
"""Draws the window's three compiled-in images and writes them beside this script, and the
program's icon from the same emblem into ../packaging/icons.

    leicalogo.bmp          57 x 51 Windows bitmap, 24 bits per pixel, uncompressed: the
                           program's emblem for the header strip, drawn on black
    btn_Aufklappen.tiff    16 x 16 TIFF, big-endian, LZW, RGB + unassociated alpha: arrow that
                           opens the image pane (points right)
    btn_Zuklappen.tiff     the same, pointing left: closes the image pane
    vexamo-16.png ... vexamo-256.png
                           the icon of the desktop's menu (hicolor theme) at the sizes a desktop
                           asks for: the emblem on a black rounded square, RGBA PNG
    vexamo.svg             the same drawing as shapes, for any other size (hicolor's scalable)
    vexamo.icns            the same for the macOS bundle, the 128 and 256 pixel PNGs

Standard library only; the output is the same on every run.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUPERSAMPLING = 4  # samples per pixel edge, for smooth edges


def coverage(inside, x, y):
    """Fraction of pixel (x, y) whose sample points satisfy inside(px, py)."""
    hits = 0
    for sy in range(SUPERSAMPLING):
        for sx in range(SUPERSAMPLING):
            px = x + (sx + 0.5) / SUPERSAMPLING
            py = y + (sy + 0.5) / SUPERSAMPLING
            hits += inside(px, py)
    return hits / SUPERSAMPLING ** 2


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return ((px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2) ** 0.5


def inside_triangle(px, py, corners):
    (ax, ay), (bx, by), (cx, cy) = corners
    d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by)
    d2 = (px - cx) * (by - cy) - (bx - cx) * (py - cy)
    d3 = (px - ax) * (cy - ay) - (cx - ax) * (py - ay)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


# --- The emblem: a silver ring around a "V" of two strokes, on black ------------------------

LOGO_WIDTH, LOGO_HEIGHT = 57, 51
RING = (205, 209, 209)
STROKE = (232, 96, 44)
# At the header's size, from the emblem's centre: the ring's radii, the "V"'s upper ends and
# tip, and half its strokes' width.
RING_INNER, RING_OUTER = 20.0, 23.5
V_TOP_X, V_TOP_Y, V_TIP_Y = 10, -11, 12
V_HALF_WIDTH = 2.4


def emblem_shapes(cx, cy, scale=1.0):
    """The ring and the "V" as point tests, centred on (cx, cy); scale 1 is the header's size."""

    def in_ring(px, py):
        r = ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5
        return RING_INNER * scale <= r <= RING_OUTER * scale

    def in_v(px, py):
        tip = (cx, cy + V_TIP_Y * scale)
        return any(distance_to_segment(px, py, cx + side * V_TOP_X * scale, cy + V_TOP_Y * scale, *tip)
                   <= V_HALF_WIDTH * scale for side in (-1, 1))

    return in_ring, in_v


def emblem_colour(ring, v):
    """The colour on black where ring and "V" cover these fractions of a pixel."""
    return tuple(round(ring * r + v * s) for r, s in zip(RING, STROKE))


def emblem_pixel(x, y):
    in_ring, in_v = emblem_shapes(LOGO_WIDTH / 2, LOGO_HEIGHT / 2)
    return emblem_colour(coverage(in_ring, x, y), coverage(in_v, x, y))


def bmp_24bit(width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):  # a bitmap stores its rows bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header_size = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(pixels), 0, 0, header_size)
    # BITMAPINFOHEADER: 1 plane, 24 bits, BI_RGB (no compression), 2835 px/m = 72 dpi
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels),
                              2835, 2835, 0, 0)
    return file_header + info_header + pixels


# --- The program's icon: the emblem on a black rounded square ---------------------------------

APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
APP_ICON_FOLDER = os.path.join("..", "packaging", "icons")
# The ring's outer edge at 42 % of the size from the centre leaves a black margin.
APP_ICON_EMBLEM = 0.42 / RING_OUTER
APP_ICON_CORNER = 0.18


def app_icon_pixel(size):
    in_ring, in_v = emblem_shapes(size / 2, size / 2, size * APP_ICON_EMBLEM)
    corner = size * APP_ICON_CORNER

    def in_tile(px, py):
        # within the corner radius of the square that the corners' centres span
        dx = max(corner - px, 0.0, px - (size - corner))
        dy = max(corner - py, 0.0, py - (size - corner))
        return dx * dx + dy * dy <= corner * corner

    def pixel(x, y):
        alpha = round(coverage(in_tile, x, y) * 255)
        return emblem_colour(coverage(in_ring, x, y), coverage(in_v, x, y)) + (alpha,)

    return pixel


def png_rgba(width, height, pixel):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    # every row starts with its filter type, 0: none
    rows = b"".join(b"\0" + bytes(v for x in range(width) for v in pixel(x, y)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8 bits per sample, RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def app_icon_svg(size):
    """The icon's shapes as emblem_shapes() and app_icon_pixel() test them, on a size x size
    canvas: the ring as a stroked circle, the "V" as two strokes with round ends."""
    scale = size * APP_ICON_EMBLEM
    c = size / 2

    def n(value):
        return f"{value:.2f}".rstrip("0").rstrip(".")

    def colour(rgb):
        return "#%02x%02x%02x" % rgb

    top_y = n(c + V_TOP_Y * scale)
    v = (f"M{n(c - V_TOP_X * scale)} {top_y}L{n(c)} {n(c + V_TIP_Y * scale)}"
         f"L{n(c + V_TOP_X * scale)} {top_y}")
    return "\n".join((
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">',
        f'  <rect width="{size}" height="{size}" rx="{n(size * APP_ICON_CORNER)}"/>',
        f'  <circle cx="{n(c)}" cy="{n(c)}" r="{n((RING_INNER + RING_OUTER) / 2 * scale)}" fill="none"'
        f' stroke="{colour(RING)}" stroke-width="{n((RING_OUTER - RING_INNER) * scale)}"/>',
        f'  <path d="{v}" fill="none" stroke="{colour(STROKE)}" stroke-width="{n(2 * V_HALF_WIDTH * scale)}"'
        f' stroke-linecap="round" stroke-linejoin="round"/>',
        "</svg>",
        "")).encode()


def icns(pngs):
    """A macOS icon file of (type, PNG) pairs: type ic07 holds 128 pixels, ic08 256."""
    body = b"".join(kind + struct.pack(">I", 8 + len(png)) + png for kind, png in pngs)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


# --- The two arrows: a dark triangle on a transparent ground ----------------------------------

ICON_SIZE = 16
ARROW = (70, 70, 70)


def arrow_pixel(x, y, pointing_right):
    corners = ((5, 3), (5, 13), (12, 8)) if pointing_right else ((11, 3), (11, 13), (4, 8))
    alpha = coverage(lambda px, py: inside_triangle(px, py, corners), x, y)
    return ARROW + (round(alpha * 255),)


CLEAR_CODE, END_CODE, FIRST_CODE = 256, 257, 258
LARGEST_CODE = 4094


def lzw_tiff(data):
    """TIFF LZW: 9- to 12-bit codes, most significant bit first, width grown one code early."""
    out = bytearray()
    bits = 0
    bit_count = 0

    def put(code, width):
        nonlocal bits, bit_count
        bits = (bits << width) | code
        bit_count += width
        while bit_count >= 8:
            bit_count -= 8
            out.append((bits >> bit_count) & 0xFF)

    def fresh_table():
        return {bytes((i,)): i for i in range(256)}

    table, next_code, width = fresh_table(), FIRST_CODE, 9
    put(CLEAR_CODE, width)

    def grow():
        nonlocal table, next_code, width
        next_code += 1
        if next_code == LARGEST_CODE:
            put(CLEAR_CODE, width)
            table, next_code, width = fresh_table(), FIRST_CODE, 9
        elif next_code > (1 << width) - 1:
            width += 1

    word = b""
    for value in data:
        candidate = word + bytes((value,))
        if candidate in table:
            word = candidate
            continue
        put(table[word], width)
        table[candidate] = next_code
        grow()
        word = bytes((value,))
    if word:
        put(table[word], width)
        grow()  # the decoder adds an entry here too, so the end code may be one bit wider
    put(END_CODE, width)
    if bit_count:
        out.append((bits << (8 - bit_count)) & 0xFF)
    return bytes(out)


def tiff_rgba_lzw(width, height, pixel):
    raw = bytes(v for y in range(height) for x in range(width) for v in pixel(x, y))
    strip = lzw_tiff(raw)

    SHORT, LONG = 3, 4
    bits_per_sample_pos = 8
    strip_pos = bits_per_sample_pos + 8
    ifd_pos = strip_pos + len(strip) + (len(strip) & 1)
    entries = [
        (0x0100, SHORT, 1, width),              # ImageWidth
        (0x0101, SHORT, 1, height),             # ImageLength
        (0x0102, SHORT, 4, bits_per_sample_pos),  # BitsPerSample 8, 8, 8, 8
        (0x0103, SHORT, 1, 5),                  # Compression: LZW
        (0x0106, SHORT, 1, 2),                  # PhotometricInterpretation: RGB
        (0x0111, LONG, 1, strip_pos),           # StripOffsets
        (0x0115, SHORT, 1, 4),                  # SamplesPerPixel
        (0x0116, SHORT, 1, height),             # RowsPerStrip
        (0x0117, LONG, 1, len(strip)),          # StripByteCounts
        (0x011C, SHORT, 1, 1),                  # PlanarConfiguration: chunky
        (0x0152, SHORT, 1, 2),                  # ExtraSamples: unassociated alpha
    ]
    out = bytearray(b"MM" + struct.pack(">HI", 42, ifd_pos))
    out += struct.pack(">4H", 8, 8, 8, 8)
    out += strip + bytes(ifd_pos - strip_pos - len(strip))
    out += struct.pack(">H", len(entries))
    for tag, kind, count, value in entries:
        # a single SHORT sits in the first two bytes of the value field
        field = struct.pack(">HH", value, 0) if kind == SHORT and count == 1 else struct.pack(">I", value)
        out += struct.pack(">HHI", tag, kind, count) + field
    out += struct.pack(">I", 0)
    return bytes(out)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write("leicalogo.bmp", bmp_24bit(LOGO_WIDTH, LOGO_HEIGHT, emblem_pixel))
    write("btn_Aufklappen.tiff",
          tiff_rgba_lzw(ICON_SIZE, ICON_SIZE, lambda x, y: arrow_pixel(x, y, True)))
    write("btn_Zuklappen.tiff",
          tiff_rgba_lzw(ICON_SIZE, ICON_SIZE, lambda x, y: arrow_pixel(x, y, False)))
    app_icons = {size: png_rgba(size, size, app_icon_pixel(size)) for size in APP_ICON_SIZES}
    for size, png in app_icons.items():
        write(os.path.join(APP_ICON_FOLDER, f"vexamo-{size}.png"), png)
    write(os.path.join(APP_ICON_FOLDER, "vexamo.svg"), app_icon_svg(256))
    write(os.path.join(APP_ICON_FOLDER, "vexamo.icns"),
          icns([(b"ic07", app_icons[128]), (b"ic08", app_icons[256])]))
