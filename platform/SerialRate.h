#pragma once
// The line rate of a serial device, set through the kernel's termios2 request. The C
// library's termios knows only the fixed B-codes (no 14400, 56000 or 256000); termios2
// carries the rate itself. Kept apart from <termios.h>, whose types clash with the
// kernel's: only SerialRate.cpp sees the kernel header.
#include <cstdint>

// Sets input and output rate of the terminal `fd` to `baud`: a rate with a fixed code
// goes as that code (the C library reads it back as it knows it), any other as the
// number itself. False for a rate of 0 or below (0 would hang the line up) or when the
// device refuses the request.
bool SetSerialRate(int fd, std::int32_t baud);
