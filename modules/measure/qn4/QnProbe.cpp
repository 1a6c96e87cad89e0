// qnprobe.so: the measurement module of the QN-4. Its plain exports address one TQN4,
// made when the module is loaded and deleted when it is unloaded.
#include "modules/measure/common/MeasureExports.h"
#include "modules/measure/qn4/TQN4.h"

QV_MEASURE_PLAIN_EXPORTS(TQN4)
