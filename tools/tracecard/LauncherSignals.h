#pragma once
// The launcher ends cleanly when it is asked to end (SIGTERM, SIGINT, SIGHUP: a session
// that closes, Ctrl+C): the open dialog or box is closed as with Cancel, nothing is written
// to the trace, and the library is unloaded normally, which keeps the parameter clipboard.
class QObject;

// Holds those signals back from the very start, so that one arriving early waits for the
// watcher instead of ending the process on the spot. Call first thing in main.
void HoldEndSignals();
// After the application object: while an event loop runs (a dialog, a box), a held or new
// signal closes every visible dialog. parent owns the watcher.
void WatchEndSignals(QObject* parent);
// The signal that asked the launcher to end, or 0.
int EndSignal();
