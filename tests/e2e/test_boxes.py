#!/usr/bin/python3
"""The about box from the program mark, the joke box from the activity
picture of a ringing alarm, and the photograph's caption while a button is
held on it, on the real binary under Xvfb + icewm.

Run: /usr/bin/python3 tests/e2e/test_boxes.py --binary build/tapbell --shots build/e2e-shots
"""

import time

import harness
from geometry import ABOUT_OK, MARK, PHOTO, Rect, centre
from pictures import distinct_colours, is_dark, is_navy

INI = "[TAPBELL]\nALARM=0\nALING=0\nBEEPS=3\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"

# Client coordinates: the activity picture on the alarm panel, and a spot of
# bare alarm panel left of the photograph.
ACTIVITY_PICTURE = (528, 135)
ALARM_PANEL_FACE = (10, 100)

ABOUT_TITLE = "Tapbellについて"
ABOUT_SIZE = (387, 199)
ABOUT_NAME = Rect(48, 10, 169, 21)       # the red Tapbell
JOKE_SIZE = (454, 84)
JOKE_OK = (224, 66)
JOKE_LINE = Rect(20, 14, 417, 29)        # だから何も起きないんだってば（笑）


class BoxesTest(harness.DesktopTestCase):

    def main_window(self, run):
        d = self.desktop
        return run.wait_window(predicate=lambda w: "DIALOG" not in d.window_types(w), what="the main window")

    def fired_alarm(self):
        """A phone call at 07:30 started from the command line two seconds
        before; returns the run and its main window once the alarm is up."""
        d = self.desktop
        run = self.launch(ini=INI, faketime="2024-04-01 07:29:58", args=["0730c", "電話"])
        main = harness.wait_until(lambda: d.managed_windows(run.pid), what="the taskbar entry")[0]
        harness.wait_until(lambda: main in run.windows() and d.title(main) == "Tapbell", 10,
                           what="the alarm to fire")
        harness.wait_until(lambda: "ABOVE" in d.net_wm_state(main), what="the alarm window to stay on top")
        time.sleep(1.2)  # a click sooner is taken for one aimed at what lay there before
        return run, main

    def open_box(self, run, main, spot, what):
        d = self.desktop
        d.click(main, *spot)
        box = harness.wait_until(lambda: [w for w in run.windows() if w != main], what=what)
        self.assertEqual(len(box), 1, f"one box: {box}")
        box = box[0]
        harness.wait_until(lambda: d.active_window() == box, what=f"{what} to take the focus")
        # It belongs to the main window: icewm, which lists a window's boxes
        # in its taskbar by default, lists this one nowhere.
        time.sleep(0.2)
        self.assertEqual(len(d.taskbar_entries()), 1, f"{what} has a taskbar entry of its own")
        return box

    def assert_box_closes(self, run, main, box, close):
        d = self.desktop
        close(box)
        harness.wait_until(lambda: box not in run.windows(), what="the box to close")
        time.sleep(0.2)
        self.assertTrue(run.alive(), run.output())
        self.assertEqual(run.windows(), [main])
        self.assertEqual(d.wm_state(main), "Normal")

    def assert_above(self, box, main):
        stack = self.desktop.stacking()
        self.assertGreater(stack.index(box), stack.index(main), "the box is under the main window")

    def closers(self, ok_spot):
        d = self.desktop
        return (("OK", lambda box: d.click(box, *ok_spot)),
                ("Escape", lambda box: d.key("Escape")))

    def test_about_box_opens_from_the_mark_and_closes_by_ok_and_by_escape(self):
        d = self.desktop
        run = self.launch(ini=INI, faketime="2024-04-01 07:00:00")
        main = self.main_window(run)
        time.sleep(0.3)
        for way, close in self.closers(ABOUT_OK):
            with self.subTest(closed_by=way):
                box = self.open_box(run, main, MARK, "the about box")
                self.assertEqual(d.title(box), ABOUT_TITLE)
                g = d.geometry(box)
                self.assertEqual((g.width, g.height), ABOUT_SIZE)
                self.assertIn("DIALOG", d.window_types(box))
                self.assertIn("MODAL", d.net_wm_state(box))
                self.assert_above(box, main)
                picture = d.grab_window(box)
                self.shot("about", d.frame_geometry(box))
                self.assertGreater(picture.count(harness.is_strong_red, ABOUT_NAME), 100, "the red Tapbell")
                self.assert_box_closes(run, main, box, close)
        d.click(main, 534, 208)   # 終了する: the boxes left nothing behind that keeps it running
        self.assertEqual(run.wait_exit(5), 0, run.output())

    def test_joke_box_opens_from_the_activity_picture_of_the_alarm(self):
        d = self.desktop
        run, main = self.fired_alarm()
        for way, close in self.closers(JOKE_OK):
            with self.subTest(closed_by=way):
                box = self.open_box(run, main, ACTIVITY_PICTURE, "the joke box")
                self.assertEqual(d.title(box), "Tapbell")
                g = d.geometry(box)
                self.assertEqual((g.width, g.height), JOKE_SIZE)
                self.assertIn("DIALOG", d.window_types(box))
                self.assertIn("ABOVE", d.net_wm_state(box), "the box does not stay on top")
                self.assert_above(box, main)
                picture = d.grab_window(box)
                self.shot("joke", d.frame_geometry(box))
                self.assertGreater(picture.count(is_navy, JOKE_LINE), 500, "the navy joke line")
                self.assert_box_closes(run, main, box, close)
                self.assertIn("ABOVE", d.net_wm_state(main), "the alarm window no longer stays on top")

    def test_holding_a_button_on_the_photograph_shows_its_caption(self):
        d = self.desktop
        run, main = self.fired_alarm()
        face = d.grab_window(main).pixel(*ALARM_PANEL_FACE)

        def looks(picture):
            shown = list(picture.pixels(PHOTO))
            plain = sum(p == face for p in shown) / len(shown)
            letters = sum(is_dark(p) for p in shown)
            # The caption leaves about three quarters bare; the photograph
            # has no face colour and under 200 dark pixels.
            if plain > 0.55 and letters > 800:
                return "caption"
            if plain < 0.2 and distinct_colours(picture, PHOTO) > 100:
                return "photograph"
            return f"neither ({plain:.0%} face colour, {letters} dark pixels)"

        def wait_for(state, what):
            seen = {}

            def probe():
                seen["now"] = looks(d.grab_window(main))
                return seen["now"] == state
            harness.wait_until(probe, what=f"{what} (it shows {seen.get('now')})")

        self.assertEqual(looks(d.grab_window(main)), "photograph")
        for button, name in ((1, "left"), (3, "right")):
            with self.subTest(button=name):
                d.press(main, *centre(PHOTO), button=button)
                wait_for("caption", "the caption while the button is held")
                self.shot(f"{name}-held", d.frame_geometry(main))
                # Off the window, still held: the caption stays.
                d.pointer_to(d.width - 10, 10)
                time.sleep(0.3)
                self.assertEqual(looks(d.grab_window(main)), "caption", "moving off let go of the caption")
                d.release(button)
                wait_for("photograph", "the photograph after letting go off the window")
                self.shot(f"{name}-released", d.frame_geometry(main))
        self.assertTrue(run.alive(), run.output())
        self.assertEqual(d.wm_state(main), "Normal")


if __name__ == "__main__":
    harness.main()
