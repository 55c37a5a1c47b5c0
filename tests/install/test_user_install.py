#!/usr/bin/python3
"""The per-user install (`make install` / `make uninstall`, that is
packaging/user-install) in a temporary home: the tapbell command found on that
home's PATH starts the program from its folder under ~/.local/share, which
keeps its settings there; uninstall takes away everything the install made
and nothing of the user's.

Run: /usr/bin/python3 tests/install/test_user_install.py --build-dir build
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

SCRIPT = os.path.join(harness.REPO_ROOT, "packaging", "user-install")
APP_ID = "io.github.tapbell.Tapbell"
BUILD_DIR = None

PROGRAM_DIR = ".local/share/tapbell"
MAIN_CLIENT_SIZE = (590, 321)
SAVE = (439, 306)  # 設定を保存, in the settings strip the first run opens
ICON_SIZES = ("16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256")


def tree(root):
    """{path relative to root: 'dir', 'file' or 'link'} of everything under root."""
    found = {}
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(base, name)
            kind = "link" if os.path.islink(path) else "dir" if os.path.isdir(path) else "file"
            found[os.path.relpath(path, root)] = kind
    return found


class UserInstallTest(unittest.TestCase):

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tapbell-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        # The program's output goes here, outside the home whose files are compared.
        self.logs = tempfile.mkdtemp(prefix="tapbell-logs-")
        self.addCleanup(shutil.rmtree, self.logs, ignore_errors=True)
        self.path = os.path.join(self.home, ".local", "bin") + ":/usr/bin:/bin"

    def env(self, base=None):
        env = dict(base or os.environ)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            env.pop(name, None)
        env.update(HOME=self.home, PATH=self.path)
        return env

    def user_install(self, *args, check=True):
        done = subprocess.run([SCRIPT, *args], env=self.env(), capture_output=True, text=True, timeout=60)
        if check:
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done

    def start_and_save_settings(self, command):
        """Runs the command on a private desktop, gets past the first-run box,
        saves the settings and waits for Tapbell.Ini in the program folder."""
        ini = os.path.join(self.home, PROGRAM_DIR, "Tapbell.Ini")
        with harness.Desktop() as desktop:
            log = os.path.join(self.logs, "tapbell.log")
            with open(log, "wb") as out:
                process = subprocess.Popen([command], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                           env=self.env(desktop.env()), cwd=self.home, start_new_session=True)
            run = harness.Tapbell(desktop, process, os.path.dirname(ini), log)
            try:
                box = run.wait_window("Tapbell", what="the first-run message box",
                                      predicate=lambda w: "DIALOG" in desktop.window_types(w))
                desktop.activate(box)
                desktop.key("Return")
                main = run.wait_window("Tapbell", what="the main window",
                                       predicate=lambda w: (desktop.geometry(w).width, desktop.geometry(w).height)
                                       == MAIN_CLIENT_SIZE and "DIALOG" not in desktop.window_types(w))
                time.sleep(0.3)
                desktop.click(main, *SAVE)
                harness.wait_until(lambda: os.path.isfile(ini), what="Tapbell.Ini in the program folder")
                self.assertTrue(run.alive(), run.output())
            finally:
                run.stop()

    def test_install_start_save_and_uninstall(self):
        before = tree(self.home)
        self.installed_output = self.user_install("install", BUILD_DIR).stdout
        installed = {p: kind for p, kind in tree(self.home).items() if p not in before}
        files = {PROGRAM_DIR + "/tapbell": "file", PROGRAM_DIR + "/tapbell-wakeup": "file", ".local/bin/tapbell": "link",
                 f".local/share/applications/{APP_ID}.desktop": "file",
                 f".local/share/icons/hicolor/scalable/apps/{APP_ID}.svg": "file"}
        files.update({f".local/share/icons/hicolor/{size}/apps/{APP_ID}.png": "file" for size in ICON_SIZES})
        for path, kind in files.items():
            self.assertEqual(installed.get(path), kind, path)
        command = os.path.join(self.home, ".local/bin/tapbell")
        self.assertEqual(os.readlink(command), os.path.join(self.home, PROGRAM_DIR, "tapbell"))
        self.assertTrue(os.access(command, os.X_OK))
        # Without root the helper gets no capability; the install says the command that gives it.
        helper = os.path.join(self.home, PROGRAM_DIR, "tapbell-wakeup")
        self.assertEqual(os.stat(helper).st_mode & 0o7777, 0o755)
        self.assertEqual(subprocess.run(["getcap", helper], capture_output=True, text=True).stdout, "")
        self.assertIn(f"sudo setcap cap_wake_alarm+ep {helper}\n", self.installed_output)

        launcher = os.path.join(self.home, f".local/share/applications/{APP_ID}.desktop")
        checked = subprocess.run(["desktop-file-validate", launcher], capture_output=True, text=True, timeout=30)
        self.assertEqual((checked.returncode, checked.stdout), (0, ""), checked.stderr)
        with open(launcher, encoding="utf-8") as f:
            self.assertIn(f"\nExec={command}\n", f.read())

        # Installing again, as an update does, changes nothing.
        self.user_install("install", BUILD_DIR)
        self.assertEqual({p: k for p, k in tree(self.home).items() if p not in before}, installed)

        self.assertEqual(shutil.which("tapbell", path=self.path), command)
        self.start_and_save_settings("tapbell")
        self.assertFalse(os.path.exists(os.path.join(self.home, ".config", "tapbell")),
                         "a program the user can write keeps its settings beside it")

        # The user's own voice and picture files, beside the settings.
        for name in ("Voice3.WAV", "Tapbell.BMP"):
            with open(os.path.join(self.home, PROGRAM_DIR, name), "wb") as f:
                f.write(b"mine")
        after_run = tree(self.home)
        self.user_install("uninstall")

        # Left: whatever the install did not make, and the folders it made
        # that still hold some of that.
        kept = {p: kind for p, kind in after_run.items() if p not in installed}
        kept.update({p: "dir" for p, kind in installed.items()
                     if kind == "dir" and any(q.startswith(p + "/") for q in kept)})
        self.assertEqual(tree(self.home), kept)
        for name in ("Tapbell.Ini", "Voice3.WAV", "Tapbell.BMP"):
            self.assertIn(f"{PROGRAM_DIR}/{name}", kept)

    def test_a_tapbell_command_of_the_users_own_is_left_alone(self):
        bin_dir = os.path.join(self.home, ".local", "bin")
        os.makedirs(bin_dir)
        mine = os.path.join(bin_dir, "tapbell")
        with open(mine, "w") as f:
            f.write("#!/bin/sh\necho mine\n")
        before = tree(self.home)
        done = self.user_install("install", BUILD_DIR, check=False)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("was not installed by Tapbell", done.stderr)
        self.assertEqual(tree(self.home), before)
        with open(mine) as f:
            self.assertEqual(f.read(), "#!/bin/sh\necho mine\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    known, rest = parser.parse_known_args()
    BUILD_DIR = os.path.abspath(known.build_dir)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
