/*
 * Sets the converter constants for one kind; kind 500 fills only BW[0], so its filter codes 1 to 3
 * have bandwidth 0 at first.
 */
#include "modules/measure/zd/TADC.h"

TADC::TADC(int kind) {
  if (kind == 500) {
    Clock = 2000;
    FullScale = 255;
    PipelineDelay = 5;
    BW[0] = 500;
    Spare3 = 500;
  } else if (kind == 600) {
    Clock = 1360;
    FullScale = 4095;
    PipelineDelay = 12;
    ExtraDelay = 100;
    BW[0] = 2500;
    BW[1] = 1500;
    BW[2] = 500;
    BW[3] = 400;
    Spare4 = 150;
  }
}
