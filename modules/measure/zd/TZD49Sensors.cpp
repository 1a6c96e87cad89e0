// The sensors of a TZD49: converter channels for the temperature and the optical power
// at the port, and the separate temperature sensor some models carry (TS).
#include <algorithm>
#include <cmath>

#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/zd/TZD49.h"

// The converter exchange behind both ReadTemperature and ReadPower: 0xA5 and the channel go out,
// two bytes come back with the low one first, so 0x34 0x12 is 0x1234. On false *result keeps its
// old value.
bool TZD49::ReadAdc(std::uint8_t channel, std::uint16_t* result) {
  if (error || !Port) return false;
  std::uint8_t bytes[2] = {0xA5, channel};
  if (!SendBytes(bytes, 2)) return false;
  std::uint8_t reply[2];
  if (Port->Read(reply, 2) <= 0) return false;
  if (result) *result = static_cast<std::uint16_t>(reply[0] | reply[1] << 8);
  return true;
}

bool TZD49::ReadTemperature(double* out) {
  if (error || !UnitObj) return false;
  int tries = 3;
  bool ok = false;
  double T = 0;
  do {
    std::uint16_t r = 0;
    ok = ReadAdc(0x15, &r);
    // With U25 at 640 a reading of 32768 gives (640.01 + 0.5 - 640) * 0.5 + 25, about 25.3. *out
    // is written before ok is looked at, so a caller has to test the return value first.
    T = (r * 1280.0 / 65535 + 0.5 - UnitObj->U25) * 0.5 + 25;
    if (out) *out = T;
    if (!ok || (T >= -25 && T <= 70))
      tries = 0;
    else
      --tries;
  } while (ok && tries > 0);
  // Three readings outside the sensor's range: the third is taken all the same.
  if (ok && tries == 0) UnitObj->Temperature = T;
  return ok;
}

bool TZD49::ReadPower(double* out, int mode) {
  if (!UnitObj || UnitObj->kPW > 10) return false;
  TUnitOTDR& u = *UnitObj;
  u.ModuleFlag = 1;
  SelectWavelength();
  std::uint16_t r = 0;
  if (!ReadAdc(0x16, &r)) return false;
  double v = r;
  // A weak signal is read again on channel 0x1E with ModuleFlag at 0, where a count weighs an
  // eighth. With oPW at 800 the limit is 220.
  if (r < u.oPW / 8 + 120 && u.dM > 0) {
    u.ModuleFlag = 0;
    SelectWavelength();
    Port->Sleep(20);
    if (!ReadAdc(0x1E, &r)) return false;
    v = r * 0.125;
  }
  if (mode < 0) {
    if (out) *out = v * 8;
    return true;
  }
  // oPW is in eighths of a count. The floor of 0.1 keeps the logarithm finite when the offset
  // exceeds the reading.
  v = std::max(v - u.oPW * 0.125, 0.1);
  if (out) *out = 10 * std::log10(v / 65535) + u.kPW - 2 * u.dM * (1 - u.ModuleFlag);
  u.ModuleFlag = 1;
  SelectWavelength();
  return true;
}

int TZD49::Temperature10() {
  if (!Averaged || StepState != kStart) return 0;
  const std::int16_t u25 = UnitObj ? UnitObj->U25 : 0;
  if (u25 != 0 && TS == 0) {
    double T = 0;
    if (!ReadTemperature(&T)) return 0;
    return static_cast<int>(std::clamp(T * 10, -1e6, 1e6));
  }
  if (TS == 0 || error || !Port) return 0;
  if (Params->Options.twoK) SelectChannel(0);
  std::uint8_t command = 0xB3;
  std::uint8_t reply[9];
  if (!SendBytes(&command, 1) || Port->Read(reply, 8) <= 0) return 0;
  if (TS == 2) Port->Sleep(450);
  Port->Sleep(300);
  command = 0x00;
  if (!SendBytes(&command, 1) || Port->Read(reply, 9) <= 0) return 0;
  const int v = static_cast<std::int16_t>(reply[1] << 8 | reply[0]);
  // Tenths of a degree: with TS 2 a v of 400 gives 250, otherwise 50 does.
  return TS == 2 ? v * 5 / 8 : v * 5;
}
