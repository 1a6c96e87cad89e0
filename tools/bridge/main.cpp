// mirrord: puts a serial port on the network for one TCP client at a time.
#include <cstdio>

#include "tools/bridge/BridgeMain.h"

int main(int argc, char** argv) { return BridgeMain(argc, argv, stdout, stderr); }
