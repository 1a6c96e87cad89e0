// zdprobe.so: the measurement module of the ZD instruments. Every device it makes, the
// default one and those added through the _MD_ exports, is a TZD49.
#include "modules/measure/common/MeasureExports.h"
#include "modules/measure/zd/TZD49.h"

QV_MEASURE_MODULE_EXPORTS(TZD49)
