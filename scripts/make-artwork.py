#!/usr/bin/env python3
"""Draws Tapbell's own artwork and writes it as uncompressed BMP files.

Run it as

    python3 scripts/make-artwork.py

It writes resources/icon.bmp, resources/activity1.bmp .. activity8.bmp
(32 x 32, 16 colours) and resources/photo.bmp (141 x 198, 256 colours).
Only the standard library is used and every random choice comes from one fixed
starting value, so each run produces the same bytes.
"""

import math
import os
import random
import struct

# The classic 16-colour VGA palette, in its usual order.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
(BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER,
 GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE) = range(16)

# The small pictures sit on grey push buttons, so they share that face colour.
BUTTON_FACE = SILVER


# --- Shapes -----------------------------------------------------------------
# A shape is a predicate on a point; the canvas asks it about pixel centres,
# so pixel (x, y) is the unit square from (x, y) to (x + 1, y + 1).

def rect(x0, y0, x1, y1):
    """The pixels x0..x1-1 by y0..y1-1."""
    return lambda x, y: x0 < x < x1 and y0 < y < y1


def ellipse(cx, cy, rx, ry=None):
    ry = rx if ry is None else ry
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def polygon(*points):
    """Even-odd fill: a point is inside when a scanline to its left crosses an
    odd number of edges."""
    edges = list(zip(points, points[1:] + points[:1]))

    def inside(x, y):
        crossings = 0
        for (x0, y0), (x1, y1) in edges:
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                crossings += 1
        return crossings % 2 == 1
    return inside


def line(x0, y0, x1, y1, width=1.0):
    """A stroke with round ends: every point within width/2 of the segment."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1.0
    r2 = (width / 2.0) ** 2

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        ex, ey = x - (x0 + t * dx), y - (y0 + t * dy)
        return ex * ex + ey * ey <= r2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


class Canvas:
    def __init__(self, width, height, background):
        self.width, self.height = width, height
        self.pixels = [[background] * width for _ in range(height)]

    def draw(self, shape, fill, outline=None):
        """Paints the pixels whose centres lie in shape. fill is a colour or a
        function of (x, y) giving one. With an outline colour, the shape's own
        border pixels (those with a 4-neighbour outside it) take that colour."""
        inside = [[shape(x + 0.5, y + 0.5) for x in range(self.width)]
                  for y in range(self.height)]

        def is_in(x, y):
            return 0 <= x < self.width and 0 <= y < self.height and inside[y][x]

        for y in range(self.height):
            for x in range(self.width):
                if not inside[y][x]:
                    continue
                if outline is not None and not (is_in(x - 1, y) and is_in(x + 1, y)
                                                and is_in(x, y - 1) and is_in(x, y + 1)):
                    self.pixels[y][x] = outline
                else:
                    self.pixels[y][x] = fill(x, y) if callable(fill) else fill


# --- BMP output ---------------------------------------------------------------

def write_bmp(path, pixels, palette, bits):
    """Writes palette indices as an uncompressed bottom-up BMP with a
    BITMAPINFOHEADER; bits is 4 or 8."""
    height, width = len(pixels), len(pixels[0])
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for row in reversed(pixels):
        if bits == 4:
            padded = row + [0] * (width % 2)
            data = bytes(padded[i] << 4 | padded[i + 1] for i in range(0, width, 2))
        else:
            data = bytes(row)
        rows.append(data + bytes(stride - len(data)))
    image = b"".join(rows)
    table = b"".join(struct.pack("<4B", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0,
                              len(image), 2835, 2835, len(palette), 0)
    with open(path, "wb") as f:
        f.write(file_header + info_header + table + image)


# --- The program icon ---------------------------------------------------------

def icon():
    """A red twin-bell alarm clock."""
    c = Canvas(32, 32, BUTTON_FACE)
    c.draw(line(9, 26, 5, 31, 2.5), BLACK)                       # legs
    c.draw(line(23, 26, 27, 31, 2.5), BLACK)
    c.draw(line(16, 4, 16, 8, 2), BLACK)                         # hammer
    c.draw(ellipse(16, 3, 2), GREY, BLACK)
    for cx in (7, 25):                                           # bells
        c.draw(minus(ellipse(cx, 7.5, 6, 6), rect(0, 9, 32, 32)), YELLOW, BLACK)
        c.draw(rect(cx - 6.5, 8, cx + 6.5, 10), OLIVE, BLACK)
    c.draw(ellipse(16, 18.5, 12.5), RED, BLACK)                  # body
    c.draw(ellipse(16, 18.5, 9.5), WHITE, MAROON)                # face
    for hour in range(12):                                       # ticks
        a = math.radians(hour * 30)
        quarter = hour % 3 == 0
        inner = 5.5 if quarter else 6.5
        c.draw(line(16 + inner * math.sin(a), 18.5 - inner * math.cos(a),
                    16 + 8 * math.sin(a), 18.5 - 8 * math.cos(a), 1.1),
               BLACK if quarter else GREY)
    c.draw(line(16, 18.5, 16, 12, 1.6), BLACK)                   # hands
    c.draw(line(16, 18.5, 21.5, 21, 1.6), BLACK)
    c.draw(ellipse(16, 18.5, 1.3), RED)
    return c


# --- Activity pictures --------------------------------------------------------

def tv_programme():
    """A wooden television set with a rabbit-ear antenna."""
    c = Canvas(32, 32, BUTTON_FACE)
    c.draw(line(16, 10, 8, 2, 1.5), BLACK)
    c.draw(line(16, 10, 25, 2, 1.5), BLACK)
    c.draw(ellipse(16, 10, 3.5, 2.5), GREY, BLACK)
    c.draw(rect(5, 26, 9, 31), BLACK)                            # feet
    c.draw(rect(23, 26, 27, 31), BLACK)
    c.draw(rect(1, 10, 31, 28), MAROON, BLACK)                   # cabinet
    c.draw(rect(3, 12, 23, 26), BLACK)
    c.draw(both(rect(3, 12, 23, 26), ellipse(13, 19, 11, 8.5)), TEAL)
    c.draw(both(rect(3, 12, 23, 26), ellipse(11, 17, 7, 4.5)), AQUA)   # glare
    c.draw(ellipse(27, 15, 2.2), SILVER, BLACK)                  # knobs
    c.draw(ellipse(27, 21, 2.2), SILVER, BLACK)
    return c


def appointment():
    """A calendar page with one day ringed in red."""
    c = Canvas(32, 32, BUTTON_FACE)
    c.draw(rect(3, 4, 29, 31), WHITE, BLACK)
    c.draw(rect(3, 4, 29, 11), RED, BLACK)
    for x in (9, 23):                                            # binder rings
        c.draw(rect(x - 1, 1, x + 1, 8), GREY, BLACK)
    for row in range(4):
        for col in range(5):
            x, y = 5 + col * 5, 13 + row * 4
            c.draw(rect(x, y, x + 3, y + 2), NAVY if col < 4 else RED)
    c.draw(minus(ellipse(17.5, 18, 4.5, 3.5), ellipse(17.5, 18, 3.2, 2.2)), RED)
    return c


def phone_call():
    """A red desk telephone with its handset on the cradle."""
    c = Canvas(32, 32, BUTTON_FACE)
    c.draw(polygon((9, 13), (23, 13), (30, 29), (2, 29)), RED, BLACK)       # base
    c.draw(rect(11, 11, 13, 15), BLACK)                                      # cradle
    c.draw(rect(19, 11, 21, 15), BLACK)
    c.draw(union(ellipse(6, 9, 4.5, 3.5), ellipse(26, 9, 4.5, 3.5),        # handset
                 rect(5, 4, 27, 9), ellipse(16, 4.2, 11, 2.5)), MAROON, BLACK)
    c.draw(ellipse(16, 21.5, 6), WHITE, BLACK)                               # dial
    for angle in range(0, 300, 30):
        a = math.radians(angle - 60)
        c.draw(ellipse(16 + 4 * math.cos(a), 21.5 + 4 * math.sin(a), 0.8), BLACK)
    c.draw(ellipse(16, 21.5, 1.6), RED)
    return c


def meal():
    """A bowl of rice with chopsticks laid across it."""
    c = Canvas(32, 32, BUTTON_FACE)
    c.draw(line(12, 4, 27, 14, 1.8), OLIVE)                      # chopsticks, behind
    c.draw(ellipse(16, 16.5, 11, 6), WHITE, GREY)                 # rice
    c.draw(line(19, 3, 30, 16, 1.8), OLIVE)
    c.draw(rect(11, 25, 21, 30), NAVY, BLACK)                     # foot
    c.draw(both(ellipse(16, 16, 14, 12), rect(0, 17, 32, 32)), BLUE, BLACK)  # bowl
    c.draw(both(ellipse(16, 16, 13, 9.5), rect(0, 20, 32, 22)), WHITE)      # band
    for x in (9, 16, 23):
        c.draw(ellipse(x, 21, 1.3), RED)
    return c


def going_out():
    """A figure striding out of an open door."""
    c = Canvas(32, 32, BUTTON_FACE)
    c.draw(rect(1, 2, 13, 30), BLACK)                             # doorway
    c.draw(polygon((1, 2), (7, 5), (7, 27), (1, 30)), MAROON, BLACK)  # open door
    c.draw(ellipse(5.5, 16, 1), YELLOW)
    c.draw(rect(0, 29, 32, 32), GREY, BLACK)                      # pavement
    figure = GREEN
    c.draw(ellipse(21, 5, 3.2), figure)                           # head
    c.draw(line(20.5, 10.5, 19, 18, 5), figure)                   # body
    for limb in (((20, 11), (16, 15), (14, 19)),                  # arms
                 ((21, 11), (25, 15), (28, 14)),
                 ((19, 18), (24, 23), (26, 28.5)),                # legs
                 ((18, 18), (15, 24), (11, 28))):
        for (x0, y0), (x1, y1) in zip(limb, limb[1:]):
            c.draw(line(x0, y0, x1, y1, 3), figure)
    c.draw(rect(24, 27, 29, 29), figure)                          # front foot
    return c


def meeting():
    """Three people talking across a table."""
    c = Canvas(32, 32, BUTTON_FACE)
    for x, y, shirt in ((6, 10, BLUE), (26, 10, GREEN), (16, 6, RED)):
        c.draw(ellipse(x, y + 11, 6, 7.5), shirt, BLACK)
        c.draw(ellipse(x, y, 4), YELLOW, BLACK)
        c.draw(both(ellipse(x, y, 4), rect(0, 0, 32, y - 1)), BLACK)   # hair
    c.draw(rect(6, 24, 9, 31), BLACK)                             # table legs
    c.draw(rect(23, 24, 26, 31), BLACK)
    c.draw(ellipse(16, 23, 15.5, 5), OLIVE, BLACK)                # table top
    c.draw(rect(10, 21, 16, 25), WHITE, GREY)                     # papers
    c.draw(rect(18, 20, 23, 24), WHITE, GREY)
    return c


def secret():
    """A closed brass padlock."""
    c = Canvas(32, 32, BUTTON_FACE)
    c.draw(minus(union(ellipse(16, 11, 9), rect(7, 11, 25, 17)),
                 union(ellipse(16, 11, 5), rect(11, 11, 21, 17))), GREY, BLACK)
    c.draw(rect(4, 14, 28, 31), YELLOW, BLACK)
    c.draw(rect(5, 15, 7, 30), WHITE)                             # shine
    c.draw(rect(4, 27, 28, 31), OLIVE, BLACK)
    c.draw(ellipse(16, 20.5, 2.5), BLACK)                         # keyhole
    c.draw(polygon((15, 21), (17, 21), (18, 26), (14, 26)), BLACK)
    return c


def going_to_bed():
    """A bed under a crescent moon, with a sleepy 'Zz'."""
    c = Canvas(32, 32, BUTTON_FACE)
    c.draw(minus(ellipse(7, 7, 5.5), ellipse(9.5, 5, 4.8)), YELLOW, BLACK)  # moon
    for x, y, size in ((18, 3, 5), (26, 8, 4)):                      # Zz
        c.draw(union(line(x, y, x + size, y, 1.3),
                     line(x + size, y, x, y + size, 1.3),
                     line(x, y + size, x + size, y + size, 1.3)), NAVY)
    c.draw(rect(1, 13, 5, 31), MAROON, BLACK)                        # headboard
    c.draw(rect(27, 19, 31, 31), MAROON, BLACK)                      # footboard
    c.draw(rect(4, 21, 28, 27), WHITE, BLACK)                        # mattress
    c.draw(ellipse(9, 18.5, 4.5, 3), WHITE, BLACK)                   # pillow
    c.draw(union(polygon((12, 17), (28, 17), (28, 25), (12, 25)),    # quilt
                 ellipse(20, 17.5, 7.5, 3)), BLUE, BLACK)
    c.draw(line(13, 21, 27, 21, 1), NAVY)
    return c


ACTIVITIES = [tv_programme, appointment, phone_call, meal,
              going_out, meeting, secret, going_to_bed]


# --- The photograph -------------------------------------------------------------

def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def smoothstep(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def ridge(rng, width, peaks, jag):
    """A skyline: straight runs between the given (x, y) peaks and saddles,
    roughened by midpoint displacement so the crests look jagged."""
    size = 1
    while size < width:
        size *= 2
    rough = [0.0] * (size + 1)
    step, amplitude = size, jag
    while step > 1:
        half = step // 2
        for i in range(half, size, step):
            rough[i] = (rough[i - half] + rough[i + half]) / 2 + rng.uniform(-amplitude, amplitude)
        step, amplitude = half, amplitude * 0.6
    heights = []
    for x in range(width):
        for (xa, ya), (xb, yb) in zip(peaks, peaks[1:]):
            if xa <= x <= xb:
                heights.append(ya + (yb - ya) * (x - xa) / (xb - xa) + rough[x])
                break
    return heights


def noise_field(rng, width, height, cell_x, cell_y):
    """Smooth value noise in [-1, 1], stretched by the cell sizes."""
    gw, gh = int(width / cell_x) + 2, int(height / cell_y) + 2
    grid = [[rng.uniform(-1, 1) for _ in range(gw)] for _ in range(gh)]
    field = []
    for y in range(height):
        gy, fy = divmod(y / cell_y, 1)
        gy, fy = int(gy), smoothstep(fy)
        row = []
        for x in range(width):
            gx, fx = divmod(x / cell_x, 1)
            gx, fx = int(gx), smoothstep(fx)
            top = grid[gy][gx] + (grid[gy][gx + 1] - grid[gy][gx]) * fx
            bottom = grid[gy + 1][gx] + (grid[gy + 1][gx + 1] - grid[gy + 1][gx]) * fx
            row.append(top + (bottom - top) * fy)
        field.append(row)
    return field


def facing(heights, x, reach):
    """The skyline's slope around x: positive where it falls to the right,
    which with the sun on the left means a face turned into shade."""
    left = heights[max(0, x - reach)]
    right = heights[min(len(heights) - 1, x + reach)]
    return (right - left) / (2.0 * reach)


def arete_light(x, y, peaks, wobble):
    """Sunlight on a range lit from the left: each summit throws a crest line
    down the face, sunny to its left and in shade to its right. The crest
    that counts is the nearest one at this height."""
    crest = min((px + (y - py) * lean + wobble for px, py, lean in peaks),
                key=lambda cx: abs(cx - x))
    return smoothstep(0.5 + (crest - x) / 3.0)


def photo():
    """A high mountain village: snow peaks, bare slopes, terraced fields,
    flat-roofed stone houses and poplars."""
    width, height = 141, 198
    rng = random.Random(1987)
    haze = (182, 202, 222)

    summits = [(16, 46, -0.25), (60, 18, 0.35), (104, 33, -0.3), (140, 40, 0.2)]
    skyline = ridge(rng, width, [(0, 70), (16, 46), (33, 62), (60, 18), (82, 50),
                                 (104, 33), (121, 54), (140, 40)], jag=10)
    hill_tops = [(28, 86, 0.6), (98, 93, -0.5)]
    hills = ridge(rng, width, [(0, 98), (28, 86), (62, 108), (98, 93), (140, 82)], jag=5)
    valley = [128 + 5 * math.sin(x / 17.0 + 0.5) + 0.04 * x for x in range(width)]
    streaks = noise_field(rng, width, height, 2.5, 16)
    blotches = noise_field(rng, width, height, 9, 7)
    grain = noise_field(rng, width, height, 1.5, 1.5)
    wisps = noise_field(rng, width, height, 22, 3)

    c = Canvas(width, height, (0, 0, 0))

    def sky(x, y):
        wisp = smoothstep((wisps[y][x] - 0.35) * 2.5) * 0.6
        return mix(mix((44, 82, 156), haze, (y / 95.0) ** 1.4), (236, 240, 246), wisp)

    def mountain(x, y):
        streak, blotch = streaks[y][x], blotches[y][x]
        # Close under the crest the jagged skyline itself decides the light.
        crest_shade = facing(skyline, x, 2) * smoothstep(1 - (y - skyline[x]) / 12.0)
        light = smoothstep(arete_light(x, y, summits, 4 * streak) - 0.9 * crest_shade
                           + 0.2 * streak)
        # Snow lies above a ragged line, reaches further down the gullies and
        # clings to a few ledges lower on the faces.
        snow_line = 66 + 10 * blotch + 8 * streak + 16 * max(0.0, streak - 0.4)
        ledges = smoothstep((streak + 0.6 * blotch - 0.55) * 4) * smoothstep((95 - y) / 20.0)
        snow = max(smoothstep((snow_line - y) / 3.0), ledges)
        rock = mix((42, 44, 58), (162, 142, 118), light + 0.2 * grain[y][x])
        ice = mix((120, 142, 188), (250, 251, 253), light)
        colour = mix(rock, ice, snow)
        colour = mix(colour, (40, 40, 48), 0.25 * smoothstep((y - 75) / 30.0))
        return mix(colour, haze, 0.15)

    def slope(x, y):
        depth = y - hills[x]
        light = arete_light(x, y, hill_tops, 3 * streaks[y][x])
        light = smoothstep(0.25 + 0.5 * light - 0.8 * facing(hills, x, 6) + 0.25 * streaks[y][x])
        earth = mix((78, 64, 56), (156, 128, 96), light)
        earth = mix(earth, (92, 100, 58), 0.5 * smoothstep(blotches[y][x] + (depth - 20) / 25.0))
        return mix(earth, (48, 40, 36), 0.25 * smoothstep(-grain[y][x] * 2) + 0.1 * depth / 30.0)

    crops = [(96, 142, 54), (128, 162, 64), (190, 176, 96),
             (82, 126, 50), (156, 128, 86), (112, 150, 72)]
    field_cuts = [sorted(rng.randrange(width) for _ in range(3)) for _ in range(24)]

    def terrace(x, y):
        """Terraces whose spacing widens towards the viewer, each split into
        fields of different crops."""
        u = math.sqrt(max(0.0, y - valley[x] + 3 * math.sin(x / 11.0)))
        band, within = divmod(u * 2.2, 1)
        band = int(band)
        if within < 0.16 + 0.02 * band:
            return mix((108, 94, 78), (168, 150, 118), 0.5 + 0.5 * grain[y][x])
        field = sum(1 for cut in field_cuts[band] if x >= cut)
        crop = crops[(band * 3 + field * 5) % len(crops)]
        crop = mix(crop, (40, 56, 26), 0.2 + 0.15 * blotches[y][x] + 0.15 * grain[y][x])
        return mix(crop, haze, 0.15 * (1 - u / 9.0))

    c.draw(lambda x, y: True, sky)
    c.draw(lambda x, y: y >= skyline[int(x)], mountain)
    c.draw(lambda x, y: y >= hills[int(x)], slope)
    c.draw(lambda x, y: y >= valley[int(x)], terrace)

    def shade(amount):
        return lambda x, y: mix(c.pixels[y][x], (24, 22, 20), amount)

    walls = [(226, 218, 200), (184, 170, 150), (204, 184, 152)]
    houses = [(26, 118, 9, 6), (38, 121, 11, 7), (52, 116, 8, 6), (60, 125, 12, 8),
              (76, 120, 9, 6), (90, 127, 13, 8), (18, 130, 10, 7), (46, 134, 14, 9),
              (104, 131, 10, 7), (70, 140, 15, 10)]
    for n, (x, y, w, h) in enumerate(houses):
        wall = walls[n % len(walls)]
        side = max(2, w // 4)
        c.draw(rect(x + 1, y + h - 1, x + w + side + 2, y + h + 1.5), shade(0.45))  # shadow
        c.draw(rect(x - 0.5, y - 0.5, x + w, y + h),
               lambda px, py, wall=wall: mix(wall, (120, 110, 96), 0.25 + 0.25 * grain[py][px]))
        c.draw(rect(x + w - 0.5, y + 0.5, x + w + side, y + h),
               lambda px, py, wall=wall: mix(wall, (60, 52, 46), 0.45 + 0.1 * grain[py][px]))
        c.draw(rect(x - 1.5, y - 1.5, x + w + side, y + 0.5), (92, 70, 54))  # flat roof
        c.draw(rect(x + 1.5, y - 3.5, x + 4, y - 1), (124, 100, 72))         # firewood
        for wx in range(x + 2, x + w - 1, 3 + w // 5):
            c.draw(rect(wx - 0.5, y + 2, wx + 1, y + 3 + h // 3), (38, 30, 28))

    poplars = [(8, 152, 16), (13, 150, 19), (120, 141, 16), (127, 144, 19), (113, 145, 13),
               (30, 161, 18), (36, 165, 22), (41, 163, 17), (96, 172, 23), (104, 170, 26),
               (134, 176, 22)]
    for x, base, tall in poplars:
        golden = x % 3 == 0
        lit, dark = ((222, 180, 60), (118, 84, 28)) if golden else ((110, 152, 60), (34, 62, 28))
        half_width = max(2.0, tall / 7.0)
        crown = union(ellipse(x, base - tall * 0.4, half_width, tall * 0.4),
                      polygon((x - half_width * 0.8, base - tall * 0.6), (x, base - tall - 1),
                              (x + half_width * 0.8, base - tall * 0.6)))
        c.draw(rect(x - 0.5, base - 2, x + 1, base + 3), (56, 42, 32))
        c.draw(rect(x + 1, base + 1, x + 5, base + 2.5), shade(0.35))
        c.draw(crown, lambda px, py, x=x, lit=lit, dark=dark:
               mix(lit, dark, 0.45 + (px - x) / 3.5 + 0.35 * grain[py][px]))

    # Film grain, then reduce to 256 colours.
    pixels = [[tuple(v + rng.gauss(0, 3.5) for v in c.pixels[y][x]) for x in range(width)]
              for y in range(height)]
    return quantise(pixels)


def median_cut(colours, count):
    """A palette of count colours: repeatedly split the box with the widest
    channel range at its median, then average what each box holds."""
    def measured(box):
        ranges = [max(c[i] for c in box) - min(c[i] for c in box) for i in range(3)]
        channel = max(range(3), key=ranges.__getitem__)
        return ranges[channel], channel, box

    boxes = [measured(colours)]
    while len(boxes) < count:
        widest = max(range(len(boxes)), key=lambda i: boxes[i][0])
        _, channel, box = boxes.pop(widest)
        ordered = sorted(box, key=lambda c: c[channel])
        half = len(ordered) // 2
        boxes += [measured(ordered[:half]), measured(ordered[half:])]
    return [tuple(round(sum(c[i] for c in box) / len(box)) for i in range(3))
            for _, _, box in boxes]


def quantise(pixels):
    """Maps RGB pixels to a tailored 256-colour palette with Floyd-Steinberg
    dithering; returns (palette, rows of indices)."""
    height, width = len(pixels), len(pixels[0])
    def clamp(v):
        return max(0, min(255, round(v)))

    palette = median_cut([tuple(clamp(v) for v in p) for row in pixels for p in row], 256)
    nearest_cache = {}

    def nearest(colour):
        if colour not in nearest_cache:
            nearest_cache[colour] = min(range(len(palette)), key=lambda i: sum(
                (a - b) ** 2 for a, b in zip(colour, palette[i])))
        return nearest_cache[colour]

    work = [[list(p) for p in row] for row in pixels]
    indices = [[0] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            index = nearest(tuple(clamp(v) for v in work[y][x]))
            indices[y][x] = index
            error = [o - n for o, n in zip(work[y][x], palette[index])]
            for dx, dy, share in ((1, 0, 7), (-1, 1, 3), (0, 1, 5), (1, 1, 1)):
                if 0 <= x + dx < width and y + dy < height:
                    target = work[y + dy][x + dx]
                    for i in range(3):
                        target[i] += error[i] * share / 16.0
    return palette, indices


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "resources")
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "icon.bmp"), icon().pixels, VGA16, 4)
    for number, picture in enumerate(ACTIVITIES, start=1):
        write_bmp(os.path.join(out, "activity%d.bmp" % number), picture().pixels, VGA16, 4)
    palette, indices = photo()
    write_bmp(os.path.join(out, "photo.bmp"), indices, palette, 8)


if __name__ == "__main__":
    main()
