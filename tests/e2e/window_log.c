/* Follows every top-level window as a desktop's taskbar does, and says on
 * standard output what happens to it, one line per event:
 *
 *   <seconds> create|map|unmap|destroy <window>
 *   <seconds> reparent <window> <new parent>
 *   <seconds> focus-in|focus-out <window>
 *   <seconds> prop <window> <property> <value...>
 *   <seconds> message <window> <type> <five 32-bit fields>
 *
 * Seconds are CLOCK_MONOTONIC's, windows in hex. A window's properties are
 * read as soon as each change is heard (its state, title and hints), as a
 * taskbar or pager reads them; the root's properties are told by name only
 * (and _NET_ACTIVE_WINDOW with its value). A message is a request sent to
 * the root window: to the window manager, by a program, a pager or a tool.
 * Prints "ready" once it listens; runs until its display closes or it is
 * ended.
 */
#define _POSIX_C_SOURCE 200809L  // clock_gettime

#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static xcb_connection_t* connection;
static xcb_window_t root;

static double now(void)
{
    struct timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return (double)time.tv_sec + (double)time.tv_nsec / 1e9;
}

static const char* atomName(xcb_atom_t atom, char* name, size_t size)
{
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), NULL);
    if (!reply) {
        snprintf(name, size, "atom-%u", (unsigned)atom);
        return name;
    }
    int length = xcb_get_atom_name_name_length(reply);
    if ((size_t)length >= size)
        length = (int)size - 1;
    memcpy(name, xcb_get_atom_name_name(reply), (size_t)length);
    name[length] = 0;
    free(reply);
    return name;
}

// The property's value as it is now: text, atoms by name, or numbers.
static void printValue(xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), NULL);
    if (!reply) {
        printf(" (window gone)");
        return;
    }
    const int length = xcb_get_property_value_length(reply);
    if (reply->type == XCB_NONE) {
        printf(" (none)");
    } else if (reply->format == 8) {
        printf(" \"%.*s\"", length, (const char*)xcb_get_property_value(reply));
    } else if (reply->format == 32) {
        const uint32_t* values = xcb_get_property_value(reply);
        char name[128];
        for (int i = 0; i < length / 4 && i < 16; ++i) {
            if (reply->type == XCB_ATOM_ATOM)
                printf(" %s", atomName(values[i], name, sizeof name));
            else
                printf(" %u", (unsigned)values[i]);
        }
    }
    free(reply);
}

static int isFollowed(const char* property)
{
    static const char* const followed[] = {"WM_STATE", "_NET_WM_STATE", "WM_HINTS", "_NET_WM_NAME",
                                           "_NET_WM_DESKTOP", "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE", NULL};
    for (int i = 0; followed[i]; ++i) {
        if (!strcmp(followed[i], property))
            return 1;
    }
    return 0;
}

static void onPropertyChange(const xcb_property_notify_event_t* event, double time)
{
    char name[128];
    atomName(event->atom, name, sizeof name);
    if (event->window == root) {
        printf("%.3f prop 0x%x %s", time, (unsigned)root, name);
        if (!strcmp(name, "_NET_ACTIVE_WINDOW"))
            printValue(root, event->atom);
        printf("\n");
    } else if (isFollowed(name)) {
        printf("%.3f prop 0x%x %s", time, (unsigned)event->window, name);
        if (event->state == XCB_PROPERTY_DELETE)
            printf(" (deleted)");
        else
            printValue(event->window, event->atom);
        printf("\n");
    }
}

int main(void)
{
    setvbuf(stdout, NULL, _IOLBF, 0);
    connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "window_log: cannot open the display\n");
        return 1;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_void_cookie_t selected = xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &rootEvents);
    xcb_generic_error_t* error = xcb_request_check(connection, selected);
    if (error) {
        fprintf(stderr, "window_log: cannot listen on the root window\n");
        return 1;
    }
    printf("%.3f ready\n", now());

    xcb_generic_event_t* event;
    char name[128];
    while ((event = xcb_wait_for_event(connection))) {
        const double time = now();
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const xcb_create_notify_event_t* created = (const void*)event;
            if (created->parent == root) {
                // Before its program sets anything worth reading, as a rule.
                const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
                    | XCB_EVENT_MASK_FOCUS_CHANGE;
                xcb_change_window_attributes(connection, created->window, XCB_CW_EVENT_MASK, &events);
                xcb_flush(connection);
                printf("%.3f create 0x%x\n", time, (unsigned)created->window);
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const xcb_map_notify_event_t* mapped = (const void*)event;
            if (mapped->event == mapped->window || mapped->event == root)
                printf("%.3f map 0x%x\n", time, (unsigned)mapped->window);
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const xcb_unmap_notify_event_t* unmapped = (const void*)event;
            if (unmapped->event == unmapped->window || unmapped->event == root)
                printf("%.3f unmap 0x%x\n", time, (unsigned)unmapped->window);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const xcb_reparent_notify_event_t* reparented = (const void*)event;
            if (reparented->event == reparented->window)
                printf("%.3f reparent 0x%x 0x%x\n", time, (unsigned)reparented->window, (unsigned)reparented->parent);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const xcb_destroy_notify_event_t* destroyed = (const void*)event;
            if (destroyed->event == destroyed->window)
                printf("%.3f destroy 0x%x\n", time, (unsigned)destroyed->window);
            break;
        }
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            const xcb_focus_in_event_t* focus = (const void*)event;
            if (focus->mode == XCB_NOTIFY_MODE_NORMAL && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
                printf("%.3f %s 0x%x\n", time, (event->response_type & 0x7f) == XCB_FOCUS_IN ? "focus-in" : "focus-out",
                       (unsigned)focus->event);
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            onPropertyChange((const void*)event, time);
            break;
        case XCB_CLIENT_MESSAGE: {
            const xcb_client_message_event_t* message = (const void*)event;
            const uint32_t* data = message->data.data32;
            printf("%.3f message 0x%x %s %u %u %u %u %u\n", time, (unsigned)message->window,
                   atomName(message->type, name, sizeof name), (unsigned)data[0], (unsigned)data[1],
                   (unsigned)data[2], (unsigned)data[3], (unsigned)data[4]);
            break;
        }
        default:
            break;
        }
        free(event);
    }
    return 0;
}
