#!/usr/bin/python3
"""The wake-up helper, tapbell-wakeup, run as Tapbell runs it: its one argument
is a moment, its standard input a pipe. It arms one CLOCK_REALTIME_ALARM timer
(clock 8 in /proc/PID/fdinfo) for a sane moment and refuses anything else with
a word and no timer; it keeps CAP_WAKE_ALARM alone; it ends at its moment, when
told to, and with its parent however the parent ends; an ordinary user gets the
timer only from the file's capability.

Needs root (setcap, and running as another user); run by anyone else it exits 77.

Run (as root): /usr/bin/python3 tests/platform/test_wakeup_helper.py --helper build/tapbell-wakeup
"""

import argparse
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from wakeups import CLOCK_REALTIME_ALARM, gone, timers_of  # noqa: E402

SKIPPED = 77
CAP_WAKE_ALARM_MASK = 1 << 35
TWO_DAYS = 2 * 24 * 60 * 60
LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
HELPER = None


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {timeout} s for {what}")
        time.sleep(0.02)


def status_fields(pid):
    with open(f"/proc/{pid}/status") as f:
        return dict(line.split(":\t", 1) for line in f.read().splitlines() if ":\t" in line)


class Helper:
    """The helper started on a pipe whose writing end the test holds, as Tapbell does."""

    def __init__(self, moment, user=None, env=None, pass_fds=(), program=None, setpriv=()):
        reading, self.writing = os.pipe()
        argv = [program or HELPER, str(moment)]
        if user:
            setpriv = (f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", *setpriv)
        if setpriv:
            argv = ["setpriv", *setpriv, "--", *argv]
        self.process = subprocess.Popen(argv, stdin=reading, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        env=env if env is not None else {}, pass_fds=pass_fds)
        os.close(reading)

    @property
    def pid(self):
        return self.process.pid

    def wait_armed(self):
        def armed():
            if self.process.poll() is not None:
                raise AssertionError(f"the helper ended with status {self.process.returncode}: {self.error()}")
            return timers_of(self.pid)
        return wait_until(armed, 5, "the helper's timer")

    def end_input(self):
        if self.writing is not None:
            os.close(self.writing)
            self.writing = None

    def wait(self, timeout=5):
        return self.process.wait(timeout=timeout)

    def error(self):
        return self.process.stderr.read().decode("utf-8", errors="replace")

    def close(self):
        self.end_input()
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()


def now():
    return int(time.time())


class HelperTest(unittest.TestCase):

    def start(self, moment, **kwargs):
        helper = Helper(moment, **kwargs)
        self.addCleanup(helper.close)
        return helper

    def assert_one_alarm_timer_for(self, helper, moment):
        timers = helper.wait_armed()
        self.assertEqual(len(timers), 1, timers)
        clock_id, absolute, due = timers[0]
        self.assertEqual(clock_id, CLOCK_REALTIME_ALARM)
        self.assertTrue(absolute, "an absolute time on the wall clock")
        self.assertAlmostEqual(due, moment, delta=1.0)

    def test_refusals_arm_nothing_and_say_why(self):
        t = now()
        cases = [
            ((), "takes one argument"),
            ((str(t + 60), str(t + 120)), "takes one argument"),
            (("",), "takes one argument"),
            (("soon",), "takes one argument"),
            (("+" + str(t + 60),), "takes one argument"),
            (("-60",), "takes one argument"),
            ((" " + str(t + 60),), "takes one argument"),
            ((str(t + 60) + " ",), "takes one argument"),
            (("0" + str(t + 60),), "takes one argument"),
            ((str(t + 60) + ".5",), "takes one argument"),
            ((hex(t + 60),), "takes one argument"),
            (("9" * 13,), "takes one argument"),
            (("9" * 12,), "more than two days ahead"),
            ((str(t - 5),), "has passed"),
            ((str(t + TWO_DAYS + 60),), "more than two days ahead"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                reading, writing = os.pipe()
                # The pipe stays open: only a refusal ends the helper.
                done = subprocess.run([HELPER, *args], stdin=reading, capture_output=True, env={}, timeout=5)
                os.close(reading)
                os.close(writing)
                self.assertEqual(done.returncode, 2)
                self.assertIn(said, done.stderr.decode())
                self.assertEqual(done.stderr.decode().count("\n"), 1)
                self.assertEqual(done.stdout, b"")

    def test_standard_input_that_is_no_pipe_is_refused(self):
        with tempfile.TemporaryFile() as regular:
            for name, source in (("null", subprocess.DEVNULL), ("file", regular)):
                with self.subTest(name):
                    done = subprocess.run([HELPER, str(now() + 60)], stdin=source, capture_output=True, env={},
                                          timeout=5)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn("must be a pipe", done.stderr.decode())

    def test_arms_one_alarm_timer_for_its_moment_and_keeps_nothing_else(self):
        moment = now() + 100
        # A file the parent left open is closed; the environment changes
        # nothing; capabilities handed down are not kept.
        with tempfile.TemporaryFile() as inherited:
            helper = self.start(moment, pass_fds=(inherited.fileno(),),
                                setpriv=("--inh-caps=+net_raw,+wake_alarm", "--ambient-caps=+net_raw,+wake_alarm"),
                                env={"TZ": "Asia/Tokyo", "LC_ALL": "ja_JP.UTF-8", "POSIXLY_CORRECT": "1"})
            self.assert_one_alarm_timer_for(helper, moment)
            # Standard input, output and error, and the timer.
            self.assertEqual(sorted(int(fd) for fd in os.listdir(f"/proc/{helper.pid}/fd")), [0, 1, 2, 3])
        status = status_fields(helper.pid)
        # Run by root it holds every capability at first: all are gone but the one.
        for field in ("CapEff", "CapPrm", "CapBnd"):
            self.assertEqual(int(status[field], 16), CAP_WAKE_ALARM_MASK, field)
        self.assertEqual(int(status["CapInh"], 16), 0)
        self.assertEqual(int(status["CapAmb"], 16), 0)
        self.assertEqual(status["NoNewPrivs"].strip(), "1")

    def test_ends_at_its_moment(self):
        helper = self.start(now() + 2)
        helper.wait_armed()
        self.assertEqual(helper.wait(timeout=5), 0)

    def test_ends_when_told_and_when_its_pipe_closes(self):
        for how in ("a byte", "the pipe's end"):
            with self.subTest(how):
                helper = self.start(now() + 100)
                helper.wait_armed()
                if how == "a byte":
                    os.write(helper.writing, b"\n")
                else:
                    helper.end_input()
                self.assertEqual(helper.wait(timeout=2), 0)
                self.assertEqual(helper.error(), "")

    def test_ends_when_its_parent_is_killed(self):
        # The parent blocks and ignores SIGTERM, which the helper must not take
        # over; the test keeps the pipe open, so only the parent's death can end it.
        parent_code = ("import signal, subprocess, sys, time\n"
                       "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})\n"
                       "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                       "helper = subprocess.Popen([sys.argv[1], sys.argv[2]], env={})\n"
                       "print(helper.pid, flush=True)\n"
                       "time.sleep(60)\n")
        for parent_signal, helper_signal in ((signal.SIGKILL, None), (None, signal.SIGTERM)):
            with self.subTest(parent=parent_signal, helper=helper_signal):
                reading, writing = os.pipe()
                self.addCleanup(os.close, writing)
                parent = subprocess.Popen(["/usr/bin/python3", "-c", parent_code, HELPER, str(now() + 100)],
                                          stdin=reading, stdout=subprocess.PIPE)
                os.close(reading)
                self.addCleanup(parent.wait)
                self.addCleanup(parent.kill)
                pid = int(parent.stdout.readline())
                wait_until(lambda: timers_of(pid), 5, "the helper's timer")
                if parent_signal:
                    parent.send_signal(parent_signal)
                else:
                    os.kill(pid, helper_signal)
                wait_until(lambda: gone(pid), 2, "the helper to end")
                parent.stdout.close()


@unittest.skipUnless(shutil.which("setcap"), "setcap is not installed")
class OrdinaryUserTest(unittest.TestCase):
    """Run by an ordinary user, from a copy of its own the user can reach."""

    def setUp(self):
        self.user = pwd.getpwnam("nobody")
        folder = tempfile.mkdtemp(prefix="tapbell-wakeup-")
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)
        self.program = os.path.join(folder, "tapbell-wakeup")
        shutil.copy(HELPER, self.program)
        os.chmod(self.program, 0o755)

    def start(self, moment, env=None):
        helper = Helper(moment, user=self.user, env=env, program=self.program)
        self.addCleanup(helper.close)
        return helper

    def test_without_the_capability_it_says_so_and_ends(self):
        helper = self.start(now() + 100)
        self.assertEqual(helper.wait(), 3)
        self.assertIn("CAP_WAKE_ALARM", helper.error())

    def test_with_the_capability_it_arms_and_a_faked_clock_is_ignored(self):
        done = subprocess.run(["setcap", "cap_wake_alarm+ep", self.program], capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest(f"this file system holds no capabilities: {done.stderr.strip()}")
        moment = now() + 100
        # The loader ignores a preloaded library for a program with a
        # capability: the helper's clock is the system's.
        helper = self.start(moment, env={"LD_PRELOAD": LIBFAKETIME, "FAKETIME": "@2001-01-01 00:00:00"})
        HelperTest.assert_one_alarm_timer_for(self, helper, moment)
        status = status_fields(helper.pid)
        self.assertEqual(int(status["Uid"].split()[1], 10), self.user.pw_uid)
        self.assertEqual(int(status["CapEff"], 16), CAP_WAKE_ALARM_MASK)
        helper.end_input()
        self.assertEqual(helper.wait(), 0)


def main():
    global HELPER
    parser = argparse.ArgumentParser()
    parser.add_argument("--helper", required=True)
    known, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        print("skipped: the helper's tests run other users' processes and set capabilities, which needs root")
        sys.exit(SKIPPED)
    HELPER = os.path.abspath(known.helper)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
