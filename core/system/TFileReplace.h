#pragma once
// Replacing a file whole: the bytes go into a new temporary file beside the target, which is
// flushed to disk and then renamed over the target. A reader sees the old file or the new
// one, never a part; a failed save leaves the old file as it was, its permissions included.
// Through a symbolic link the file it points at is replaced, and the link stays.
#include <cstddef>
#include <functional>

enum TFileReplaceResult {
  frOk = 0,
  frCannotCreate = 1,  // the temporary file cannot be made, or the target is no regular file
  frDenied = 4,        // no permission: the file's mode may not be changed, or the folder or the
                       // file system refuses the new file or the rename (EACCES, EPERM, EROFS)
  frWriteFailed = 7,   // the bytes did not all reach the disk, or the rename failed otherwise
};

// The temporary file is created exclusively (never through a name planted by someone else)
// under a short name of its own in the target's folder, so any name the folder accepts can
// be saved. The new file takes the replaced file's permissions with read and write for the
// owner added; the old file's mode is never touched before the new one is complete. Owner
// and group are kept where the system allows. On failure errno says why (EISDIR for a
// target that is a folder).
TFileReplaceResult ReplaceFileWith(const char* path, const void* bytes, size_t n);

// The steps of a replace that a full disk, a read-only file system or a folder without
// write permission make fail. A process running as root meets none of the permission
// refusals, so tests inject them here.
enum class TFileReplaceStep { Permission, Create, Write, Sync, Rename };
// Asked before each step with the file being replaced (its real path); a non-zero answer is
// the errno the step then fails with, without running. Empty (the default): every step runs. For tests;
// set it while no save runs.
using TFileReplaceFault = std::function<int(TFileReplaceStep step, const char* path)>;
void SetFileReplaceFault(TFileReplaceFault fault);
