/*
 * tapbell-wakeup: wakes the computer from sleep for Tapbell's alarm.
 *
 *     tapbell-wakeup SECONDS
 *
 * SECONDS is the alarm's moment, in whole seconds since 1970-01-01 00:00 UTC.
 * The helper arms one CLOCK_REALTIME_ALARM timer for it, which brings a
 * suspended computer back at that moment, and lives until the moment has come,
 * until anything arrives on its standard input (a pipe from Tapbell: a byte,
 * or the pipe's end when Tapbell closes it or ends), or until its parent ends.
 *
 * It is the one part of Tapbell that holds a privilege, CAP_WAKE_ALARM, given
 * to this file with `setcap cap_wake_alarm+ep`. So it keeps nothing else, not
 * even that for a program it might run (it runs none), reads no file and no
 * environment variable, takes its one argument strictly, and never outlives
 * the program that started it.
 *
 * Exit status: 0 the moment came or the helper was told to end; 2 the
 * argument or standard input was refused; 3 this computer may not or cannot
 * be woken; 1 anything else.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

enum { Ended = 0, Failed = 1, Refused = 2, CannotWake = 3 };

/* An alarm is at most a day ahead, a day and an hour across a change to
   winter time; anything beyond two days is no alarm's moment. */
static const long long LongestWait = 2LL * 24 * 60 * 60;
/* 12 digits reach far past any sane moment, and cannot overflow. */
static const size_t LongestMoment = 12;

static void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("tapbell-wakeup: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}

/* Whatever the parent blocked or ignored is undone: the helper must end on
   the signals that end a session. */
static int resetSignals(void)
{
    sigset_t none;
    sigemptyset(&none);
    if (sigprocmask(SIG_SETMASK, &none, NULL) != 0)
        return -1;
    struct sigaction byDefault;
    memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &byDefault, NULL); /* SIGKILL, SIGSTOP and the C library's own refuse: fine */
    return 0;
}

/* CAP_WAKE_ALARM in the effective and permitted sets, where it is at all, and
   nothing else anywhere: no inheritable capability (and so, the kernel sees
   to it, no ambient one), none in the bounding set where it may be dropped
   (run by root), and no new privilege from any program run after (there is
   none). */
static int keepOnlyWakeAlarm(void)
{
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3];
    if (syscall(SYS_capget, &header, sets) != 0)
        return -1;
    if (sets[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) {
        for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
            if (cap != CAP_WAKE_ALARM && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
                return -1;
        }
    }
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
        const __u32 keep = i == CAP_TO_INDEX(CAP_WAKE_ALARM) ? CAP_TO_MASK(CAP_WAKE_ALARM) : 0;
        sets[i].permitted &= keep;
        sets[i].effective = sets[i].permitted;
        sets[i].inheritable = 0;
    }
    if (syscall(SYS_capset, &header, sets) != 0)
        return -1;
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
}

/* Decimal digits only: no sign, space, leading zero or other base. */
static int parseMoment(const char *text, long long *moment)
{
    const size_t length = strlen(text);
    if (length == 0 || length > LongestMoment || text[0] == '0')
        return -1;
    long long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    *moment = value;
    return 0;
}

/* Anything on standard input, or its end: Tapbell asks the helper to end, or
   has ended. */
static int toldToEnd(int timeoutMs)
{
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, timeoutMs) > 0;
}

int main(int argc, char **argv)
{
    /* First of all: the kernel ends the helper when its parent ends, even
       killed. A capability-holding program starts without this setting, so
       only the helper itself can make it. */
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) {
        say("cannot tie itself to its parent: %s", strerror(errno));
        return Failed;
    }
    if (resetSignals() != 0 || close_range(3, ~0U, 0) != 0) {
        say("cannot set itself up: %s", strerror(errno));
        return Failed;
    }
    if (keepOnlyWakeAlarm() != 0) {
        say("cannot give up its capabilities: %s", strerror(errno));
        return Failed;
    }

    long long moment = 0;
    if (argc != 2 || parseMoment(argv[1], &moment) != 0) {
        say("takes one argument, the moment to wake the computer at in whole seconds since "
            "1970-01-01 00:00 UTC (digits only), and is started by Tapbell");
        return Refused;
    }
    struct stat input;
    if (fstat(STDIN_FILENO, &input) != 0 || !(S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode))) {
        say("standard input must be a pipe from Tapbell, whose end ends the helper");
        return Refused;
    }
    /* The parent may have ended before the kernel was told to end the helper
       with it: its end of the pipe is closed then, and the helper has been
       handed to another process. */
    if (getppid() == 1 || toldToEnd(0))
        return Ended;

    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        say("cannot read the clock: %s", strerror(errno));
        return Failed;
    }
    if (moment <= (long long)now.tv_sec) {
        say("%lld has passed (the clock reads %lld); no wake-up is armed", moment, (long long)now.tv_sec);
        return Refused;
    }
    if (moment - (long long)now.tv_sec > LongestWait) {
        say("%lld is more than two days ahead (the clock reads %lld); no wake-up is armed", moment,
            (long long)now.tv_sec);
        return Refused;
    }

    const int timer = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (timer < 0) {
        if (errno == EPERM)
            say("may not wake the computer: it needs the CAP_WAKE_ALARM capability, which "
                "`setcap cap_wake_alarm+ep` on this file gives it");
        else
            say("this computer has no clock that can wake it: %s", strerror(errno));
        return CannotWake;
    }
    /* An absolute time on the wall clock: a clock set while it waits moves
       the wake-up with the alarm's time of day. */
    struct itimerspec due;
    memset(&due, 0, sizeof due);
    due.it_value.tv_sec = (time_t)moment;
    if (timerfd_settime(timer, TFD_TIMER_ABSTIME, &due, NULL) != 0) {
        say("cannot arm the wake-up: %s", strerror(errno));
        return Failed;
    }

    struct pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {timer, POLLIN, 0}};
    while (poll(waits, 2, -1) < 0) {
        if (errno != EINTR) {
            say("cannot wait: %s", strerror(errno));
            return Failed;
        }
    }
    return Ended;
}
