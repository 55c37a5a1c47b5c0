#pragma once

#include <chrono>

// A session bus that takes a connection but does not answer (its daemon
// stopped or hung) would hold the program's start for good: Qt's
// accessibility bridge connects to it as the first window is made, and waits
// for its answer. Asked before the application object is made, this tries
// the bus's handshake with a deadline; a bus that does not answer by then is
// given up for this run (the program then connects to none), and that is
// said once on standard error. A bus that is missing or refuses at once is
// left alone: connecting to it fails at once too.
void GiveUpSilentSessionBus(std::chrono::milliseconds deadline);

// Whether the session has a bus to connect to. Without an address libdbus
// would try to start a bus of its own, which takes time and leaves a daemon
// behind; only a session's own bus is used.
bool SessionBusExists();
