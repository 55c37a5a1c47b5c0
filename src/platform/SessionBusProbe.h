#pragma once

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <functional>

// A session bus that takes a connection but does not answer (its daemon
// stopped or hung) would hold the program's start for good: Qt's
// accessibility bridge connects to it as the first window is made, and waits
// for its answer. Asked before the application object is made, this tries
// the bus's handshake with a deadline; a bus that does not answer by then is
// given up as the program's default bus for this run, and that is said once
// on standard error. The accessibility bridge, which reads its bus's address
// only then, is given the one the X display names (where at-spi-bus-launcher
// runs), so a screen reader still works; without it, none does this run.
// A bus that is missing or refuses at once is left alone: connecting to it
// fails at once too.
void GiveUpSilentSessionBus(std::chrono::milliseconds deadline);

// Serves the accessibility tree on the bus given to the bridge at start, once
// the application object is made; nothing when none was given.
void StartAccessibilityOnTheGivenBus();

// The address of the session bus given up at start, or empty.
QByteArray GivenUpSessionBusAddress();

// Calls `answered` on the GUI thread, while `context` lives, once the bus
// given up at start answers: a bus that was only slow (a proxy, a loaded
// machine) is taken up late by what can connect late. Asked on a thread of
// its own, so nothing waits for it; never called when no bus was given up.
void WhenGivenUpSessionBusAnswers(QObject* context, std::function<void()> answered);

// Whether the session has a bus to connect to. Without an address libdbus
// would try to start a bus of its own, which takes time and leaves a daemon
// behind; only a session's own bus is used.
bool SessionBusExists();
