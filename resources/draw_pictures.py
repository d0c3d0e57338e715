#!/usr/bin/env python3
"""Draws the updater's pictures and writes them beside this script.

splash.bmp         120 x 256, 24 bits: a laptop above a desktop computer, on white
glyph_install.bmp  16 x 16, 24 bits: a white tick on a green disc, white background
glyph_quit.bmp     16 x 16, 24 bits: a white cross on a red disc, white background
mainicon.ico       16 x 16 and 32 x 32, 32 bits with alpha: a computer with an
                   upward arrow

Shapes are drawn with 4 x 4 samples a pixel and averaged, which smooths their edges.
The output depends on nothing but this script, so running it again gives the same
bytes. Standard library only.
"""

import math
import os
import struct

SAMPLES = 4  # samples a pixel along each axis

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
# The glyphs' white strokes: the button draws every pure white pixel transparent.
GLYPH_WHITE = (252, 252, 252)


# ---------------------------------------------------------------------------------
# Shapes: a bounding box and a point test, in pixel units (y grows downwards).


class Shape:
    def __init__(self, box, contains):
        self.box = box  # x0, y0, x1, y1
        self.contains = contains

    def __sub__(self, other):
        return Shape(self.box, lambda x, y: self.contains(x, y) and not other.contains(x, y))

    def __and__(self, other):
        x0, y0, x1, y1 = self.box
        u0, v0, u1, v1 = other.box
        box = (max(x0, u0), max(y0, v0), min(x1, u1), min(y1, v1))
        return Shape(box, lambda x, y: self.contains(x, y) and other.contains(x, y))


def rect(x0, y0, x1, y1):
    return Shape((x0, y0, x1, y1), lambda x, y: True)


def rounded(x0, y0, x1, y1, r):
    def contains(x, y):
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r

    return Shape((x0, y0, x1, y1), contains)


def ellipse(cx, cy, rx, ry):
    def contains(x, y):
        u, v = (x - cx) / rx, (y - cy) / ry
        return u * u + v * v <= 1

    return Shape((cx - rx, cy - ry, cx + rx, cy + ry), contains)


def polygon(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    edges = list(zip(points, points[1:] + points[:1]))

    def contains(x, y):
        inside = False
        for (ax, ay), (bx, by) in edges:
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return inside

    return Shape((min(xs), min(ys), max(xs), max(ys)), contains)


def stroke(points, width):
    """A polyline of the given width with round joins and ends."""
    half = width / 2
    segments = list(zip(points, points[1:]))
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]

    def contains(x, y):
        for (ax, ay), (bx, by) in segments:
            dx, dy = bx - ax, by - ay
            t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
            t = min(1, max(0, t))
            ex, ey = ax + t * dx - x, ay + t * dy - y
            if ex * ex + ey * ey <= half * half:
                return True
        return False

    return Shape((min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half), contains)


def trapezoid(top, bottom, x0_top, x1_top, x0_bottom, x1_bottom):
    return polygon([(x0_top, top), (x1_top, top), (x1_bottom, bottom), (x0_bottom, bottom)])


# ---------------------------------------------------------------------------------
# Colours and fills.


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def vertical(y0, y1, top, bottom):
    """A fill that runs from one colour at y0 to another at y1."""
    return lambda x, y: mix(top, bottom, min(1, max(0, (y - y0) / (y1 - y0))))


def diagonal(x0, y0, x1, y1, start, end):
    """A fill along the direction from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length = dx * dx + dy * dy

    def fill(x, y):
        t = ((x - x0) * dx + (y - y0) * dy) / length
        return mix(start, end, min(1, max(0, t)))

    return fill


# ---------------------------------------------------------------------------------
# The canvas: premultiplied colour and coverage for every sample.


class Canvas:
    def __init__(self, width, height, background=None):
        self.width, self.height = width, height
        self.columns = width * SAMPLES
        count = width * height * SAMPLES * SAMPLES
        colour, alpha = (background, 1.0) if background else (BLACK, 0.0)
        self.channels = [[c * alpha] * count for c in colour] + [[alpha] * count]

    def paint(self, shape, fill, opacity=1.0):
        """Paints fill (a colour or a function of x, y) where shape covers a sample."""
        x0, y0, x1, y1 = shape.box
        i0 = max(0, math.floor(x0 * SAMPLES))
        i1 = min(self.columns, math.ceil(x1 * SAMPLES))
        j0 = max(0, math.floor(y0 * SAMPLES))
        j1 = min(self.height * SAMPLES, math.ceil(y1 * SAMPLES))
        r, g, b, a = self.channels
        keep = 1 - opacity
        for j in range(j0, j1):
            y = (j + 0.5) / SAMPLES
            row = j * self.columns
            for i in range(i0, i1):
                x = (i + 0.5) / SAMPLES
                if not shape.contains(x, y):
                    continue
                colour = fill(x, y) if callable(fill) else fill
                k = row + i
                r[k] = colour[0] * opacity + r[k] * keep
                g[k] = colour[1] * opacity + g[k] * keep
                b[k] = colour[2] * opacity + b[k] * keep
                a[k] = opacity + a[k] * keep

    def outlined(self, shape, inner, fill, outline):
        """Paints shape in the outline colour and its inner shape in fill."""
        self.paint(shape, outline)
        self.paint(inner, fill)

    def pixels(self):
        """Rows from the top of (r, g, b, a) in 0..255; colour is not premultiplied."""
        area = SAMPLES * SAMPLES
        rows = []
        for y in range(self.height):
            row = []
            for x in range(self.width):
                sums = [0.0, 0.0, 0.0, 0.0]
                for j in range(y * SAMPLES, (y + 1) * SAMPLES):
                    base = j * self.columns + x * SAMPLES
                    for c in range(4):
                        sums[c] += sum(self.channels[c][base : base + SAMPLES])
                alpha = sums[3] / area
                colour = [s / sums[3] if sums[3] else 0 for s in sums[:3]]
                row.append(tuple(round(min(255, max(0, v))) for v in colour + [alpha * 255]))
            rows.append(row)
        return rows


# ---------------------------------------------------------------------------------
# File formats.


def bmp24(canvas):
    """A whole .bmp file: BITMAPFILEHEADER, BITMAPINFOHEADER, bottom-up BGR rows."""
    rows = canvas.pixels()
    stride = (canvas.width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b, _ in row:
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    info = struct.pack(
        "<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, len(data), 3780, 3780, 0, 0
    )
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return header + info + bytes(data)


def icon_image(canvas):
    """One icon image: a BITMAPINFOHEADER of double height, BGRA rows, the AND mask."""
    rows = canvas.pixels()
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((canvas.width + 31) // 32) * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack(
        "<IiiHHIIiiII", 40, canvas.width, canvas.height * 2, 1, 32, 0, 0, 0, 0, 0, 0
    )
    return info + bytes(colour) + bytes(mask)


def ico(canvases):
    images = [icon_image(c) for c in canvases]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for canvas, image in zip(canvases, images):
        entries += struct.pack(
            "<BBBBHHII", canvas.width, canvas.height, 0, 0, 1, 32, len(image), offset
        )
        offset += len(image)
    return directory + entries + b"".join(images)


# ---------------------------------------------------------------------------------
# The splash picture.

OUTLINE = (52, 54, 60)
SCREEN_TOP = (58, 126, 226)
SCREEN_BOTTOM = (14, 52, 150)
LAPTOP_LID = (78, 84, 96)
LAPTOP_DECK = (198, 202, 210)
LAPTOP_KEY = (58, 62, 72)
BEIGE = (232, 228, 214)
BEIGE_SHADE = (196, 190, 172)
BEIGE_DARK = (150, 144, 128)
KEY_FACE = (248, 246, 238)


def screen(canvas, x0, y0, x1, y1):
    """A blue desktop with a window on it, and a faint gloss across the glass."""
    canvas.paint(rect(x0, y0, x1, y1), vertical(y0, y1, SCREEN_TOP, SCREEN_BOTTOM))
    w, h = x1 - x0, y1 - y0
    # Desktop icons down the left edge.
    for n in range(3):
        top = y0 + 3 + n * 7
        canvas.paint(rect(x0 + 3, top, x0 + 7, top + 4), (236, 214, 120))
    # A window with a title bar and a few lines of text.
    wx0, wy0, wx1, wy1 = x0 + w * 0.30, y0 + h * 0.20, x1 - w * 0.12, y1 - h * 0.22
    canvas.paint(rect(wx0 + 1, wy0 + 1, wx1 + 1, wy1 + 1), BLACK, 0.25)
    canvas.paint(rect(wx0, wy0, wx1, wy1), (244, 244, 240))
    title = vertical(wy0, wy0 + 3.5, (20, 60, 170), (70, 130, 230))
    canvas.paint(rect(wx0, wy0, wx1, wy0 + 3.5), title)
    line_y = wy0 + 6
    widths = (0.8, 0.6, 0.72, 0.5, 0.66, 0.4)
    for width in widths:
        if line_y + 1.2 > wy1 - 2:
            break
        line_x1 = wx0 + 2 + (wx1 - wx0 - 4) * width
        canvas.paint(rect(wx0 + 2, line_y, line_x1, line_y + 1.2), (150, 154, 166))
        line_y += 3
    # Task bar.
    canvas.paint(rect(x0, y1 - 3.5, x1, y1), (190, 196, 210))
    canvas.paint(rect(x0 + 1, y1 - 2.8, x0 + 7, y1 - 0.7), (60, 160, 70))
    # Gloss: a pale band from the top left.
    gloss = polygon([(x0, y0), (x0 + w * 0.55, y0), (x0, y0 + h * 0.75)])
    canvas.paint(gloss & rect(x0, y0, x1, y1), WHITE, 0.10)


def key_rows(canvas, outline, rows, keys, gap, colour):
    """Rows of keys inside a trapezoid (top, bottom, left and right at the top, left
    and right at the bottom), seen from above at an angle; the last row has a space bar."""
    top, bottom, left_top, right_top, left_bottom, right_bottom = outline

    def edge(y, left):
        t = (y - top) / (bottom - top)
        return mix((left_top, right_top), (left_bottom, right_bottom), t)[0 if left else 1]

    pitch = (bottom - top) / rows
    for n in range(rows):
        ya, yb = top + n * pitch + gap / 2, top + (n + 1) * pitch - gap / 2
        la, ra, lb, rb = edge(ya, True), edge(ya, False), edge(yb, True), edge(yb, False)
        last = n == rows - 1
        splits = [0, 0.25, 0.75, 1] if last else [k / keys for k in range(keys + 1)]
        for k in range(len(splits) - 1):
            s, e = splits[k], splits[k + 1]
            xa0, xa1 = la + (ra - la) * s + gap / 2, la + (ra - la) * e - gap / 2
            xb0, xb1 = lb + (rb - lb) * s + gap / 2, lb + (rb - lb) * e - gap / 2
            canvas.paint(polygon([(xa0, ya), (xa1, ya), (xb1, yb), (xb0, yb)]), colour)


def laptop(canvas):
    canvas.paint(ellipse(60, 97.5, 53, 4.5), BLACK, 0.10)
    # Lid with its screen.
    lid = rounded(23, 8, 97, 66, 3.5)
    lid_face = vertical(9, 66, (104, 110, 124), LAPTOP_LID)
    canvas.outlined(lid, rounded(24, 9, 96, 66, 2.8), lid_face, OUTLINE)
    canvas.paint(rect(28.5, 13.5, 91.5, 61.5), (30, 32, 38))
    screen(canvas, 29, 14, 91, 61)
    canvas.paint(ellipse(60, 11.3, 0.9, 0.9), (30, 32, 38))  # camera
    # Deck: the keyboard half, seen from above at an angle.
    deck = trapezoid(65, 91, 23, 97, 10, 110)
    canvas.outlined(
        deck,
        trapezoid(66, 90, 24, 96, 11.4, 108.6),
        vertical(66, 90, (220, 224, 230), LAPTOP_DECK),
        OUTLINE,
    )
    canvas.paint(rect(33, 65.2, 87, 67.2), (70, 74, 84))  # hinge
    canvas.paint(trapezoid(68.5, 80.5, 29, 91, 22.5, 97.5), (168, 172, 180))
    key_rows(canvas, (69, 80, 29.5, 90.5, 23, 97), 4, 13, 0.55, LAPTOP_KEY)
    pad = trapezoid(82, 88.5, 51, 69, 49.6, 70.4)
    pad_face = trapezoid(82.5, 88, 51.5, 68.5, 50.2, 69.8)
    canvas.outlined(pad, pad_face, (184, 188, 196), (130, 134, 142))
    # Front edge, darker, with a status light.
    canvas.outlined(
        polygon([(10, 90.5), (110, 90.5), (108.5, 94), (11.5, 94)]),
        polygon([(11.2, 91), (108.8, 91), (107.8, 93.2), (12.2, 93.2)]),
        vertical(91, 93.2, (160, 164, 172), (120, 124, 134)),
        OUTLINE,
    )
    canvas.paint(ellipse(100, 92, 0.8, 0.6), (80, 220, 90))


def desktop(canvas):
    canvas.paint(ellipse(60, 229, 58, 4), BLACK, 0.10)
    canvas.paint(ellipse(60, 251.5, 57, 3.5), BLACK, 0.10)
    # Monitor.
    body = rounded(17, 110, 103, 184, 4)
    body_face = vertical(111, 183, (244, 242, 232), BEIGE_SHADE)
    canvas.outlined(body, rounded(18, 111, 102, 183, 3.3), body_face, BEIGE_DARK)
    canvas.paint(rect(19, 111.6, 101, 112.6), WHITE, 0.6)  # light on the top edge
    canvas.paint(rect(24, 116, 96, 172), (120, 116, 104))  # recess round the glass
    canvas.paint(rect(25, 117, 96, 172), (208, 204, 190))
    canvas.paint(rect(26, 118, 94, 170), (28, 30, 36))
    screen(canvas, 27, 119, 93, 169)
    canvas.paint(ellipse(89, 177.5, 1.3, 1.3), (70, 200, 80))  # power light
    for n in range(3):
        canvas.paint(rounded(70 + n * 5, 176.5, 73 + n * 5, 178.5, 0.8), BEIGE_DARK)
    # Foot.
    canvas.outlined(
        trapezoid(183.5, 192, 48, 72, 42, 78),
        trapezoid(184, 191.3, 48.8, 71.2, 43, 77),
        vertical(184, 191, BEIGE_SHADE, (176, 170, 152)),
        BEIGE_DARK,
    )
    # System box: its top face and its front.
    canvas.outlined(
        trapezoid(190, 196, 14, 106, 8, 112),
        trapezoid(190.8, 196, 14.8, 105.2, 9.2, 110.8),
        vertical(191, 196, (250, 248, 240), (226, 222, 206)),
        BEIGE_DARK,
    )
    front = vertical(196, 226, BEIGE, BEIGE_SHADE)
    canvas.outlined(rect(8, 195.5, 112, 227), rect(9, 196.5, 111, 226), front, BEIGE_DARK)
    # Drive bays: an optical drive and a floppy drive.
    for top in (200, 210):
        bay = rect(14.6, top + 0.6, 51.4, top + 7.4)
        canvas.outlined(rect(14, top, 52, top + 8), bay, (222, 218, 202), BEIGE_DARK)
    canvas.paint(rect(17, 203.4, 49, 204.6), (90, 86, 76))  # disc tray
    canvas.paint(rounded(44, 205.8, 49, 207.2, 0.6), BEIGE_DARK)
    canvas.paint(rect(22, 213.4, 44, 214.6), (60, 58, 52))  # floppy slot
    canvas.paint(rect(45, 215.8, 49, 217), BEIGE_DARK)
    canvas.paint(ellipse(18, 216.4, 0.8, 0.8), (240, 170, 40))
    # Vents and the power switch.
    for n in range(9):
        x = 60 + n * 3
        canvas.paint(rect(x, 201, x + 1.2, 221), (170, 164, 146))
    switch = diagonal(98, 204, 104, 210, (250, 248, 240), BEIGE_SHADE)
    canvas.outlined(ellipse(101, 207, 4, 4), ellipse(101, 207, 3.2, 3.2), switch, BEIGE_DARK)
    canvas.paint(ellipse(101, 215, 1.1, 1.1), (70, 200, 80))
    canvas.paint(rect(8.5, 225.8, 111.5, 227), (120, 114, 98))
    # Keyboard: a cable, the case, and its keys.
    canvas.paint(stroke([(60, 227), (60, 230.5)], 1.2), (90, 86, 76))
    canvas.outlined(
        trapezoid(230, 249, 15, 105, 5, 115),
        trapezoid(230.8, 248.2, 15.8, 104.2, 6.1, 113.9),
        vertical(231, 248, (246, 244, 234), (214, 208, 190)),
        BEIGE_DARK,
    )
    canvas.paint(trapezoid(232.5, 246.5, 19, 101, 11, 109), (152, 146, 130))
    key_rows(canvas, (232.8, 246.3, 19.3, 100.7, 11.3, 108.7), 5, 15, 0.5, KEY_FACE)
    canvas.outlined(
        polygon([(5, 248.5), (115, 248.5), (114, 252), (6, 252)]),
        polygon([(6, 249), (114, 249), (113.2, 251.2), (6.8, 251.2)]),
        vertical(249, 251.2, (208, 202, 184), (176, 170, 152)),
        BEIGE_DARK,
    )


def splash():
    canvas = Canvas(120, 256, WHITE)
    laptop(canvas)
    desktop(canvas)
    return canvas


# ---------------------------------------------------------------------------------
# The glyphs: a white mark on a shaded disc. The disc's rim blends into a light grey
# rather than white, so that no pale fringe shows on the button face.

RIM_BLEND = (214, 214, 210)


def glyph(light, dark, rim, mark):
    canvas = Canvas(16, 16, RIM_BLEND)
    disc = ellipse(8, 8, 7.4, 7.4)
    canvas.paint(disc, rim)
    canvas.paint(ellipse(8, 8, 6.5, 6.5), diagonal(3, 3, 13, 13, light, dark))
    canvas.paint(ellipse(7, 5.5, 4.5, 3), WHITE, 0.18)
    canvas.paint(mark, GLYPH_WHITE)
    return opaque_outside(canvas, disc)


def opaque_outside(canvas, disc):
    """Pixels that the disc does not touch stay exactly white (the transparent colour)."""
    rows = canvas.pixels()
    for y, row in enumerate(rows):
        for x in range(len(row)):
            corners = [(x + u, y + v) for u in (0, 1) for v in (0, 1)]
            corners.append((x + 0.5, y + 0.5))
            touched = any(disc.contains(cx, cy) for cx, cy in corners)
            if not touched:
                row[x] = WHITE + (255,)
    return Frozen(rows)


class Frozen:
    """Finished pixels with the interface of a canvas."""

    def __init__(self, rows):
        self.rows = rows
        self.height, self.width = len(rows), len(rows[0])

    def pixels(self):
        return self.rows


def glyph_install():
    tick = stroke([(4.4, 8.3), (6.9, 10.9), (11.6, 5.2)], 2.3)
    return glyph((110, 214, 110), (20, 128, 40), (14, 96, 30), tick)


def glyph_quit():
    cross_a = stroke([(5.3, 5.3), (10.7, 10.7)], 2.2)
    cross_b = stroke([(10.7, 5.3), (5.3, 10.7)], 2.2)
    cross = Shape(cross_a.box, lambda x, y: cross_a.contains(x, y) or cross_b.contains(x, y))
    return glyph((246, 110, 96), (178, 24, 20), (130, 16, 12), cross)


# ---------------------------------------------------------------------------------
# The main icon: a computer with a green upward arrow. Each size has its own layout,
# with edges on whole pixels, so that the small one stays crisp.

ICON_OUTLINE = (96, 92, 80)


def computer(canvas, x0, y0, x1, y1, base_bottom, line):
    """A monitor from (x0, y0) to (x1, y1) on a foot that reaches base_bottom."""
    canvas.outlined(
        rounded(x0, y0, x1, y1, 2 * line),
        rounded(x0 + line, y0 + line, x1 - line, y1 - line, line),
        vertical(y0, y1, (250, 248, 240), (200, 194, 176)),
        ICON_OUTLINE,
    )
    sx0, sy0, sx1, sy1 = x0 + 2 * line, y0 + 2 * line, x1 - 2 * line, y1 - 3 * line
    canvas.paint(rect(sx0, sy0, sx1, sy1), (40, 44, 56))
    glass = vertical(sy0, sy1, SCREEN_TOP, SCREEN_BOTTOM)
    canvas.paint(rect(sx0 + line, sy0 + line, sx1 - line, sy1 - line), glass)
    gloss = polygon([(sx0, sy0), ((sx0 + sx1) / 2, sy0), (sx0, sy1)])
    canvas.paint(gloss & rect(sx0, sy0, sx1, sy1), WHITE, 0.15)
    mid, foot = (x0 + x1) // 2, (base_bottom - y1) // 2
    canvas.paint(rect(mid - 2 * line, y1, mid + 2 * line, y1 + foot), ICON_OUTLINE)
    canvas.outlined(
        rect(mid - 6 * line, y1 + foot, mid + 6 * line, base_bottom),
        rect(mid - 5 * line, y1 + foot + line, mid + 5 * line, base_bottom - line),
        (226, 222, 206),
        ICON_OUTLINE,
    )


def arrow_disc(canvas, cx, cy, r, rim):
    """A green disc with a white upward arrow, set off by a white ring."""
    canvas.paint(ellipse(cx, cy, r + rim, r + rim), WHITE)
    canvas.paint(ellipse(cx, cy, r, r), (14, 96, 30))
    inner = r - rim
    shade = diagonal(cx - r, cy - r, cx + r, cy + r, (110, 214, 110), (20, 128, 40))
    canvas.paint(ellipse(cx, cy, inner, inner), shade)
    head, neck, shaft = 0.62 * r, cy - 0.02 * r, 0.26 * r
    arrow = polygon(
        [
            (cx, cy - 0.76 * r),
            (cx + head, neck),
            (cx + shaft, neck),
            (cx + shaft, cy + 0.68 * r),
            (cx - shaft, cy + 0.68 * r),
            (cx - shaft, neck),
            (cx - head, neck),
        ]
    )
    canvas.paint(arrow, GLYPH_WHITE)


def main_icon(size):
    canvas = Canvas(size, size)
    if size == 32:
        computer(canvas, 1, 3, 27, 22, 29, 1)
        arrow_disc(canvas, 23.5, 22.5, 7.6, 0.8)
    else:
        computer(canvas, 0, 0, 15, 11, 15, 1)
        arrow_disc(canvas, 11.5, 11.5, 4.5, 0.6)
    return canvas


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outputs = {
        "splash.bmp": lambda: bmp24(splash()),
        "glyph_install.bmp": lambda: bmp24(glyph_install()),
        "glyph_quit.bmp": lambda: bmp24(glyph_quit()),
        "mainicon.ico": lambda: ico([main_icon(16), main_icon(32)]),
    }
    for name, make in outputs.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
