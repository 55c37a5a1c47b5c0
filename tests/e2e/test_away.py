#!/usr/bin/python3
"""An alarm for someone who stepped away, on the real binary with mocked
desktop services on buses of the test's own: the computer is kept awake from
スタート until the alarm is answered, cleared or the program ends (through the
portal, else GNOME's session manager, else the power manager, else logind);
a service that never answers holds nothing up; the blanked X screen is lit
at the minute; the notification answers the alarm; with a ring time the
sound goes on for the whole of it.

Run one case: /usr/bin/python3 tests/e2e/test_away.py --binary build/tapbell \\
                  --shots build/e2e-shots AwayTest.test_held_from_start_through_the_snooze_until_acknowledged
"""

import ctypes
import os
import time

import harness
from desktop_services import NOTIFICATIONS, DesktopServices
from fixtures import CHORD, tone_wave
from geometry import MORE_BUTTON, OK_BUTTON, PHONE, START, activity_button, centre, hour_button, minute_button

CLEAR = (534, 158)        # クリア
QUIT_BUTTON = (534, 208)  # 終了する
# Latest acceptable firing after the minute on the program's clock.
FIRING_GRACE = 2.0

INI = "[TAPBELL]\nALARM={sound}\nALING=0\nBEEPS=5\nTWAIT=1\nTONLY=1\nWPATH={wave}\nMPATH={midi}\n{extra}"
REASON = "電話 07:30 のアラーム"


def ini(sound=1, wave="", midi="", extra=""):
    return INI.format(sound=sound, wave=wave, midi=midi, extra=extra)


class AwayDesktop(harness.DesktopTestCase):

    def arm_from_command_line(self, services, clock, settings=None, capture_audio=False, files=None):
        """Launches with "0730c 電話" at `clock`; returns the run and its taskbar entry."""
        d = self.desktop
        run = self.launch(ini=settings or ini(), args=["0730c", "電話"], faketime=clock, env=services.env(),
                          capture_audio=capture_audio, files=files)

        def entry():
            windows = d.managed_windows(run.pid)
            return windows and d.title(windows[0]) == "電話 07:30" and windows[0]
        return run, harness.wait_until(entry, what="the taskbar entry with the alarm")

    def wait_firing(self, run, main, timeout=75):
        d = self.desktop

        def back():
            if not run.alive():
                raise harness.HarnessError(f"tapbell ended:\n{run.output()}")
            return d.wm_state(main) == "Normal" and main in run.windows()
        harness.wait_until(back, timeout, interval=0.02, what="the alarm to fire")

    def answer(self, main, button):
        time.sleep(harness.CLICK_HELD_BACK)
        self.desktop.click(main, *centre(button))


class InhibitorTest(AwayDesktop):

    def test_held_from_start_through_the_snooze_until_acknowledged(self):
        services = DesktopServices(self, self.desktop)
        portal = services.portal()
        run, main = self.arm_from_command_line(services, "2024-04-01 07:29:57")
        inhibits = harness.wait_until(lambda: portal.calls("Inhibit"), what="the portal to be asked")
        self.assertEqual(len(inhibits), 1)
        window, flags, options = inhibits[0][1]
        self.assertEqual((window, flags, options["reason"]), ("", 4, REASON))  # 4: suspend
        request = "/org/freedesktop/portal/desktop/request/tests/" + options["handle_token"]

        self.wait_firing(run, main)
        self.answer(main, MORE_BUTTON)
        self.desktop.wait_state(main, "Iconic")
        self.assertEqual(portal.calls("Close", path=request), [], "let go at the firing or the snooze")
        self.wait_firing(run, main)
        self.assertEqual(portal.calls("Close", path=request), [])
        self.answer(main, OK_BUTTON)
        self.assertEqual(run.wait_exit(), 0, run.output())
        self.assertEqual(len(portal.calls("Close", path=request)), 1)
        self.assertEqual(len(portal.calls("Inhibit")), 1, "held once, through the snooze")

    def test_taken_at_start_only_and_let_go_at_clear_and_at_quit(self):
        d = self.desktop
        services = DesktopServices(self, d)
        gnome = services.gnome_session()
        # A garbled ring time rings as set, and stays in the file as it was.
        settings = ini(extra="RTIME=lots\n")
        run = self.launch(ini=settings, faketime="2024-04-01 07:00:00", env=services.env())
        main = run.wait_window("Tapbell", what="the main window", predicate=lambda w: "DIALOG" not in d.window_types(w))
        time.sleep(1.0)
        self.assertEqual(gnome.calls(), [], "taken with no alarm armed")

        for spot in (hour_button(7), minute_button(30), activity_button(PHONE), START):
            d.click(main, *spot)
        d.wait_state(main, "Iconic")
        inhibit = harness.wait_until(lambda: gnome.calls("Inhibit"), what="GNOME's session manager to be asked")
        self.assertEqual(inhibit, [("Inhibit", ["io.github.tapbell.Tapbell", 0, REASON, 4])])
        d.restore(main)
        d.click(main, *CLEAR)
        harness.wait_until(lambda: gnome.calls("Uninhibit") == [("Uninhibit", [42])], what="the release at クリア")

        for spot in (hour_button(7), minute_button(30), activity_button(PHONE), START):
            d.click(main, *spot)
        harness.wait_until(lambda: len(gnome.calls("Inhibit")) == 2, what="the second alarm's hold")
        d.restore(main)
        d.click(main, *QUIT_BUTTON)
        self.assertEqual(run.wait_exit(), 0, run.output())
        self.assertEqual(len(gnome.calls("Uninhibit")), 2, "let go at 終了")
        with open(run.ini_path, encoding="utf-8") as f:
            self.assertEqual(f.read(), settings)

    def test_each_way_is_used_when_those_before_it_are_missing(self):
        for way in ("power manager", "logind"):
            with self.subTest(way=way):
                services = DesktopServices(self, self.desktop, system_bus=True)
                logind = services.logind()
                power = services.power_management() if way == "power manager" else None
                run, main = self.arm_from_command_line(services, "2024-04-01 07:00:00")
                if power:
                    harness.wait_until(lambda: power.calls("Inhibit") == [("Inhibit", ["Tapbell", REASON])],
                                       what="the power manager to be asked")
                    self.assertEqual(services.inhibitors(logind), [])
                else:
                    harness.wait_until(lambda: services.inhibitors(logind) == [("idle", "Tapbell", REASON, "block")],
                                       what="logind's idle inhibitor")
                self.desktop.restore(main)
                self.desktop.click(main, *QUIT_BUTTON)
                self.assertEqual(run.wait_exit(), 0, run.output())
                if power:
                    self.assertEqual(power.calls("UnInhibit"), [("UnInhibit", [7])])
                else:
                    harness.wait_until(lambda: services.inhibitors(logind) == [], what="logind's inhibitor let go")
                self.assertIn("the desktop portal cannot keep the computer awake", run.output())

    def test_a_service_that_never_answers_holds_nothing_up(self):
        services = DesktopServices(self, self.desktop)
        portal = services.portal()
        gnome = services.gnome_session()
        portal.hang()
        launched = time.monotonic()
        run, main = self.arm_from_command_line(services, "2024-04-01 07:29:55", capture_audio=True)
        self.assertLess(time.monotonic() - launched, 4.0, "the start waited")
        # The portal is given up after its time, and GNOME asked instead.
        harness.wait_until(lambda: gnome.calls("Inhibit"), timeout=6, what="GNOME's session manager after the portal")
        self.wait_firing(run, main, timeout=5 + FIRING_GRACE + 3)
        fired = time.monotonic() - launched
        self.assertLessEqual(fired, 5 + FIRING_GRACE, "fired late")
        run.wait_bursts(1, timeout=1.5)
        self.answer(main, OK_BUTTON)
        self.assertEqual(run.wait_exit(), 0, run.output())
        self.assertIn("the desktop portal cannot keep the computer awake for the alarm (no answer", run.output())
        self.assertEqual(gnome.calls("Uninhibit"), [("Uninhibit", [42])])


class ScreenSaverState(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]


class X11:
    """A connection to the test's X server, through Xlib and its screen saver extension."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xss = ctypes.CDLL("libXss.so.1")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XForceScreenSaver.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ScreenSaverState)]
        self.connection = self.x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise harness.HarnessError(f"cannot open display {display}")

    def close(self):
        self.x11.XCloseDisplay(self.connection)

    def activate_screen_saver(self):
        self.x11.XForceScreenSaver(self.connection, 1)  # ScreenSaverActive
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XFlush(self.connection)

    def screen_saver_on(self):
        """Whether the X server's screen saver is on (MIT-SCREEN-SAVER)."""
        info = ScreenSaverState()
        if not self.xss.XScreenSaverQueryInfo(self.connection, self.x11.XDefaultRootWindow(self.connection),
                                              ctypes.byref(info)):
            raise harness.HarnessError("the X server has no MIT-SCREEN-SAVER")
        return info.state == 1  # ScreenSaverOn


class ScreenTest(AwayDesktop):

    def test_blanked_screen_is_lit_at_the_minute(self):
        d = self.desktop
        services = DesktopServices(self, d)
        run, main = self.arm_from_command_line(services, "2024-04-01 07:29:55")
        x11 = X11(d.display)
        self.addCleanup(x11.close)
        x11.activate_screen_saver()
        harness.wait_until(x11.screen_saver_on, what="the screen saver to come on")
        time.sleep(1.0)
        self.assertTrue(x11.screen_saver_on(), "the screen saver went off before the minute")
        self.wait_firing(run, main, timeout=10)
        harness.wait_until(lambda: not x11.screen_saver_on(), timeout=2, what="the screen lit at the minute")
        self.shot("lit")


class NotificationActionsTest(AwayDesktop):

    def notice(self, notifications):
        notices = harness.wait_until(lambda: notifications.calls("Notify"), what="the notification")
        return notices[-1][1]  # app, replaces, icon, summary, body, actions, hints, timeout

    def fired_with_notice(self, capabilities="actions body"):
        services = DesktopServices(self, self.desktop)
        notifications = services.notifications(capabilities)
        run, main = self.arm_from_command_line(services, "2024-04-01 07:29:58")
        self.wait_firing(run, main, timeout=10)
        fired = time.monotonic()
        return run, main, notifications, fired

    def invoke(self, notifications, notice_id, action):
        notifications.emit(NOTIFICATIONS[2], "ActionInvoked", "us", [notice_id, action])

    def test_acknowledge_from_the_notification(self):
        run, main, notifications, fired = self.fired_with_notice()
        actions = self.notice(notifications)[5]
        self.assertEqual(actions, ["default", "表示", "acknowledge", "わかったよ", "snooze", "もう少し待って"])
        # Half a second after the firing, as a click there would be, it is no answer.
        time.sleep(max(0.0, fired + 0.5 - time.monotonic()))
        self.invoke(notifications, 1, "acknowledge")
        time.sleep(0.7)
        self.assertTrue(run.alive(), "answered in the alarm's first second")
        self.invoke(notifications, 1, "acknowledge")
        self.assertEqual(run.wait_exit(), 0, run.output())

    def test_snooze_from_the_notification(self):
        run, main, notifications, fired = self.fired_with_notice()
        time.sleep(max(0.0, fired + 0.5 - time.monotonic()))
        self.invoke(notifications, 1, "snooze")
        time.sleep(0.7)
        self.assertEqual(self.desktop.wm_state(main), "Normal", "snoozed in the alarm's first second")
        self.invoke(notifications, 1, "snooze")
        self.desktop.wait_state(main, "Iconic")
        self.assertEqual(notifications.calls("CloseNotification")[-1][1], [1])
        # Snoozed once, the next notice offers わかったよ alone.
        self.wait_firing(run, main)
        harness.wait_until(lambda: len(notifications.calls("Notify")) == 2, what="the second notification")
        self.assertEqual(self.notice(notifications)[5], ["default", "表示", "acknowledge", "わかったよ"])
        self.answer(main, OK_BUTTON)
        self.assertEqual(run.wait_exit(), 0, run.output())

    def test_server_without_actions_gets_the_notice_as_before(self):
        run, main, notifications, _ = self.fired_with_notice(capabilities="body")
        notice = self.notice(notifications)
        self.assertEqual(notice[5], ["default", "表示"])
        self.assertNotIn("resident", notice[6])
        self.answer(main, OK_BUTTON)
        self.assertEqual(run.wait_exit(), 0, run.output())


class RingUntilAnsweredTest(AwayDesktop):
    """RTIME=1: the sound goes on for the whole minute, then the alarm stays
    up, silent; わかったよ stops it at once."""

    RATE = harness.CAPTURE_RATE * harness.CAPTURE_CHANNELS

    def sound_settings(self, kind):
        if kind == "beeps":
            return ini(sound=1, extra="RTIME=1\n")
        if kind == "wave":
            path = os.path.join(self.desktop.tmp, "tone.wav")
            with open(path, "wb") as f:
                f.write(tone_wave(1.0))
            return ini(sound=2, wave=path, extra="RTIME=1\n")
        path = os.path.join(self.desktop.tmp, "chord.mid")
        with open(path, "wb") as f:
            f.write(CHORD)
        return ini(sound=3, midi=path, extra="RTIME=1\n")

    def loud(self, samples, start, seconds):
        chunk = samples[int(start * self.RATE) // 2 * 2:int((start + seconds) * self.RATE) // 2 * 2]
        return len(chunk) > 0 and (sum(v * v for v in chunk) / len(chunk)) ** 0.5 > harness.SILENCE_RMS

    def rings_for_the_minute(self, kind):
        services = DesktopServices(self, self.desktop)
        run, main = self.arm_from_command_line(services, "2024-04-01 07:29:57", settings=self.sound_settings(kind),
                                               capture_audio=True)
        self.wait_firing(run, main, timeout=10)
        first = run.wait_bursts(1, timeout=3)[0]
        # The capture runs in real time while the output is open: it ends
        # when the sound has stopped and the output is let go.
        length = run.wait_sound_closed(quiet=2.0, timeout=80)
        samples = harness.read_capture(run.capture_path)
        # The minute counts from the firing; the output opens a moment
        # after it, and a MIDI file sounds a moment after that.
        self.assertGreater(length, 58.0, "stopped before the minute was over")
        # The output is let go a moment after the last sound; on a loaded
        # machine that moment came 2.9 s after the minute.
        self.assertLess(length, 63.5, "still sounding after the minute")
        silent = [second for second in range(0, int(length - first) - 2, 2)
                  if not self.loud(samples, first + second, 2.0)]
        self.assertEqual(silent, [], f"no sound in these two-second spans of the minute ({kind})")
        self.assertTrue(run.alive())
        self.assertEqual(self.desktop.wm_state(main), "Normal", "the alarm went away with its sound")
        self.answer(main, OK_BUTTON)
        self.assertEqual(run.wait_exit(), 0, run.output())

    def test_beeps_ring_for_the_minute(self):
        self.rings_for_the_minute("beeps")

    def test_wave_file_rings_for_the_minute(self):
        self.rings_for_the_minute("wave")

    def test_midi_file_rings_for_the_minute(self):
        self.rings_for_the_minute("midi")

    def test_acknowledging_stops_the_ringing_at_once(self):
        services = DesktopServices(self, self.desktop)
        run, main = self.arm_from_command_line(services, "2024-04-01 07:29:57", settings=self.sound_settings("wave"),
                                               capture_audio=True)
        self.wait_firing(run, main, timeout=10)
        run.wait_bursts(1, timeout=3)
        time.sleep(4.0)  # past the file's first end
        self.desktop.click(main, *centre(OK_BUTTON))
        clicked = time.time()
        self.assertEqual(run.wait_exit(), 0, run.output())
        samples = harness.read_capture(run.capture_path)
        self.assertTrue(self.loud(samples, len(samples) / self.RATE - 0.5, 0.5), "silent before the click")
        last_write = os.stat(run.capture_path).st_mtime
        self.assertLess(last_write - clicked, 0.1, "sound went on after わかったよ")


if __name__ == "__main__":
    harness.main()
