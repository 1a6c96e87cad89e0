// bridgescout: the identification module for an instrument behind a USB pipe device. The export table only;
// the exchange is TIdentDevCom, the transport TUsb2.
#include "modules/ident/bridgescout/TUsb2.h"
#include "modules/ident/common/UsbIdentExports.h"

QV_USB_IDENT_EXPORTS(TUsb2)
