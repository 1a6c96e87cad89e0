#pragma once
// The one mark of a module's export: a plain C name, visible outside the library.
// Everything else is compiled with hidden visibility, so a module shares no symbol
// with the program that loads it and keeps its own copy of every global.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))
