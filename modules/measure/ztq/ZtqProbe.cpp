// ztqprobe.so: the measurement module of the ZTQ. Its plain exports address one TZTQ,
// made when the module is loaded and deleted when it is unloaded.
#include "modules/measure/common/MeasureExports.h"
#include "modules/measure/ztq/TZTQ.h"

QV_MEASURE_PLAIN_EXPORTS(TZTQ)
