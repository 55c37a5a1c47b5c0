"""Wake-ups from sleep armed by a process and its descendants: the timerfds on
CLOCK_REALTIME_ALARM (clock 8) that /proc shows, with the moment each is due.

The wake-up helper runs on the system's clock, whatever clock the program is
given: a test that fakes the program's clock starts it on a day not far from
today (see fake_day), so that the alarm's moment is ahead of the real clock
too and the helper arms it.
"""

import datetime
import os
import re
import time

CLOCK_REALTIME_ALARM = 8


def descendants(pid):
    """pid and every living process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if fields[0] != "Z":
            children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def timers_of(process):
    """[(clock id, whether set for an absolute time, moment due in seconds
    since the epoch)] of the timerfds one process holds."""
    found = []
    try:
        fds = os.listdir(f"/proc/{process}/fd")
    except (FileNotFoundError, ProcessLookupError):
        return found
    for fd in fds:
        try:
            if os.readlink(f"/proc/{process}/fd/{fd}") != "anon_inode:[timerfd]":
                continue
            with open(f"/proc/{process}/fdinfo/{fd}") as f:
                info = f.read()
        except (FileNotFoundError, ProcessLookupError):
            continue
        left = re.search(r"it_value: \((\d+), (\d+)\)", info)
        found.append((int(re.search(r"clockid: (\d+)", info).group(1)),
                      int(re.search(r"settime flags: (\d+)", info).group(1)) & 1 == 1,
                      time.time() + int(left.group(1)) + int(left.group(2)) / 1e9))
    return found


def wake_ups(pid):
    """[(process id, moment due in whole seconds since the epoch)] of every
    wake-up timer held in the process tree of pid."""
    return [(process, round(due)) for process in descendants(pid)
            for clock, _, due in timers_of(process) if clock == CLOCK_REALTIME_ALARM]


def gone(pid):
    """Whether the process has ended (a zombie waiting for its parent counts)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def fake_day():
    """Tomorrow's date as YYYY-MM-DD: a faked clock that starts on it at any
    time of day is less than two days ahead of the real one."""
    return (datetime.date.today() + datetime.timedelta(days=1)).isoformat()


def moment(day, hh_mm):
    """Seconds since the epoch of hh:mm:00 local time on day (YYYY-MM-DD)."""
    return int(time.mktime(time.strptime(f"{day} {hh_mm}:00", "%Y-%m-%d %H:%M:%S")))
