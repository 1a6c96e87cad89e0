// usbscout: the identification module for an instrument's own USB device. The export table only;
// the exchange is TIdentDevCom, the transport TUsb.
#include "modules/ident/common/UsbIdentExports.h"
#include "modules/ident/usbscout/TUsb.h"

QV_USB_IDENT_EXPORTS(TUsb)
