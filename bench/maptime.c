/* maptime: starts a program and times it from exec to its first window on
 * the screen.
 *
 * usage: maptime [-t timeout_ms] [-w TITLE] [-r rss_delay_ms] [-s smaps_copy] -- PROGRAM [ARGS...]
 *        maptime -k [-t timeout_ms] [-w TITLE] [-n] -- PROGRAM [ARGS...]
 *
 * The first form is bench/startup.py's: it measures one start and ends the
 * program. The second, with -k, is bench/compare's: the programs compared
 * there must stay alive for the minute-long phases after the start, so the
 * program is kept running until told to end it.
 *
 * The window waited for is the first that becomes viewable (mapped with
 * every ancestor: the window manager's frame or a tray's embedder), is at
 * least 2 x 2 pixels and carries the _NET_WM_PID of the program or of a
 * process it started (a launcher may exec or fork); with -w its title
 * (_NET_WM_NAME, else WM_NAME) must also be TITLE. Without -w any title
 * will do: the programs compared are other people's, and their first window
 * may be a main window or a tray icon. Override-redirect windows count only
 * when embedded somewhere (Qt's tray icon is one); at the top level they are
 * menus and tooltips.
 *
 * It is event-driven, not polled: SubstructureNotify on the root sees every
 * new top-level window, and StructureNotify and PropertyChange on each of
 * them see its own map, reparenting and _NET_WM_PID wherever it goes. A tray
 * icon is reparented deeper than a frame (into an embedder inside the
 * taskbar), and may be mapped there before the tray itself is: so once one
 * of them is reparented, StructureNotify is asked of each of its new
 * ancestors too, and their own maps are seen.
 * Times are CLOCK_MONOTONIC, taken in the child just before execve and in
 * the parent as soon as the deciding event has been read.
 *
 * The program runs in a process group of its own, and ending it is SIGTERM
 * to that group, SIGKILL after 3 s, so that what it started ends with it.
 * Printed, one per line:
 *   pid <pid>                                            (at once)
 *   mapped_ms <exec to viewable, milliseconds, 3 decimals>
 *   cpu_ms <CPU time of all its threads until then, from the schedstat of each /proc/PID/task>
 *   window <id> <width>x<height> <title>
 * then without -k:
 *   rss_kb <VmRSS of the process rss_delay_ms (default 2000) after mapping>
 * and with -s, /proc/PID/smaps copied to smaps_copy at the same moment as
 * rss_kb; then it ends the program and exits 0.
 * With -k instead:
 *   ready
 * then it closes its X connection, waits for end-of-file (or a line) on
 * stdin, ends the program and exits 0. With -n as well it waits for no
 * window and prints only pid and ready.
 * Exits 1 with a message on stderr on a timeout or when the program ends
 * before its window shows, 2 on a wrong command line.
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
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

/* _NET_WM_NAME, else WM_NAME, else empty; on one line. */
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

/* The program itself or a process it started. */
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

/* The first window of the program on the screen, titled `title` unless that is NULL. */
static Window first_viewable(Display *d, const char *title, XWindowAttributes *found)
{
    for (int i = 0; i < candidateCount; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, candidates[i], &a) || a.map_state != IsViewable || a.width < 2 || a.height < 2)
            continue;
        if (a.override_redirect && !embedded(d, candidates[i]))
            continue;
        if (!ours(window_pid(d, candidates[i])))
            continue;
        if (title) {
            char shown[1024];
            window_title(d, candidates[i], shown, sizeof shown);
            if (strcmp(shown, title) != 0)
                continue;
        }
        *found = a;
        return candidates[i];
    }
    return None;
}

static long vm_rss_kb(pid_t pid)
{
    char path[64], line[256];
    long kb = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

/* CPU time on record for every thread of the process, in milliseconds. */
static double cpu_ms(pid_t pid)
{
    char path[320];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *tasks = opendir(path);
    if (!tasks)
        return -1;
    unsigned long long total = 0, ns;
    struct dirent *task;
    while ((task = readdir(tasks))) {
        if (task->d_name[0] == '.')
            continue;
        snprintf(path, sizeof path, "/proc/%d/task/%s/schedstat", (int)pid, task->d_name);
        FILE *f = fopen(path, "r");
        if (f) {
            if (fscanf(f, "%llu", &ns) == 1)
                total += ns;
            fclose(f);
        }
    }
    closedir(tasks);
    return total / 1e6;
}

static void copy_smaps(pid_t pid, const char *target)
{
    char path[64], buffer[65536];
    snprintf(path, sizeof path, "/proc/%d/smaps", (int)pid);
    FILE *in = fopen(path, "r"), *out = fopen(target, "w");
    size_t n;
    while (in && out && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
        fwrite(buffer, 1, n, out);
    if (in)
        fclose(in);
    if (out)
        fclose(out);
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
    fprintf(stderr, "maptime: %s\n", message);
    end_child();
    return 1;
}

static int usage(void)
{
    fprintf(stderr, "usage: maptime [-t timeout_ms] [-w TITLE] [-r rss_delay_ms] [-s smaps_copy] -- PROGRAM [ARGS...]\n"
                    "       maptime -k [-t timeout_ms] [-w TITLE] [-n] -- PROGRAM [ARGS...]\n");
    return 2;
}

/* Waits for the first window of the program; prints what it found. */
static int time_first_window(Display *d, const char *title, double execMs, int timeoutMs)
{
    Window root = DefaultRootWindow(d), target = None;
    XWindowAttributes attributes = {0};
    double deadline = execMs + timeoutMs, mappedMs = -1;
    while (mappedMs < 0) {
        while (!XPending(d)) {
            double left = deadline - now_ms();
            if (left <= 0)
                return fail("timed out waiting for the window");
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            if (poll(&p, 1, left > 200 ? 200 : (int)left + 1) < 0 && errno != EINTR)
                return fail("poll");
            if (waitpid(child, NULL, WNOHANG) == child) {
                child = 0;
                return fail("the program ended before its window was shown");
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
        if ((target = first_viewable(d, title, &attributes)) != None)
            mappedMs = received;
    }
    double cpuMs = cpu_ms(child);
    char shown[1024];
    window_title(d, target, shown, sizeof shown);
    printf("mapped_ms %.3f\ncpu_ms %.3f\nwindow 0x%lx %dx%d %s\n", mappedMs - execMs, cpuMs, (unsigned long)target,
           attributes.width, attributes.height, shown);
    fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    int timeoutMs = 30000, rssDelayMs = -1, keep = 0, noWindow = 0, opt;
    const char *title = NULL, *smapsCopy = NULL;
    while ((opt = getopt(argc, argv, "t:w:r:s:kn")) != -1) {
        if (opt == 't')
            timeoutMs = atoi(optarg);
        else if (opt == 'w')
            title = optarg;
        else if (opt == 'r')
            rssDelayMs = atoi(optarg);
        else if (opt == 's')
            smapsCopy = optarg;
        else if (opt == 'k')
            keep = 1;
        else if (opt == 'n')
            noWindow = 1;
        else
            return usage();
    }
    /* Each mode's own options only: one that would be ignored is a mistake. */
    if (argc - optind < 1 || (keep && (rssDelayMs >= 0 || smapsCopy)) || (noWindow && (!keep || title)))
        return usage();
    if (rssDelayMs < 0)
        rssDelayMs = 2000;
    char **program = argv + optind;

    Display *d = NULL;
    if (!noWindow) {
        d = XOpenDisplay(NULL);
        if (!d) {
            fprintf(stderr, "maptime: cannot open display\n");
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
        int failed = time_first_window(d, title, execMs, timeoutMs);
        if (failed)
            return failed;
        XCloseDisplay(d);
    }

    if (!keep) {
        usleep((useconds_t)rssDelayMs * 1000);
        printf("rss_kb %ld\n", vm_rss_kb(child));
        if (smapsCopy)
            copy_smaps(child, smapsCopy);
        fflush(stdout);
        end_child();
        return 0;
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
            fprintf(stderr, "maptime: the program ended by itself\n");
            child = 0;
        }
    }
    end_child();
    return 0;
}
