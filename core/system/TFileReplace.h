#pragma once
// Replacing a file whole: the bytes go into a new temporary file beside the target, which is
// flushed to disk and then renamed over the target. A reader sees the old file or the new
// one, never a part; a failed save leaves the old file as it was, its permissions included.
// Through a symbolic link the file it points at is replaced, and the link stays.
// Where the folder refuses the temporary file (no write permission for the user in it) but the
// existing target may be written, the target itself is written over instead: written from
// its start, cut to the new length and flushed. The same write in place is used for an
// existing file that is not the user's own or has other names (hard links), so that its
// owner, mode and links stay. That write is not atomic; its failure is frWriteFailed.
#include <cstddef>
#include <functional>
#include <string>

enum TFileReplaceResult {
  frOk = 0,
  frCannotCreate = 1,  // the temporary file cannot be made, or the target is no regular file
  frDenied = 4,        // no permission: the file's mode may not be changed, or the folder or the
                       // file system refuses the new file or the rename (EACCES, EPERM, EROFS)
  frWriteFailed = 7,   // the bytes did not all reach the disk, or the rename failed otherwise
};

// What happens to an existing file the user may not write.
enum class TFileReplaceAccess {
  // Documents (traces, exports): a file the system would not let this process write (its
  // mode, its owner, a read-only file system) is refused with frDenied and left as it was;
  // a file that may be written keeps its mode.
  AsUser,
  // Settings files: a read-only file of the user's own is replaced as well, and the new file
  // gets read and write for the owner. Refused (frDenied) when the file's mode may not be
  // changed, which the system allows its owner only: another user's file is never taken over.
  ClearReadOnly,
};

// The temporary file is created exclusively (never through a name planted by someone else)
// under a short name of its own in the target's folder, so any name the folder accepts can
// be saved. The new file takes the replaced file's permissions (with read and write for the
// owner added under ClearReadOnly); the old file's mode is never touched before the new one
// is complete. Owner and group are kept where the system allows. On failure errno says why
// (EISDIR for a target that is a folder, EACCES or EROFS for a file the user may not write).
TFileReplaceResult ReplaceFileWith(const char* path, const void* bytes, size_t n,
                                   TFileReplaceAccess access = TFileReplaceAccess::AsUser);

// The errno (EACCES, EPERM, EROFS) for which a replace under AsUser would refuse the existing
// file path, or 0 when it would not (no such file included). Lets a caller that writes through
// someone else's code (a converter module) refuse a protected file before it is handed over.
int FileReplaceRefusal(const char* path);

// The name the next replace of this process tries first for its temporary file when it
// replaces path (in the folder of the file path names, through links). A name already taken
// is passed over for the next one up, counting from this one.
std::string FileReplaceTempName(const char* path);

// The steps of a replace that a full disk, a read-only file system, a protected file or a
// folder without write permission make fail. Permission is asked for an existing file: under
// AsUser whether it may be written, under ClearReadOnly whether its mode may be changed.
// Rewrite is the opening of the existing file itself for the write in place, after the
// temporary file was refused or instead of it (Write and Sync are asked again for that write). A process
// running as root meets none of the permission refusals, so tests inject them here.
enum class TFileReplaceStep { Permission, Create, Write, Sync, Rename, Rewrite };
// Asked before each step with the file being replaced (its real path); a non-zero answer is
// the errno the step then fails with, without running. Empty (the default): every step runs. For tests;
// set it while no save runs.
using TFileReplaceFault = std::function<int(TFileReplaceStep step, const char* path)>;
void SetFileReplaceFault(TFileReplaceFault fault);
