#pragma once
// What the identification modules share besides the exchange itself: the steps of
// _Connect around a freshly made transport, and the copy of the module's version text.
// Each module's export table calls these with its own transport and text.
#include "instrument/TPort.h"

// The transport goes to the caller before anything can fail: from then on the caller
// owns it, also when opening fails. Then the name, rate and time-out, and Open.
// Returns the port's error byte (0 open); without a transport (it could not be made)
// or without a place to put it, nothing is opened and the result is "did not open".
int ConnectPort(TPort* created, TPort** port, const char* name, int rate, int timeOutMs);

// With no buffer: the room the text needs (its length plus the terminator). Otherwise
// copies min(size, length + 1) characters, the terminator included when it fits, and
// returns that count; a size below 1 copies nothing.
int CopyModuleVersion(const char* text, char* buffer, int size);
