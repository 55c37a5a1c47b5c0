#!/usr/bin/python3
"""The notification's icon, for a copy of the program run from its own
folder (no icon in the desktop's theme): its pixels go in the notification
itself, and no file is written for it. A link planted where an icon file
could be written, in the runtime folder or the shared temporary folder, is
left as it was, and so is the file it points to.

Run: /usr/bin/python3 tests/e2e/test_notification_icon.py --binary build/tapbell --shots build/e2e-shots
"""

import os
import re
import subprocess
import time

import harness
from geometry import OK_BUTTON, centre
from test_notification import INI, NotificationDesktop

ICON_FILE = "tapbell-icon.png"
TREASURE = b"a file of the user's own, which no notification may overwrite\n"


def image_data(traffic):
    """(width, height, rowstride, has_alpha, bits, channels, bytes) of the
    first Notify's "image-data" hint as dbus-monitor shows it, or None."""
    found = re.search(r'string "image-data"\s*variant\s*struct \{\s*int32 (\d+)\s*int32 (\d+)\s*int32 (\d+)\s*'
                      r'boolean (\w+)\s*int32 (\d+)\s*int32 (\d+)\s*array of bytes \[([^\]]*)\]', traffic)
    if not found:
        return None
    numbers = [int(found.group(i)) for i in (1, 2, 3)]
    return (*numbers, found.group(4) == "true", int(found.group(5)), int(found.group(6)),
            bytes.fromhex("".join(found.group(7).split())))


class NotificationIconTest(NotificationDesktop):

    def plant(self, folder):
        """A link named as the icon file in `folder`, to a file of its own; returns both paths."""
        os.makedirs(folder, mode=0o700, exist_ok=True)
        target = os.path.join(self.desktop.tmp, f"treasure-{len(os.listdir(self.desktop.tmp))}")
        with open(target, "wb") as f:
            f.write(TREASURE)
        link = os.path.join(folder, ICON_FILE)
        os.symlink(target, link)
        return link, target

    def assert_untouched(self, link, target):
        self.assertTrue(os.path.islink(link), f"{link} is no longer a link")
        self.assertEqual(os.readlink(link), target)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), TREASURE, f"{target} was written through the link")

    def notify_once(self, env):
        d = self.desktop
        run = self.launch(ini=INI, args=["0730c", "電話"], faketime="2024-04-01 07:29:57",
                          env={"DBUS_SESSION_BUS_ADDRESS": self.bus, **env})
        harness.wait_until(lambda: self.dunstctl("count", "displayed") == "1", 15, what="the notification")
        main = d.managed_windows(run.pid)[0]
        harness.wait_until(lambda: d.wm_state(main) == "Normal", 5, what="the alarm window")
        traffic = self.bus_traffic()
        time.sleep(harness.CLICK_HELD_BACK)  # the alarm window takes no click at once
        d.click(main, *centre(OK_BUTTON))
        self.assertEqual(run.wait_exit(5), 0, run.output())
        harness.wait_until(lambda: self.dunstctl("count", "displayed") == "0", what="the notification to go")
        return traffic[traffic.rindex("member=Notify"):]

    def assert_icon_in_the_notification(self, notify):
        icon = re.search(r'member=Notify\n\s*string "Tapbell"\n\s*uint32 \d+\n\s*string "([^"]*)"', notify).group(1)
        self.assertEqual(icon, "", "the notification names an icon file")
        width, height, stride, alpha, bits, channels, pixels = image_data(notify)
        self.assertEqual((bits, channels, alpha), (8, 4, True))
        ppm = subprocess.run(["convert", os.path.join(harness.REPO_ROOT, "resources", "icon.bmp"), "-depth", "8",
                              "ppm:-"], capture_output=True, check=True, timeout=harness.TOOL_TIMEOUT).stdout
        expected = harness.Image(ppm)
        self.assertEqual((width, height), (expected.width, expected.height))
        sent = [tuple(pixels[y * stride + x * 4:y * stride + x * 4 + 3]) for y in range(height) for x in range(width)]
        self.assertEqual(sent, list(expected.pixels()))

    def test_runtime_folder_set(self):
        self.start_session_bus()
        runtime = os.path.join(self.desktop.tmp, "own-runtime")
        shared = os.path.join(self.desktop.tmp, "shared-tmp")
        planted = [self.plant(runtime), self.plant(shared)]
        notify = self.notify_once({"XDG_RUNTIME_DIR": runtime, "TMPDIR": shared})
        self.assert_icon_in_the_notification(notify)
        for link, target in planted:
            self.assert_untouched(link, target)

    def test_runtime_folder_unset(self):
        self.start_session_bus()
        shared = os.path.join(self.desktop.tmp, "shared-tmp-2")
        link, target = self.plant(shared)
        notify = self.notify_once({"XDG_RUNTIME_DIR": "", "TMPDIR": shared})
        self.assert_icon_in_the_notification(notify)
        self.assert_untouched(link, target)


if __name__ == "__main__":
    harness.main()
