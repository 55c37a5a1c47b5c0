/* compare-maptime: starts a program, times it from exec to its first window
 * on the screen, and keeps it running until told to end it.
 *
 * usage: compare-maptime [-t timeout_ms] [-n] -- PROGRAM [ARGS...]
 *
 * bench/maptime.c waits for one known title of the started process and ends
 * it a fixed time later. The programs compared by bench/compare are other
 * people's: their first window may be a main window or a tray icon, with
 * whatever title, and they must stay alive for the minute-long phases after
 * the start. So this one takes the first window of any title that carries
 * the _NET_WM_PID of the program or of a process it started, is at least
 * 2 x 2 pixels and becomes viewable (mapped with every ancestor: the window
 * manager's frame or the tray's embedder). Override-redirect windows count
 * only when embedded somewhere (Qt's tray icon is one); at the top level
 * they are menus and tooltips.
 * Like maptime it is event-driven: SubstructureNotify on the root sees every
 * new top-level window, and StructureNotify and PropertyChange on each of
 * them see its own map, reparenting and _NET_WM_PID wherever it goes. A tray
 * icon is reparented deeper than a frame (into an embedder inside the
 * taskbar), and may be mapped there before the tray itself is: so once one
 * of them is reparented, StructureNotify is asked of each of its new
 * ancestors too, and their own maps are seen.
 * Times are CLOCK_MONOTONIC, taken in the child just before execve and in
 * the parent as soon as the deciding event has been read.
 *
 * The program runs in a process group of its own. Printed, one per line:
 *   pid <pid>
 *   mapped_ms <exec to viewable, milliseconds>      (not with -n)
 *   window <id> <width>x<height> <title>            (not with -n)
 *   ready
 * Then it closes its X connection and waits for end-of-file (or a line) on
 * stdin, ends the program's process group with SIGTERM (SIGKILL after 3 s)
 * and exits 0. With -n it does not wait for a window. Exits 1 with a message
 * on stderr on a timeout or when the program ends before its window shows.
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { MaxCandidates = 8192 };

static Window candidates[MaxCandidates];
static int candidateCount;
static Atom netWmPid, netWmName, utf8String;
static pid_t child;

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int ignore_errors(Display *d, XErrorEvent *e)
{
    /* Windows come and go while we look at them: a BadWindow is no failure. */
    (void)d;
    (void)e;
    return 0;
}

static long window_pid(Display *d, Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(d, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data && format == 32 && count == 1)
        pid = (long)*(unsigned long *)data;
    if (data)
        XFree(data);
    return pid;
}

/* The title for the report: _NET_WM_NAME, else WM_NAME, else empty. */
static void window_title(Display *d, Window w, char *out, size_t size)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    out[0] = '\0';
    if (XGetWindowProperty(d, w, netWmName, 0, 256, False, utf8String, &type, &format, &count, &after, &data) == Success
        && data && format == 8 && count > 0) {
        snprintf(out, size, "%.*s", (int)count, (char *)data);
    } else {
        char *name = NULL;
        if (XFetchName(d, w, &name) && name) {
            snprintf(out, size, "%s", name);
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    for (char *c = out; *c; ++c)
        if (*c == '\n')
            *c = ' ';
}

static long parent_of(long pid)
{
    char path[64], buffer[512];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return -1;
    buffer[n] = '\0';
    /* The command name may hold spaces and parentheses: the fields after it
     * start behind its last ')'. */
    char *end = strrchr(buffer, ')');
    long ppid;
    char state;
    if (!end || sscanf(end + 1, " %c %ld", &state, &ppid) != 2)
        return -1;
    return ppid;
}

/* The program itself or a process it started (a launcher may exec or fork). */
static int ours(long pid)
{
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (pid == child)
            return 1;
        pid = parent_of(pid);
    }
    return 0;
}

static void watch(Display *d, Window w)
{
    if (candidateCount < MaxCandidates) {
        candidates[candidateCount++] = w;
        XSelectInput(d, w, StructureNotifyMask | PropertyChangeMask);
    }
}

static void watch_ancestors(Display *d, Window w)
{
    Window root, parent, *children = NULL;
    unsigned int count;
    for (int depth = 0; depth < 32 && XQueryTree(d, w, &root, &parent, &children, &count); ++depth) {
        if (children)
            XFree(children);
        children = NULL;
        if (parent == None || parent == root)
            break;
        XSelectInput(d, parent, StructureNotifyMask);
        w = parent;
    }
}

static int is_candidate(Window w)
{
    for (int i = 0; i < candidateCount; ++i)
        if (candidates[i] == w)
            return 1;
    return 0;
}

/* Reparented away from the root: into a frame or, for an override-redirect
 * window such as Qt's tray icon, a tray's embedder. */
static int embedded(Display *d, Window w)
{
    Window root, parent = None, *children = NULL;
    unsigned int count;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent != None && parent != root;
}

static Window first_viewable(Display *d, XWindowAttributes *found)
{
    for (int i = 0; i < candidateCount; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, candidates[i], &a) || a.map_state != IsViewable || a.width < 2 || a.height < 2)
            continue;
        if (a.override_redirect && !embedded(d, candidates[i]))
            continue;
        if (ours(window_pid(d, candidates[i]))) {
            *found = a;
            return candidates[i];
        }
    }
    return None;
}

static void end_child(void)
{
    if (child <= 0)
        return;
    kill(-child, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(child, NULL, WNOHANG) == child) {
            kill(-child, SIGKILL); /* anything it left behind in its group */
            child = 0;
            return;
        }
        usleep(10000);
    }
    kill(-child, SIGKILL);
    waitpid(child, NULL, 0);
    child = 0;
}

static int fail(const char *message)
{
    fprintf(stderr, "compare-maptime: %s\n", message);
    end_child();
    return 1;
}

int main(int argc, char **argv)
{
    int timeoutMs = 30000, noWait = 0, opt;
    while ((opt = getopt(argc, argv, "t:n")) != -1) {
        if (opt == 't')
            timeoutMs = atoi(optarg);
        else if (opt == 'n')
            noWait = 1;
        else
            return 2;
    }
    if (argc - optind < 1) {
        fprintf(stderr, "usage: compare-maptime [-t timeout_ms] [-n] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    char **program = argv + optind;

    Display *d = NULL;
    if (!noWait) {
        d = XOpenDisplay(NULL);
        if (!d) {
            fprintf(stderr, "compare-maptime: cannot open display\n");
            return 1;
        }
        XSetErrorHandler(ignore_errors);
        netWmPid = XInternAtom(d, "_NET_WM_PID", False);
        netWmName = XInternAtom(d, "_NET_WM_NAME", False);
        utf8String = XInternAtom(d, "UTF8_STRING", False);
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        XSync(d, False);
    }

    /* The child sends its clock reading just before execve; a close-on-exec
     * pipe, so end-of-file also tells that the exec happened. */
    int clockPipe[2];
    if (pipe2(clockPipe, O_CLOEXEC) != 0)
        return fail("pipe");
    child = fork();
    if (child < 0)
        return fail("fork");
    if (child == 0) {
        setpgid(0, 0);
        close(clockPipe[0]);
        if (d)
            close(ConnectionNumber(d));
        double t = now_ms();
        if (write(clockPipe[1], &t, sizeof t) != sizeof t)
            _exit(127);
        execvp(program[0], program);
        _exit(127);
    }
    setpgid(child, child); /* whichever of the two runs first */
    close(clockPipe[1]);
    double execMs = 0;
    if (read(clockPipe[0], &execMs, sizeof execMs) != sizeof execMs)
        return fail("no start time from the child");
    close(clockPipe[0]);
    printf("pid %d\n", (int)child);
    fflush(stdout);

    if (d) {
        Window root = DefaultRootWindow(d), target = None;
        XWindowAttributes attributes = {0};
        double deadline = execMs + timeoutMs, mappedMs = -1;
        while (mappedMs < 0) {
            while (!XPending(d)) {
                double left = deadline - now_ms();
                if (left <= 0)
                    return fail("timed out waiting for a window");
                struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
                if (poll(&p, 1, left > 200 ? 200 : (int)left + 1) < 0 && errno != EINTR)
                    return fail("poll");
                if (waitpid(child, NULL, WNOHANG) == child) {
                    child = 0;
                    return fail("the program ended before a window of it was shown");
                }
            }
            XEvent event;
            XNextEvent(d, &event);
            double received = now_ms();
            switch (event.type) {
            case CreateNotify:
                if (event.xcreatewindow.parent == root) {
                    watch(d, event.xcreatewindow.window);
                    break;
                }
                continue;
            case ReparentNotify:
                if (is_candidate(event.xreparent.window) && event.xreparent.parent != root)
                    watch_ancestors(d, event.xreparent.window);
                break;
            case MapNotify:
            case PropertyNotify:
            case ConfigureNotify:
                break;
            default:
                continue;
            }
            if ((target = first_viewable(d, &attributes)) != None)
                mappedMs = received;
        }
        char title[512];
        window_title(d, target, title, sizeof title);
        printf("mapped_ms %.3f\nwindow 0x%lx %dx%d %s\n", mappedMs - execMs, (unsigned long)target,
               attributes.width, attributes.height, title);
        XCloseDisplay(d);
    }
    printf("ready\n");
    fflush(stdout);

    /* Wait for the word to end it; reap it meanwhile if it ends by itself. */
    for (;;) {
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        int n = poll(&p, 1, 500);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            break; /* a line or end-of-file */
        if (child > 0 && waitpid(child, NULL, WNOHANG) == child) {
            fprintf(stderr, "compare-maptime: the program ended by itself\n");
            child = 0;
        }
    }
    end_child();
    return 0;
}
