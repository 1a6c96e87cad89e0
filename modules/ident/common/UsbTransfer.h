#pragma once
// The write and read loops of the two USB transports (TUsb2 over a pipe device, TUsb over
// the instrument's own USB device). Every transfer carries the port time-out as its
// deadline, so a silent instrument ends a read with 0 instead of holding the caller.
#include <cstdint>

class TUsbPipe;

// Sends all n bytes: 1 when done, 0 when a transfer fails or no pipe is open.
int UsbWriteAll(TUsbPipe* pipe, const std::uint8_t* buffer, int n, int timeOutMs);

// n < 0: one transfer of up to -n bytes, its count returned.
// n > 0: transfers of what is still wanted until nothing is: an empty transfer (nothing
// within the time-out) gives 0; a transfer larger than what is still wanted counts as what
// is still wanted; the count of the last transfer is returned.
// shortChunkRule (TUsb): a transfer shorter than what is still wanted and shorter than 64
// bytes counts as one byte, so the next one lands right after its first byte.
// A failed transfer shows the system's text for its failure in the program's "GetLastError"
// box (nothing is logged) and gives 0.
int UsbReadLoop(TUsbPipe* pipe, std::uint8_t* buffer, int n, int timeOutMs, bool shortChunkRule);

// The least deadline of a transfer, ms: a stored time-out of 0 must not mean "no wait".
int UsbDeadline(std::uint32_t timeOutMs);
