/* maptime: runs a program and times it from exec to its window being mapped.
 *
 * usage: maptime [-t timeout_ms] [-r rss_delay_ms] [-s smaps_copy] TITLE -- PROGRAM [ARGS...]
 *
 * Watches the X display for a top-level window of the started process
 * (_NET_WM_PID) named TITLE (_NET_WM_NAME or WM_NAME) to become viewable,
 * that is mapped with every ancestor (the window manager's frame) mapped
 * too. It is event-driven, not polled: SubstructureNotify on the root sees
 * each new top-level window and each frame being mapped, and StructureNotify
 * on every new top-level window sees its own MapNotify wherever the window
 * manager has reparented it. Times are CLOCK_MONOTONIC, taken in the child
 * just before execve and in the parent as soon as the deciding event has
 * been read.
 *
 * Prints, one per line:
 *   pid <pid>
 *   mapped_ms <exec to viewable, milliseconds, 3 decimals>
 *   cpu_ms <CPU time of all its threads until then, from the schedstat of each /proc/PID/task>
 *   rss_kb <VmRSS of the process rss_delay_ms after mapping>
 * and with -s, copies /proc/PID/smaps to smaps_copy at the same moment as rss_kb.
 * then ends the process with SIGTERM (SIGKILL after 3 s) and exits 0.
 * Exits 1 (with a message on stderr) on a timeout or an error.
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

enum { MaxCandidates = 4096 };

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

static int has_title(Display *d, Window w, const char *title)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    int match = 0;
    if (XGetWindowProperty(d, w, netWmName, 0, 1024, False, utf8String, &type, &format, &count, &after, &data) == Success
        && data && format == 8)
        match = strlen(title) == count && memcmp(data, title, count) == 0;
    if (data)
        XFree(data);
    if (!match) {
        char *name = NULL;
        if (XFetchName(d, w, &name) && name) {
            match = strcmp(name, title) == 0;
            XFree(name);
        }
    }
    return match;
}

static void watch(Display *d, Window w)
{
    if (candidateCount < MaxCandidates) {
        candidates[candidateCount++] = w;
        XSelectInput(d, w, StructureNotifyMask | PropertyChangeMask);
    }
}

static int target_viewable(Display *d, const char *title)
{
    for (int i = 0; i < candidateCount; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, candidates[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (window_pid(d, candidates[i]) == child && has_title(d, candidates[i], title))
            return 1;
    }
    return 0;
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
    kill(child, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(child, NULL, WNOHANG) == child)
            return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
}

static int fail(const char *message)
{
    fprintf(stderr, "maptime: %s\n", message);
    end_child();
    return 1;
}

int main(int argc, char **argv)
{
    int timeoutMs = 10000, rssDelayMs = 2000, opt;
    const char *smapsCopy = NULL;
    while ((opt = getopt(argc, argv, "t:r:s:")) != -1) {
        if (opt == 't')
            timeoutMs = atoi(optarg);
        else if (opt == 'r')
            rssDelayMs = atoi(optarg);
        else if (opt == 's')
            smapsCopy = optarg;
        else
            return 2;
    }
    if (argc - optind < 2) {
        fprintf(stderr, "usage: maptime [-t timeout_ms] [-r rss_delay_ms] [-s smaps_copy] TITLE -- PROGRAM [ARGS...]\n");
        return 2;
    }
    const char *title = argv[optind];
    char **program = argv + optind + 1;

    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "maptime: cannot open display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    netWmPid = XInternAtom(d, "_NET_WM_PID", False);
    netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    utf8String = XInternAtom(d, "UTF8_STRING", False);
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    /* The child sends its clock reading just before execve; a close-on-exec
     * pipe, so end-of-file also tells that the exec happened. */
    int clockPipe[2];
    if (pipe2(clockPipe, O_CLOEXEC) != 0)
        return fail("pipe");
    child = fork();
    if (child < 0)
        return fail("fork");
    if (child == 0) {
        close(clockPipe[0]);
        double t = now_ms();
        if (write(clockPipe[1], &t, sizeof t) != sizeof t)
            _exit(127);
        execvp(program[0], program);
        _exit(127);
    }
    close(clockPipe[1]);
    double execMs = 0;
    if (read(clockPipe[0], &execMs, sizeof execMs) != sizeof execMs)
        return fail("no start time from the child");
    close(clockPipe[0]);

    double deadline = execMs + timeoutMs, mappedMs = -1;
    while (mappedMs < 0) {
        while (!XPending(d)) {
            double left = deadline - now_ms();
            if (left <= 0)
                return fail("timed out waiting for the window");
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            if (poll(&p, 1, (int)left + 1) < 0 && errno != EINTR)
                return fail("poll");
            if (waitpid(child, NULL, WNOHANG) == child) {
                child = 0;
                return fail("the program ended before its window was mapped");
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
        case MapNotify:
        case ReparentNotify:
        case PropertyNotify:
            break;
        default:
            continue;
        }
        if (target_viewable(d, title))
            mappedMs = received;
    }
    double cpuMs = cpu_ms(child);

    printf("pid %d\nmapped_ms %.3f\ncpu_ms %.3f\n", (int)child, mappedMs - execMs, cpuMs);
    fflush(stdout);
    usleep((useconds_t)rssDelayMs * 1000);
    printf("rss_kb %ld\n", vm_rss_kb(child));
    if (smapsCopy)
        copy_smaps(child, smapsCopy);
    fflush(stdout);
    end_child();
    XCloseDisplay(d);
    return 0;
}
