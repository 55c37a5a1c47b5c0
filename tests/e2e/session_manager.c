/* A small X session manager for the session-restore test, on libSM.
 *
 * It listens, prints "SESSION_MANAGER=<address>" on a line of its own, and
 * takes one client, printing "registered" when it has. When a line "save" comes on standard input it asks the
 * client to save itself for a shutdown, prints the properties the client
 * set ("RestartCommand=arg<TAB>arg...", "RestartStyleHint=n"), then
 * "saved", tells the client to die, and prints "ended" once the client has
 * closed the connection. Connections are taken from this host alone.
 */
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Set by newClient while messages are processed; main needs it to ask for the save and to send the
   die message. One variable is enough, as one client is served. */
static SmsConn client;
static IceConn clientIce;
static int saveDone;
static int closed;

static Bool anyLocalHost(char* hostName)
{
    (void)hostName;
    return True;
}

/* Each client gets a new ID, also one that brings the ID of an earlier session. The flush matters
   with a pipe, where stdout is buffered in blocks and a waiting test would not see the line. */
static Status registerClient(SmsConn conn, SmPointer data, char* previousId)
{
    (void)data;
    (void)previousId;
    char* id = SmsGenerateClientID(conn);
    Status status = SmsRegisterClientReply(conn, id);
    free(id);
    printf("registered\n");
    fflush(stdout);
    return status;
}

/* The callback owns the array and each property in it, so the entries go to SmFreeProperty, known
   or not, and the array to free. Properties are printed as they arrive, not stored. */
static void setProperties(SmsConn conn, SmPointer data, int count, SmProp** props)
{
    (void)conn;
    (void)data;
    for (int i = 0; i < count; ++i) {
        if (strcmp(props[i]->name, SmRestartCommand) == 0) {
            printf("RestartCommand=");
            /* Values come with a length and need not end in a zero byte, hence %.*s. A tab goes
               before each value but the first. */
            for (int v = 0; v < props[i]->num_vals; ++v)
                printf("%s%.*s", v ? "\t" : "", props[i]->vals[v].length, (char*)props[i]->vals[v].value);
            printf("\n");
        } else if (strcmp(props[i]->name, SmRestartStyleHint) == 0 && props[i]->num_vals == 1) {
            printf("RestartStyleHint=%d\n", ((unsigned char*)props[i]->vals[0].value)[0]);
        }
        SmFreeProperty(props[i]);
    }
    free(props);
    fflush(stdout);
}

static void saveYourselfDone(SmsConn conn, SmPointer data, Bool success)
{
    (void)conn;
    (void)data;
    (void)success;
    saveDone = 1;
}

static void closeConnection(SmsConn conn, SmPointer data, int count, char** reasons)
{
    (void)data;
    SmFreeReasons(count, reasons);
    /* The ICE connection has to be fetched before SmsCleanUp, which frees conn. Without shutdown
       negotiation the close does not wait for the client's consent, and closed then ends the loop
       in main. */
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    closed = 1;
}

static void ignoreDelete(SmsConn conn, SmPointer data, int count, char** names)
{
    (void)conn;
    (void)data;
    for (int i = 0; i < count; ++i)
        free(names[i]);
    free(names);
}

static void ignoreGet(SmsConn conn, SmPointer data)
{
    (void)data;
    /* Replies with an empty list, since a client that asks waits for an answer. */
    SmsReturnProperties(conn, 0, NULL);
}

static void ignoreInteract(SmsConn conn, SmPointer data, int dialogType)
{
    (void)data;
    (void)dialogType;
    SmsInteract(conn);
}

static void ignoreInteractDone(SmsConn conn, SmPointer data, Bool cancel)
{
    (void)conn;
    (void)data;
    (void)cancel;
}

static void ignoreSaveRequest(SmsConn conn, SmPointer data, int saveType, Bool shutdown, int interactStyle,
                              Bool fast, Bool global)
{
    (void)conn;
    (void)data;
    (void)saveType;
    (void)shutdown;
    (void)interactStyle;
    (void)fast;
    (void)global;
}

static void phase2Request(SmsConn conn, SmPointer data)
{
    (void)data;
    /* With one client there are no others whose first phase must end before, so the second phase
       is granted at once. */
    SmsSaveYourselfPhase2(conn);
}

static Status newClient(SmsConn conn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char** failure)
{
    (void)data;
    (void)failure;
    client = conn;
    clientIce = SmsGetIceConnection(conn);
    /* Clears the manager_data fields too, so the callbacks get a null data pointer; none of them
       uses it. */
    memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = ignoreInteract;
    callbacks->interact_done.callback = ignoreInteractDone;
    callbacks->save_yourself_request.callback = ignoreSaveRequest;
    callbacks->save_yourself_phase2_request.callback = phase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = ignoreDelete;
    callbacks->get_properties.callback = ignoreGet;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    return 1;
}

int main(void)
{
    char error[256];
    /* Has to come first: it registers the session protocol with ICE, along with newClient, before
       a connection can arrive. */
    if (!SmsInitialize("tapbell-tests", "1.0", newClient, NULL, anyLocalHost, sizeof error, error)) {
        fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    int listenCount = 0;
    IceListenObj* listeners = NULL;
    if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error)) {
        fprintf(stderr, "session_manager: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listenCount; ++i)
        IceSetHostBasedAuthProc(listeners[i], anyLocalHost);
    char* address = IceComposeNetworkIdList(listenCount, listeners);
    printf("SESSION_MANAGER=%s\n", address);
    fflush(stdout);
    free(address);

    /* Lets a second "save" line pass without effect. */
    int saving = 0;
    while (!closed) {
        struct pollfd fds[16];
        int n = 0;
        /* Standard input is slot 0 and the listeners follow; they stop at 15 entries so that the
           client still fits in the 16. */
        fds[n++] = (struct pollfd){.fd = STDIN_FILENO, .events = POLLIN};
        for (int i = 0; i < listenCount && n < 15; ++i)
            fds[n++] = (struct pollfd){.fd = IceGetListenConnectionNumber(listeners[i]), .events = POLLIN};
        int clientIndex = -1;
        if (clientIce) {
            clientIndex = n;
            fds[n++] = (struct pollfd){.fd = IceConnectionNumber(clientIce), .events = POLLIN};
        }
        if (poll(fds, (nfds_t)n, -1) < 0)
            return 1;
        /* When the other end closes standard input, fgets fails and the program ends instead of
           outliving the test. */
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char line[64];
            if (!fgets(line, sizeof line, stdin))
                return 0;
            if (strncmp(line, "save", 4) == 0 && client && !saving) {
                saving = 1;
                SmsSaveYourself(client, SmSaveLocal, True, SmInteractStyleNone, False);
            }
        }
        for (int i = 0; i < listenCount; ++i) {
            if (fds[1 + i].revents & POLLIN) {
                IceAcceptStatus status;
                IceConn ice = IceAcceptConnection(listeners[i], &status);
                if (!ice)
                    continue;
                IceConnectStatus state;
                /* Runs the ICE handshake to its end. On an I/O error state is still pending, so
                   the connection is closed below. The first accepted one goes into clientIce at
                   once: the session protocol is set up by later messages, and newClient is called
                   when the main loop reads them. */
                while ((state = IceConnectionStatus(ice)) == IceConnectPending)
                    if (IceProcessMessages(ice, NULL, NULL) == IceProcessMessagesIOError)
                        break;
                if (state != IceConnectAccepted)
                    IceCloseConnection(ice);
                else if (!clientIce)
                    clientIce = ice;
            }
        }
        /* clientIndex is -1 if the client was accepted in this very round, as it had no slot in
           fds yet. */
        if (clientIndex >= 0 && (fds[clientIndex].revents & (POLLIN | POLLHUP))) {
            /* A connection lost without a close message counts as the end too. */
            if (IceProcessMessages(clientIce, NULL, NULL) == IceProcessMessagesIOError) {
                printf("ended\n");
                fflush(stdout);
                return 0;
            }
        }
        /* saveYourselfDone just raises this flag, and the answer is sent here once the messages
           are processed. Clearing it keeps the die message from being repeated in the next round.
           The client then closes, and closeConnection ends the loop. */
        if (saveDone) {
            saveDone = 0;
            printf("saved\n");
            fflush(stdout);
            SmsDie(client);
        }
    }
    printf("ended\n");
    fflush(stdout);
    return 0;
}
