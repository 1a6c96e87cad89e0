/*
 * Forwards what the instrument windows ask to the one TfrmMain held by reference, which must
 * outlive this object. No state is kept here.
 */
#include "app/main/TMainInstrumentHost.h"

#include <QLabel>

#include "app/main/sd_Main.h"

TOTDR* TMainInstrumentHost::Device() { return main_.DeviceObject(); }

void TMainInstrumentHost::StopDeviceActivity() { main_.StopDeviceActivity(); }

// Exactly 1 counts as connected; every other answer becomes false.
bool TMainInstrumentHost::ConnectDevice() { return main_.ConnectDevice() == 1; }

void TMainInstrumentHost::SetConnected(bool on) { main_.FDeviceConnected = on ? 1 : 0; }

void TMainInstrumentHost::UpdateDevicePanel() { main_.UpdateDevicePanel(0); }

void TMainInstrumentHost::SetStatusText(const QString& text) {
  if (main_.lblStatusText) main_.lblStatusText->setText(text);
}

std::string TMainInstrumentHost::ProgramFolder() const { return main_.ProgramFolder(); }
