// Linux file services behind io_file: opening by mode, length, growth, truncation and mapping.
// They stand in for the Windows file and file-mapping services of the shipped build.
#pragma once

#include <pembrix/export.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace pembrix::platform {

// Files grow in steps of this many bytes. Linux maps at page granularity; the step keeps the
// sizes that callers see (an empty writable file maps 65536 bytes) the same on every platform.
inline constexpr int64_t allocation_granularity = 65536;

inline constexpr int invalid_file = -1;

// Opens a regular file as the device mode (its ate bit ignored) asks; invalid_file when the
// mode is not supported, the file cannot be opened, or another open file device holds it: a
// writable one excludes every other, read-only ones exclude writable ones.
int open_file(const std::filesystem::path& path, int mode);
// Takes the file's advisory lock, exclusive or shared, without waiting: 0, or EWOULDBLOCK while
// another open file holds it. 0 too where the file system has no such locks (nothing then tells
// who else has the file).
int try_lock(int file, bool exclusive);
bool close_file(int file);
bool file_length(int file, int64_t& length);
// Extends or cuts the file; bytes added read as zero. An extension takes no disk space (a
// sparse file): files are cut with it and grown with extend_file.
bool set_file_length(int file, int64_t length);
// Extends the file from length to new_length (bytes added read as zero) with the added blocks
// allocated on the disk, so that writes through a shared view cannot meet a full disk: the
// kernel reports that as SIGBUS, not as an error. Where the file system cannot allocate blocks
// ahead (EOPNOTSUPP, or EPERM from a FUSE driver that refuses the C library's stand-in for it,
// single bytes written past the end), the added range is written with zeros. Returns 0, or the
// errno of the failing step; the file then keeps its old length.
int extend_file(int file, int64_t length, int64_t new_length);
// Allocates on the disk the blocks of the file's first length bytes that have none (the holes of
// a sparse file), its bytes unchanged, for the same reason: a write through the view into a hole
// needs a block then. Where the file system cannot allocate blocks ahead (or the C library's
// stand-in for it, which reads the range, meets a descriptor open for writing only), the holes
// are written with the zeros they read as. Returns 0, or the errno of the failing step.
int reserve_file(int file, int64_t length);

// Writes the bytes at offset, going on after partial writes and interruptions; 0 or the errno
// (ENOSPC when the system writes nothing without saying why).
int write_at(int file, const char* bytes, std::size_t size, int64_t offset);
// Reads up to size bytes at offset, going on after partial reads and interruptions, and stopping
// at the end of the file: the count read, or -1 (errno set) when reading fails.
int64_t read_at(int file, char* bytes, std::size_t size, int64_t offset);

// The call that allocates the blocks of a range of the file, with posix_fallocate's arguments
// and result (0 or an errno). Tests put a failing one in its place to stand for a full disk;
// returns the one it replaces.
using allocate_function = int (*)(int file, int64_t offset, int64_t length);
PEMBRIX_API allocate_function replace_allocate_function(allocate_function allocate);

// A shared view of the first size bytes of the file; null on failure. Copies to and from it go
// through copy_within_view (view_guard.h), whose guard the first view installs.
char* map_view(int file, int64_t size, bool writable);
// A view of new_size bytes with the content of the old one, which is gone on success; on
// failure the old view stays valid and null is returned.
char* remap_view(char* view, int64_t size, int64_t new_size);
bool unmap_view(char* view, int64_t size);

} // namespace pembrix::platform
