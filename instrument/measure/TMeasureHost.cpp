#include "instrument/measure/TMeasureHost.h"

#include <QApplication>

// The system has no tone of a given pitch for us: every sound is the default beep, which
// returns at once.
void TMeasureHost::Beep(int, int) { QApplication::beep(); }
