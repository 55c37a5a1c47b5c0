/* Asks a window, as a window manager does, whether its program answers:
 * sends _NET_WM_PING to WINDOW every INTERVAL milliseconds (default 200)
 * and prints a line for each ping: the milliseconds until the answer came,
 * or "unanswered" when none came within 5 s. Prints "gone" and ends once the
 * window no longer exists; otherwise runs until it is killed.
 *
 *   wm_ping WINDOW [INTERVAL]
 *
 * The program answers by sending the message back to the root window, for
 * the clients that select structure events there (Qt) or redirect its
 * children (the window manager).
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#define ANSWER_TIMEOUT_MS 5000

static int windowGone;

static int onError(Display* display, XErrorEvent* error)
{
    (void)display;
    if (error->error_code == BadWindow)
        windowGone = 1;
    return 0;
}

static double nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

static Bool isPropertyNotify(Display* display, XEvent* event, XPointer window)
{
    (void)display;
    return event->type == PropertyNotify && event->xproperty.window == *(Window*)window;
}

/* The X server's time, from a change to a property of our own window. */
static Time serverTime(Display* display, Window own, Atom property)
{
    XEvent event;
    XChangeProperty(display, own, property, XA_STRING, 8, PropModeAppend, (const unsigned char*)"", 0);
    XIfEvent(display, &event, isPropertyNotify, (XPointer)&own);
    return event.xproperty.time;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: wm_ping WINDOW [INTERVAL]\n");
        return 2;
    }
    const Window window = strtoul(argv[1], NULL, 0);
    const int interval = argc > 2 ? atoi(argv[2]) : 200;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "wm_ping: no display\n");
        return 1;
    }
    XSetErrorHandler(onError);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, StructureNotifyMask);
    const Window own = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, own, PropertyChangeMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const Atom stamp = XInternAtom(display, "WM_PING_STAMP", False);
    setvbuf(stdout, NULL, _IOLBF, 0);

    for (;;) {
        const Time time = serverTime(display, own, stamp);
        XEvent message = {0};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = protocols;
        message.xclient.format = 32;
        message.xclient.data.l[0] = (long)ping;
        message.xclient.data.l[1] = (long)time;
        message.xclient.data.l[2] = (long)window;
        XSendEvent(display, window, False, NoEventMask, &message);
        XSync(display, False);
        if (windowGone) {
            printf("gone\n");
            return 0;
        }
        const double sent = nowMs();
        int answered = 0;
        while (!answered && nowMs() - sent < ANSWER_TIMEOUT_MS) {
            if (!XPending(display)) {
                struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
                poll(&connection, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            answered = event.type == ClientMessage && event.xclient.message_type == protocols
                && (Atom)event.xclient.data.l[0] == ping && (Time)event.xclient.data.l[1] == time
                && (Window)event.xclient.data.l[2] == window;
        }
        if (answered)
            printf("%.0f\n", nowMs() - sent);
        else
            printf("unanswered\n");
        usleep(interval * 1000);
    }
}
