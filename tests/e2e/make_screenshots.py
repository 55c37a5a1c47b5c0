#!/usr/bin/python3
"""Writes the README screenshots: the main window, with its icewm frame, of a
configured run, of a first run after the greeting, with an alarm chosen, with
the settings panel open, with the alarm going off, with an alarm chosen and the
settings open on a dark desktop, and with an alarm chosen at twice the size.

Usage: /usr/bin/python3 tests/e2e/make_screenshots.py build/tapbell docs/ [NAME.png ...]
(only the pictures named, when some are)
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
    "screenshot-dark.png": "dark",
    "screenshot-scale2.png": "scale2",
}

# Client positions of what the pictures click: hour 7, minute 30, the phone
# call, the settings button, and スタート (at twice the size, twice as far).
CLICKS = {
    "alarm-chosen": [(190, 59), (168, 117), (131, 177)],
    "settings": [(534, 183)],
    "alarm": [(190, 59), (168, 117), (131, 177), (430, 170)],
    "dark": [(190, 59), (168, 117), (131, 177), (534, 183)],
    "scale2": [(190, 59), (168, 117), (131, 177)],
}

# The WAVEファイルのパス button of the settings panel, which opens a file dialog.
WAVE_BUTTON = (85, 279)

# Qt's own KDE desktop support reads the colours of a Plasma session from
# kdeglobals in the user's configuration directory; this is a dark scheme
# in Breeze Dark's colours.
DARK_KDEGLOBALS = """\
[General]
ColorScheme=BreezeDark

[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241

[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=239,240,241

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=239,240,241

[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
"""

# At twice the size the window is 1180x642 without its frame: a larger
# screen holds it whole.
SCREENS = {"scale2": (1600, 1000)}

CONFIGURED_INI = ("[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=1\n"
                  "WPATH=/home/u/chime.wav\nMPATH=\n")

# A fixed clock, so that the time panels read the same in every picture.
CLOCK = "2024-04-01 06:58:00"
# A few seconds before the alarm chosen above, to see it go off.
ALARM_CLOCK = "2024-04-01 07:29:54"


def main_window(desktop, run):
    return run.wait_window("Tapbell", what="the main window",
                           predicate=lambda w: "DIALOG" not in desktop.window_types(w))


def dark_desktop_env(desktop):
    """What a Plasma 5 session sets for its programs, with a dark colour scheme."""
    config = os.path.join(desktop.tmp, "dark-config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "kdeglobals"), "w", encoding="utf-8") as f:
        f.write(DARK_KDEGLOBALS)
    return {"XDG_CURRENT_DESKTOP": "KDE", "KDE_SESSION_VERSION": "5", "XDG_CONFIG_HOME": config}


def is_dark(rgb):
    return sum(rgb) < 3 * 80


def check_dark_theme(desktop, run, window):
    """Opens the program's file dialog, which follows the desktop's colours
    where the main window keeps its own, and fails unless it came out dark."""
    desktop.click(window, *WAVE_BUTTON)
    dialog = run.wait_window(what="the file dialog",
                             predicate=lambda w: w != window and desktop.title(w) != "Tapbell")
    time.sleep(0.5)
    picture = desktop.grab_window(dialog)
    dark = picture.count(is_dark) / (picture.width * picture.height)
    desktop.key("Escape")
    harness.wait_until(lambda: dialog not in run.windows(), what="the file dialog to close")
    if dark < 0.5:
        raise harness.HarnessError(f"the dark colour scheme did not take: only {dark:.0%} "
                                   "of the file dialog is dark")


def capture(desktop, binary, kind, path):
    scale = 2 if kind == "scale2" else 1
    env = {"QT_SCALE_FACTOR": "2"} if scale == 2 else {}
    if kind == "dark":
        env.update(dark_desktop_env(desktop))
    run = desktop.launch(binary, ini=None if kind == "first-run" else CONFIGURED_INI,
                         faketime=ALARM_CLOCK if kind == "alarm" else CLOCK, env=env)
    try:
        if kind == "first-run":
            box = run.wait_window("Tapbell", what="the greeting")
            size = desktop.geometry(box)
            desktop.click(box, size.width - 50, size.height - 24)
        window = main_window(desktop, run)
        for x, y in CLICKS.get(kind, []):
            desktop.click(window, x * scale, y * scale)
        # Out of the way, so no button shows a hover highlight.
        desktop.run(["xdotool", "mousemove", "0", "0"])
        if kind == "alarm":
            # Minimised until the minute, then back with its own caption.
            desktop.wait_state(window, "Iconic")
            desktop.wait_state(window, "Normal", timeout=30)
            harness.wait_until(lambda: desktop.title(window) == "Tapbell", what="the caption to come back")
        time.sleep(1.0)
        frame = desktop.frame_geometry(window)
        if frame.x < 0 or frame.y < 0 or frame.right > desktop.width or frame.bottom > desktop.height:
            raise harness.HarnessError(f"the window ({frame.geometry()}) does not fit the "
                                       f"{desktop.width}x{desktop.height} screen")
        desktop.screenshot(None, frame, path=path)
        if kind == "dark":
            try:
                check_dark_theme(desktop, run, window)
            except BaseException:
                os.remove(path)
                raise
    finally:
        run.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", help="the built tapbell")
    parser.add_argument("outdir", help="where the PNG files go (docs/)")
    parser.add_argument("names", nargs="*", metavar="NAME.png",
                        help="only these pictures (all by default)")
    options = parser.parse_args()
    unknown = [name for name in options.names if name not in SHOTS]
    if unknown:
        parser.error(f"no picture called {', '.join(unknown)}; there are {', '.join(SHOTS)}")
    os.makedirs(options.outdir, exist_ok=True)
    # One desktop for each screen size, in the order of SHOTS.
    by_screen = {}
    for name in SHOTS:
        if name in (options.names or SHOTS):
            screen = SCREENS.get(SHOTS[name], (harness.SCREEN_WIDTH, harness.SCREEN_HEIGHT))
            by_screen.setdefault(screen, []).append(name)
    for (width, height), names in by_screen.items():
        with harness.Desktop(width=width, height=height) as desktop:
            for name in names:
                path = os.path.join(options.outdir, name)
                capture(desktop, os.path.abspath(options.binary), SHOTS[name], path)
                print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
