#!/usr/bin/python3
"""Large text and a large scale on a small screen, on the real binary under
Xvfb (1024 x 768) + icewm: the window grows as a whole when the desktop asks
for larger text (its Xft.dpi, as desktops set it for large text; Qt scales
the window by it), as it does with QT_SCALE_FACTOR, and a window larger than
the screen is placed with its top left corner on the screen. Screenshots are
kept for looking at.

Run: /usr/bin/python3 tests/e2e/test_large_text.py --binary build/tapbell --shots build/e2e-shots
"""

import harness

INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=3\nTWAIT=3\nTONLY=0\nWPATH=\nMPATH=\n"
DRAWN = (590, 321)


class LargeTextTest(harness.DesktopTestCase):

    def set_desktop_dpi(self, dpi):
        """Sets Xft.dpi among the desktop's X resources, as a desktop's text scaling does."""
        d = self.desktop
        d.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
               f"Xft.antialias:\t1\nXft.dpi:\t{dpi}\n"])
        self.addCleanup(lambda: d.run(["xprop", "-root", "-remove", "RESOURCE_MANAGER"], check=False))

    def open_settled(self, scale, **kwargs):
        """Starts the program and returns its main window, scaled `scale` times."""
        d = self.desktop
        size = (round(DRAWN[0] * scale), round(DRAWN[1] * scale))
        run = self.launch(ini=INI, args=["0730C", "電話", "資料を持っていく"], faketime="2024-04-01 06:00:00", **kwargs)

        def near(window):
            g = d.geometry(window)
            return abs(g.width - size[0]) <= 1 and abs(g.height - size[1]) <= 1
        return run, run.wait_window(predicate=near, what=f"the main window at {scale} times its size")

    def test_larger_text_on_the_desktop_grows_the_whole_window(self):
        d = self.desktop
        self.set_desktop_dpi(144)
        run, main = self.open_settled(1.5)
        frame = d.frame_geometry(main)
        # It fits this screen, and lies wholly on it.
        self.assertGreaterEqual(frame.x, 0)
        self.assertGreaterEqual(frame.y, 0)
        self.assertLessEqual(frame.right, harness.SCREEN_WIDTH)
        self.assertLessEqual(frame.bottom, harness.SCREEN_HEIGHT)
        self.shot("xft-dpi-144", frame)

    def test_a_window_larger_than_the_screen_shows_its_top_left(self):
        d = self.desktop
        run, main = self.open_settled(2.0, env={"QT_SCALE_FACTOR": "2"})
        frame = d.frame_geometry(main)
        # 1180 x 642 and a frame on 1024 x 768: the title bar and the left
        # side, where the choosing starts, are on the screen.
        self.assertEqual((frame.x, frame.y >= 0), (0, True), frame)
        self.shot("scale-2-small-screen", harness.Rect(0, 0, harness.SCREEN_WIDTH, harness.SCREEN_HEIGHT))


if __name__ == "__main__":
    harness.main()
