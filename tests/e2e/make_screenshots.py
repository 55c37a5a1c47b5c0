#!/usr/bin/python3
"""Writes the README screenshots: the main window, with its icewm frame, of a
configured run, of a first run after the greeting, with an alarm chosen, with
the settings panel open, and with the alarm going off.

Usage: /usr/bin/python3 tests/e2e/make_screenshots.py build/tapbell docs/
"""

import argparse
import os
import sys
import time

import harness

SHOTS = {
    "screenshot-configured.png": "configured",
    "screenshot-first-run.png": "first-run",
    "screenshot-alarm-chosen.png": "alarm-chosen",
    "screenshot-settings.png": "settings",
    "screenshot-alarm.png": "alarm",
}

# Client positions of what the pictures click: hour 7, minute 30, the phone
# call, the settings button, and スタート.
CLICKS = {
    "alarm-chosen": [(190, 59), (168, 117), (131, 177)],
    "settings": [(534, 183)],
    "alarm": [(190, 59), (168, 117), (131, 177), (430, 170)],
}

CONFIGURED_INI = ("[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=1\n"
                  "WPATH=/home/u/chime.wav\nMPATH=\n")

# A fixed clock, so that the time panels read the same in every picture.
CLOCK = "2024-04-01 06:58:00"
# A few seconds before the alarm chosen above, to see it go off.
ALARM_CLOCK = "2024-04-01 07:29:54"


def main_window(desktop, run):
    return run.wait_window("Tapbell", what="the main window",
                           predicate=lambda w: "DIALOG" not in desktop.window_types(w))


def capture(desktop, binary, kind, path):
    run = desktop.launch(binary, ini=None if kind == "first-run" else CONFIGURED_INI,
                         faketime=ALARM_CLOCK if kind == "alarm" else CLOCK)
    try:
        if kind == "first-run":
            box = run.wait_window("Tapbell", what="the greeting")
            size = desktop.geometry(box)
            desktop.click(box, size.width - 50, size.height - 24)
        window = main_window(desktop, run)
        for x, y in CLICKS.get(kind, []):
            desktop.click(window, x, y)
        # Out of the way, so no button shows a hover highlight.
        desktop.run(["xdotool", "mousemove", "0", "0"])
        if kind == "alarm":
            # Minimised until the minute, then back with its own caption.
            desktop.wait_state(window, "Iconic")
            desktop.wait_state(window, "Normal", timeout=30)
            harness.wait_until(lambda: desktop.title(window) == "Tapbell", what="the caption to come back")
        time.sleep(1.0)
        desktop.screenshot(None, desktop.frame_geometry(window), path=path)
    finally:
        run.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", help="the built tapbell")
    parser.add_argument("outdir", help="where the PNG files go (docs/)")
    options = parser.parse_args()
    os.makedirs(options.outdir, exist_ok=True)
    with harness.Desktop() as desktop:
        for name, kind in SHOTS.items():
            path = os.path.join(options.outdir, name)
            capture(desktop, os.path.abspath(options.binary), kind, path)
            print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
