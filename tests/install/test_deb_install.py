#!/usr/bin/python3
"""The Debian package on this machine: installed with dpkg (and apt-get for
any dependency missing), started the way its launcher says by an ordinary
user (nobody) with a fresh home on a private desktop, it keeps its settings
in ~/.config/tapbell/, an alarm set on its command line rings, and its
wake-up helper, given its capability by the package, arms the wake-up from
sleep; then the package is removed again, whatever happened.

Installing needs root: run by anyone else, the test says so and exits with
77, which CTest reports as skipped. It also leaves alone a tapbell package
that was installed before it ran.

Run (as root): /usr/bin/python3 tests/install/test_deb_install.py --deb-dir build/tests/install/deb
"""

import argparse
import glob
import os
import pwd
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402
import wakeups  # noqa: E402

SKIPPED = 77
HELPER = "/usr/libexec/tapbell/tapbell-wakeup"
CAP_WAKE_ALARM_MASK = 1 << 35
APP_ID = "io.github.tapbell.Tapbell"
LAUNCHER = f"/usr/share/applications/{APP_ID}.desktop"
PATH = "/usr/local/bin:/usr/bin:/bin"
LOCK_WAIT = 600  # seconds another apt or dpkg run may hold the package database

MAIN_CLIENT_SIZE = (590, 321)
SAVE = (439, 306)  # 設定を保存, in the settings strip the first run opens
BEEPS_INI = "[TAPBELL]\nALARM=1\nALING=0\nBEEPS=2\nTWAIT=1\nTONLY=1\nWPATH=\nMPATH=\n"
CLOCK = "2024-04-01 07:29:55"

DEB = None


def package_status():
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "tapbell"], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else "not-installed"


def dpkg(*args):
    """dpkg, waiting while another apt or dpkg run holds its lock."""
    start = time.monotonic()
    while True:
        done = subprocess.run(["dpkg", *args], capture_output=True, text=True, timeout=LOCK_WAIT,
                              env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        waited = time.monotonic() - start
        if done.returncode == 0 or "lock" not in done.stderr or waited > LOCK_WAIT:
            print(f"dpkg {' '.join(args)}: status {done.returncode} after {waited:.0f} s", flush=True)
            return done
        time.sleep(2)


def launcher_command():
    """The launcher's Exec line as an argument list, without field codes."""
    with open(LAUNCHER, encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if line.startswith("Exec=")]
    return [arg for arg in shlex.split(lines[0][len("Exec="):]) if not arg.startswith("%")]


class DebianPackageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.addClassCleanup(cls.remove_package)
        installed = dpkg("-i", DEB)
        if installed.returncode != 0:
            # Dependencies this machine lacks: apt-get brings them and finishes the install.
            fixed = subprocess.run(["apt-get", "-f", "install", "-y", "-q", "-o", f"DPkg::Lock::Timeout={LOCK_WAIT}"],
                                   capture_output=True, text=True, timeout=LOCK_WAIT + 300,
                                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
            if fixed.returncode != 0:
                raise AssertionError("installing the package failed:\n" + installed.stderr + fixed.stdout + fixed.stderr)
        if package_status() != "install ok installed":
            raise AssertionError(f"the package is not installed: {package_status()}\n{installed.stderr}")
        cls.user = pwd.getpwnam("nobody")
        cls.desktop = harness.Desktop()
        cls.desktop.start()
        cls.addClassCleanup(cls.desktop.stop)

    @classmethod
    def remove_package(cls):
        removed = dpkg("-r", "tapbell")
        if package_status() not in ("not-installed", "unknown ok not-installed", "deinstall ok not-installed"):
            raise AssertionError(f"dpkg -r tapbell left it {package_status()}:\n{removed.stderr}")
        if os.path.exists("/usr/bin/tapbell"):
            raise AssertionError("/usr/bin/tapbell is still there after dpkg -r")

    def setUp(self):
        # A home of the user's own; the program's output and its sound go there too.
        self.home = tempfile.mkdtemp(prefix="tapbell-deb-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        os.chown(self.home, self.user.pw_uid, self.user.pw_gid)
        self.runtime = self.users_dir(".runtime")

    def users_dir(self, relative):
        path = self.home
        for part in relative.split("/"):
            path = os.path.join(path, part)
            if not os.path.isdir(path):
                os.mkdir(path, 0o700)
                os.chown(path, self.user.pw_uid, self.user.pw_gid)
        return path

    def launch(self, args=(), faketime=None):
        """The launcher's command with args, run as the user on the private desktop."""
        extra = {"HOME": self.home, "PATH": PATH, "XDG_RUNTIME_DIR": self.runtime,
                 "SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.path.join(self.home, "sound.raw")}
        env = self.desktop.env(extra)
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            env.pop(name, None)
        # The fake clock is given to the program alone: preloaded into
        # setpriv it would set up its shared state as root, out of the
        # user's reach.
        clock = []
        if faketime:
            clock = ["env", f"LD_PRELOAD={harness.LIBFAKETIME}", "FAKETIME=@" + faketime,
                     "FAKETIME_DONT_FAKE_MONOTONIC=1", "FAKETIME_NO_CACHE=1",
                     *(f"{name}={value}" for name, value in harness.REAL_FILE_TIMES.items())]
        argv = ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups", "--",
                *clock, *launcher_command(), *args]
        log = os.path.join(self.home, "tapbell.log")
        with open(log, "ab") as out:
            # setpriv (and env) become the program, so the process id is the program's.
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                       env=env, cwd=self.home, start_new_session=True)
        run = harness.Tapbell(self.desktop, process, os.path.join(self.home, ".config", "tapbell"), log,
                              extra["SDL_DISKAUDIOFILE"])
        self.addCleanup(run.stop)
        return run

    def test_the_launcher_runs_the_installed_program(self):
        command = launcher_command()
        self.assertEqual(shutil.which(command[0], path=PATH), "/usr/bin/tapbell")
        self.assertEqual(os.stat("/usr/bin/tapbell").st_mode & 0o7777, 0o755)
        listed = subprocess.run(["dpkg", "-L", "tapbell"], capture_output=True, text=True, check=True).stdout.split()
        for path in (LAUNCHER, f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
                     f"/usr/share/icons/hicolor/48x48/apps/{APP_ID}.png",
                     f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                     "/usr/share/man/man1/tapbell.1.gz", "/usr/share/doc/tapbell/copyright",
                     "/usr/share/doc/tapbell/changelog.Debian.gz"):
            self.assertIn(path, listed)

    def test_first_run_keeps_the_settings_in_the_users_config_folder(self):
        d = self.desktop
        run = self.launch()
        box = run.wait_window("Tapbell", what="the first-run message box",
                              predicate=lambda w: "DIALOG" in d.window_types(w))
        d.activate(box)
        d.key("Return")
        main = run.wait_window("Tapbell", what="the main window",
                               predicate=lambda w: (d.geometry(w).width, d.geometry(w).height) == MAIN_CLIENT_SIZE
                               and "DIALOG" not in d.window_types(w))
        time.sleep(0.3)
        d.click(main, *SAVE)
        ini = os.path.join(self.home, ".config", "tapbell", "Tapbell.Ini")
        harness.wait_until(lambda: os.path.isfile(ini), what=f"the settings in {ini}")
        self.assertEqual(os.stat(ini).st_uid, self.user.pw_uid)
        self.assertFalse(os.path.exists("/usr/bin/Tapbell.Ini"))
        self.assertTrue(run.alive(), run.output())

    def test_an_alarm_set_on_the_command_line_rings(self):
        config = self.users_dir(".config/tapbell")
        ini = os.path.join(config, "Tapbell.Ini")
        with open(ini, "w", encoding="ascii") as f:
            f.write(BEEPS_INI)
        os.chown(ini, self.user.pw_uid, self.user.pw_gid)

        d = self.desktop
        run = self.launch(["0730c", "電話"], faketime=CLOCK)
        def armed():
            if not run.alive():
                raise AssertionError(f"tapbell ended with status {run.process.returncode}:\n{run.output()}")
            return any(d.title(w) == "電話 07:30" for w in d.managed_windows(run.pid))
        harness.wait_until(armed, what="the alarm armed for a phone call at 07:30")
        # BEEPS=2 rings three times, a second apart, from 07:30:00.
        starts = run.wait_bursts(3, timeout=30)
        for earlier, later in zip(starts, starts[1:]):
            self.assertTrue(0.75 < later - earlier < 1.25, f"sounds at {starts}")
        self.assertTrue(run.alive(), run.output())

    def test_an_ordinary_users_alarm_wakes_the_computer(self):
        # The postinst gave the helper its capability, where the file system holds one.
        done = subprocess.run(["getcap", HELPER], capture_output=True, text=True, check=True)
        self.assertEqual(done.stdout.split(), [HELPER, "cap_wake_alarm=ep"])

        config = self.users_dir(".config/tapbell")
        ini = os.path.join(config, "Tapbell.Ini")
        with open(ini, "w", encoding="ascii") as f:
            f.write(BEEPS_INI)
        os.chown(ini, self.user.pw_uid, self.user.pw_gid)
        day = wakeups.fake_day()
        run = self.launch(["0730c", "電話"], faketime=f"{day} 07:29:00")
        def armed():
            if not run.alive():
                raise AssertionError(f"tapbell ended with status {run.process.returncode}:\n{run.output()}")
            return wakeups.wake_ups(run.pid)
        found = harness.wait_until(armed, what="the wake-up armed")
        self.assertEqual([due for _, due in found], [wakeups.moment(day, "07:30")])
        helper = found[0][0]
        with open(f"/proc/{helper}/status") as f:
            status = dict(line.split(":\t", 1) for line in f.read().splitlines() if ":\t" in line)
        self.assertEqual(int(status["Uid"].split()[0]), self.user.pw_uid)
        self.assertEqual(int(status["CapEff"], 16), CAP_WAKE_ALARM_MASK)
        self.assertNotIn("cannot wake", run.output())


def main():
    global DEB
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb-dir", required=True)
    known, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        print("skipped: installing the package needs root")
        sys.exit(SKIPPED)
    if package_status() == "install ok installed":
        print("skipped: a tapbell package is installed on this machine already, and is left alone")
        sys.exit(SKIPPED)
    packages = glob.glob(os.path.join(known.deb_dir, "tapbell_*.deb"))
    if len(packages) != 1:
        sys.exit(f"expected one tapbell package in {known.deb_dir}, found {packages}")
    DEB = packages[0]
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
