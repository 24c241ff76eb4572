// pembrix::io_file: the device over a file on disk, mapped into memory as one view. A writable
// file grows in whole allocation steps and is cut back to the bytes written when it is closed.
#pragma once

#include <pembrix/io_device.h>

#include <filesystem>

namespace pembrix {

class io_file_pimpl;

class PEMBRIX_API io_file : public io_device
{
public:
    io_file();
    // Closes an open file, ignoring failures.
    ~io_file() override;

    // Modes (ate may be added to each): in reads an existing file; out, in|out and out|app
    // open or create a file for writing without emptying it; out|trunc creates or empties it;
    // in|out|trunc empties an existing file. app only selects its row: writes go to the
    // position. Any other mode, or a file that cannot be opened or mapped, sets fail; so does a
    // file opened for writing whose disk space (holes of a sparse file included) cannot be
    // taken, the reason logged. Opening an existing file for writing without trunc so reserves
    // its whole range, which may change its modification time; where the file system cannot
    // allocate blocks ahead, the C library does it by writing a byte into each block.
    void open(const std::filesystem::path& path, int mode);

    bool is_open() const override;
    // Unmaps and closes; a writable file is cut to the highest position written. Sets fail
    // when the device is not open or a step fails, and when another process has cut the file
    // below the bytes written: the file then keeps the length it was cut to (the reason logged).
    void close() override;
    // Reads and writes stop at the file's present end, should another process cut the file
    // while it is open: a read copies the bytes before it and sets eof and fail, a write past it
    // sets bad (one past the cut but in the memory page it falls in is found by the next growth
    // or by close). The cut is logged once.
    int64_t peek(char* buffer, int64_t count) const override;
    void read(char* buffer, int64_t count) override;
    void write(const char* buffer, int64_t count) override;
    // Seeking beyond the mapped size is allowed: a later write grows the file up to it.
    void seek(int64_t offset, int whence) override;
    std::streampos tell() const override;
    // The view itself: a read through it past the end of a file that another process has cut
    // raises SIGBUS, as with any mapping.
    const char* data() const override;
    // The mapped size: at least one allocation step for a writable file, even an empty one.
    // A cut by another process leaves it as it was.
    int64_t size() const override;
    bool is_sequential() const override;

private:
    io_file_pimpl& self() const;
};

} // namespace pembrix
