#pragma once
// The measurement modules' error numbers: the device's error byte, returned by every
// export (0 = no error). The program's own number for a missing module is 24.
namespace measure_error {
enum : unsigned char {
  kNone = 0,
  kNoReply = 1,            // no or a short reply (block transfer, two-byte query, status)
  kNoViewOrTrace = 2,      // the read step was given a null view request or trace
  kPortOrPing = 3,         // the port failed at attach, or no reply to the ping
  kStatus = 4,             // no reply to the status request
  kDeviceType = 5,         // the identified type is outside the device's range
  kMemoryWord = 6,         // no reply to a memory word read
  kInfo = 7,               // no reply to the identification info request, or an unusable record
  kLoadStatus = 8,         // no status after the instrument program was loaded
  kProgramImage = 10,      // the instrument program image could not be loaded
  kParameterFile = 11,     // the parameter file's model or unit does not match the device
  kProgramStart = 12,      // no ping reply before the load, or no status after the jump
  kWavelength = 13,        // the wavelength switch could not be set
  kSetUp = 18,             // no reply to the parameter upload or measurement set-up, or a
                           // set-up answer that cannot be measured with (QN-4: divider of 0)
  kWait = 19,              // waiting for a chunk of sweeps failed
  kZeroLevel = 20,         // the zero-level read failed
  kFiveBytes = 21,         // a five-byte reply was not received
  kBlockRead = 22,         // a block read failed after 3 attempts
  kUnitMemory = 23,        // the optical unit's memory could not be read
  kConverter = 27,         // the converter command failed
};
}  // namespace measure_error
