#!/usr/bin/python3
"""The desktop icons are the program picture, scaled without smoothing: every
size is checked pixel by pixel against resources/icon.bmp, and the SVG's
squares, painted onto a 32 x 32 grid, give the 32 pixel icon exactly.

Run: /usr/bin/python3 tests/install/test_icons.py resources/icon.bmp build/packaging/icons io.github.tapbell.Tapbell
"""

import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

PICTURE = ICONS = APP_ID = None
CLEAR = (0, 0, 0, 0)


def pixels(path, size):
    """The picture as rows of (r, g, b, a), read by ImageMagick."""
    data = subprocess.run(["convert", path, "-depth", "8", "rgba:-"],
                          capture_output=True, check=True, timeout=30).stdout
    if len(data) != size * size * 4:
        raise AssertionError(f"{path} is not {size} x {size}")
    flat = [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]
    return [flat[y * size:(y + 1) * size] for y in range(size)]


def centred(rows, size):
    margin = (size - len(rows)) // 2
    return [[rows[y - margin][x - margin] if 0 <= y - margin < len(rows) and 0 <= x - margin < len(rows) else CLEAR
             for x in range(size)] for y in range(size)]


class IconTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        picture = pixels(PICTURE, 32)
        background = picture[0][0]
        # The background reaches the border all round, and nothing inside the
        # clock has its colour, so every pixel of it turns transparent.
        cls.expected = [[CLEAR if p == background else p for p in row] for row in picture]

    def icon(self, size):
        folder = "scalable" if size is None else f"{size}x{size}"
        return os.path.join(ICONS, "hicolor", folder, "apps", APP_ID + (".svg" if size is None else ".png"))

    def test_each_size_is_the_picture_without_smoothing(self):
        big = self.expected
        half = [row[1::2] for row in big[1::2]]
        cases = {
            16: half,
            22: centred(half, 22),
            24: centred(half, 24),
            32: big,
            48: centred(big, 48),
            64: [[big[y // 2][x // 2] for x in range(64)] for y in range(64)],
            128: [[big[y // 4][x // 4] for x in range(128)] for y in range(128)],
            256: [[big[y // 8][x // 8] for x in range(256)] for y in range(256)],
        }
        for size, expected in cases.items():
            with self.subTest(size=size):
                self.assertEqual(pixels(self.icon(size), size), expected)

    def test_the_clock_is_drawn_on_a_transparent_ground(self):
        icon = pixels(self.icon(32), 32)
        self.assertEqual(icon[0][0], CLEAR)
        self.assertEqual(icon[18][16][3], 255, "the clock's face")
        opaque = sum(p[3] == 255 for row in icon for p in row)
        self.assertTrue(400 < opaque < 1000, f"{opaque} opaque pixels")

    def test_scalable_icon_squares_make_the_32_pixel_picture(self):
        svg = ET.parse(self.icon(None)).getroot()
        ns = "{http://www.w3.org/2000/svg}"
        self.assertEqual(svg.tag, ns + "svg")
        self.assertEqual(svg.get("viewBox"), "0 0 32 32")
        grid = [[CLEAR] * 32 for _ in range(32)]
        for rect in svg.iter(ns + "rect"):
            x, y, w, h = (int(rect.get(k)) for k in ("x", "y", "width", "height"))
            fill = rect.get("fill")
            colour = (int(fill[1:3], 16), int(fill[3:5], 16), int(fill[5:7], 16), 255)
            for row in range(y, y + h):
                for column in range(x, x + w):
                    self.assertEqual(grid[row][column], CLEAR, f"two squares cover ({column}, {row})")
                    grid[row][column] = colour
        self.assertEqual(grid, self.expected)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    PICTURE, ICONS, APP_ID = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
