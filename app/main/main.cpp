// The program: the main window and the window loop. The exit code is 0, except for an
// unattended run ("/AUTO") whose measurement failed (1).
#include <QApplication>

#include <cfenv>
#include <clocale>
#include <cstdio>
#include <exception>

#include "app/dialogs/SettingsPrompt.h"
#include "app/main/TUnattendedPrompter.h"
#include "app/main/sd_Main.h"
#include "platform/ProgramFolder.h"
#include "platform/UsbBackend.h"
#include "platform/usb/LibUsbBackend.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorvex");
  std::setlocale(LC_NUMERIC, "C");  // the decimal separator is '.'
  // An invalid floating-point operation gives a NaN, never a trap (the default on Linux too).
  std::feclearexcept(FE_INVALID);
  InstallSettingsPrompt();
  std::vector<std::string> tokens(argv + 1, argv + argc);
  // An unattended run answers every box, from the first one the start may show.
  if (IsUnattendedRun(tokens)) InstallUnattendedPrompter();
  // The instruments' USB pipe devices are reached through libusb; without USB on this
  // machine no pipe device is listed.
  TLibUsbBackend usb;
  if (usb.Available()) SetDefaultUsbBackend(&usb);
  struct TUsbReset {
    ~TUsbReset() { SetDefaultUsbBackend(nullptr); }
  } usbReset;
  try {
    TfrmMain window(ProgramFolder());
    window.SetCommandLine(tokens);
    window.show();
    return app.exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvex: %s\n", e.what());
    return 0;
  }
}
