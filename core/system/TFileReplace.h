#pragma once
// Replacing a file whole: the bytes go into a new temporary file beside the target, which is
// flushed to disk and then renamed over the target. A reader sees the old file or the new
// one, never a part; a failed save leaves the old file as it was. Through a symbolic link
// the file it points at is replaced, and the link stays.
#include <cstddef>

enum TFileReplaceResult {
  frOk = 0,
  frCannotCreate = 1,  // the temporary file cannot be made, or the target is no regular file
  frDenied = 4,        // the existing file's permissions cannot be changed
  frWriteFailed = 7,   // the bytes did not all reach the disk, or the rename failed
};

// The temporary file is created exclusively (never through a name planted by someone else);
// the replaced file keeps its permissions, the owner may always read and write it, and its
// owner and group are kept where the system allows.
TFileReplaceResult ReplaceFileWith(const char* path, const void* bytes, size_t n);
