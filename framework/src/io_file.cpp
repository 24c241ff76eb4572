// The memory-mapped file device: reads and writes are copies to and from one view of the file.
#include "io_device_pimpl.h"
#include "io_seek.h"
#include "platform/linux/file_mapping.h"
#include "platform/linux/view_guard.h"

#include <pembrix/io_file.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace pembrix {

namespace {

// The state bits only tell that a write failed; the log tells why (a full disk, mostly).
void report_growth_failure(const std::string& path, int64_t length, int error)
{
    get_pembrix_logger()->error("Cannot extend the file '{}' to {} bytes: {} (errno {})", path, length,
                                std::strerror(error), error);
}

// Another process may cut the file while it is mapped: the advisory lock taken at open does
// not stop truncate. A view page wholly past the file's new end then raises SIGBUS when
// touched, and the rest of the page the cut falls in reads as zeros. So each copy is guarded
// against the fault. A read first touches the page after the bytes it copies: that page still
// being there shows, without a system call, that all of them lie inside the file; a read that
// reaches into the view's last page has no page after it and goes through the descriptor,
// which stops at the file's end. A write does not touch the next page (that would cost a
// second fault on each page written): one into the page the cut falls in lands past the file's
// end without a fault, and the next growth or the close, which compare the file's length with
// the view's, finds it.
struct file_view
{
    std::string name; // the path as UTF-8, for the log
    char* view = nullptr;
    int64_t mapped_size = -1;
    // The length the file keeps when closed: its length at open, raised by writes.
    int64_t logical_size = 0;
    int file = platform::invalid_file;
    int64_t position = -1;
    bool writable = false;
    // Set once the file was found shorter than the view: reads then go through the descriptor
    // and writes check the file's length first.
    bool cut = false;

    bool is_open() const { return file != platform::invalid_file; }

    platform::view_range range() const { return {view, static_cast<size_t>(mapped_size)}; }

    // The first byte of the page after the byte before end, when the view holds it.
    const char* probe_after(int64_t end) const
    {
        const auto page = static_cast<int64_t>(platform::page_size()); // a power of two
        const int64_t next = ((end - 1) & ~(page - 1)) + page;
        return next < mapped_size ? view + next : nullptr;
    }

    // Tells once that the file is shorter than the view, and how long it is now.
    void note_cut(int64_t length)
    {
        if (cut)
            return;
        cut = true;
        get_pembrix_logger()->error("The file '{}' was cut to {} bytes by another process while {} bytes of it "
                                    "were mapped: reads and writes past its end fail",
                                    name, length, mapped_size);
    }

    // Copies up to count bytes from the position into buffer, none past the file's present end;
    // returns the count copied.
    int64_t copy_out(char* buffer, int64_t count)
    {
        const int64_t n = available(count);
        if (n <= 0)
            return 0;
        const char* probe = probe_after(position + n);
        if (!cut && probe && platform::copy_within_view(buffer, view + position, static_cast<size_t>(n), probe, range()))
            return n;
        const int64_t read = platform::read_at(file, buffer, static_cast<size_t>(n), position);
        if (read < 0)
        {
            const int error = errno;
            get_pembrix_logger()->error("Cannot read {} bytes at {} from the file '{}': {} (errno {})", n, position,
                                        name, std::strerror(error), error);
            return 0;
        }
        if (read < n)
            keeps_its_length();
        return read;
    }

    // Copies count bytes from buffer to the position, which the view holds; false when they
    // meet a page past the file's end.
    bool copy_in(const char* buffer, int64_t count)
    {
        if (!cut && platform::copy_within_view(view + position, buffer, static_cast<size_t>(count), nullptr, range()))
            return true;
        int64_t length = 0;
        return present_length(length) && length >= position + count &&
               platform::copy_within_view(view + position, buffer, static_cast<size_t>(count), nullptr, range());
    }

    // The file's present length, the cut noted when it is shorter than the view; false when the
    // length cannot be had.
    bool present_length(int64_t& length)
    {
        if (!platform::file_length(file, length))
            return false;
        if (length < mapped_size)
            note_cut(length);
        return true;
    }

    // Whether the file still has the length the view was given; logs when it was cut.
    bool keeps_its_length()
    {
        int64_t length = 0;
        return present_length(length) && length >= mapped_size;
    }

    int64_t available(int64_t count) const
    {
        if (!view || position < 0 || count <= 0 || position >= mapped_size)
            return 0;
        return std::min(count, mapped_size - position);
    }

    // Unmaps, cuts a writable file to its logical size and closes it; false when a step failed.
    // The view is forgotten as soon as it is unmapped, so that a failure of a later step
    // never leaves the device pointing at memory that is gone.
    bool release()
    {
        bool ok = true;
        // A file another process cut below the bytes written has lost some: it keeps the
        // length it was cut to rather than get zeros in their place.
        int64_t length = 0;
        const bool lost = writable && platform::file_length(file, length) && length < logical_size;
        if (lost)
        {
            note_cut(length);
            get_pembrix_logger()->error("The file '{}' is closed with {} bytes instead of the {} written: the bytes "
                                        "past its cut are lost",
                                        name, length, logical_size);
            ok = false;
        }
        if (view)
        {
            if (platform::unmap_view(view, mapped_size))
            {
                view = nullptr;
                mapped_size = 0;
            }
            else
                ok = false;
        }
        if (writable && !lost && !platform::set_file_length(file, logical_size))
            ok = false;
        if (!platform::close_file(file))
            ok = false;
        file = platform::invalid_file;
        if (ok)
            mapped_size = logical_size = 0;
        return ok;
    }

    bool open(const std::filesystem::path& path, int mode)
    {
        if (is_open())
            return false;
        const auto utf8 = path.u8string();
        name.assign(utf8.begin(), utf8.end());
        writable = (mode & io_device::out) != 0;
        cut = false;
        file = platform::open_file(path, mode);
        if (!is_open())
            return false;
        int64_t length = 0;
        if (!platform::file_length(file, length))
        {
            release();
            return false;
        }
        mapped_size = logical_size = length;
        // The view of an existing file is written where its bytes are: a hole of a sparse file
        // takes its block then, and a full disk would kill the process instead of failing a write.
        if (writable)
        {
            if (const int error = platform::reserve_file(file, length))
            {
                report_growth_failure(name, length, error);
                release();
                return false;
            }
        }
        // A view cannot be empty: an empty writable file gets one allocation step to write
        // into, which close cuts off again.
        if (length == 0 && writable)
        {
            mapped_size = platform::allocation_granularity;
            if (const int error = platform::extend_file(file, 0, mapped_size))
            {
                report_growth_failure(name, mapped_size, error);
                release();
                return false;
            }
        }
        position = 0;
        if (mapped_size != 0)
        {
            view = platform::map_view(file, mapped_size, writable);
            if (!view)
            {
                release();
                return false;
            }
        }
        // At the end of the data: for an empty file that is 0, not the end of the first
        // allocation step, which would leave a step of zeros before what is appended.
        if (mode & io_device::ate)
            position = logical_size;
        return true;
    }

    // Grows the file and its view by whole allocation steps until end fits; on failure the
    // file and the view stay as they were.
    bool grow_to(int64_t end)
    {
        // Grown past a cut, the file would read zeros where the bytes written were.
        if (!keeps_its_length())
            return false;
        const int64_t step = platform::allocation_granularity;
        // Rounded up without adding first: end may lie just below the largest offset.
        const int64_t missing = end - mapped_size;
        const int64_t steps = missing / step + (missing % step != 0 ? 1 : 0);
        int64_t new_size = 0;
        if (__builtin_mul_overflow(steps, step, &new_size) || __builtin_add_overflow(mapped_size, new_size, &new_size))
            return false;
        if (const int error = platform::extend_file(file, mapped_size, new_size))
        {
            report_growth_failure(name, new_size, error);
            return false;
        }
        char* grown = platform::remap_view(view, mapped_size, new_size);
        if (!grown)
        {
            report_growth_failure(name, new_size, errno);
            platform::set_file_length(file, mapped_size);
            return false;
        }
        view = grown;
        mapped_size = new_size;
        return true;
    }
};

} // namespace

class io_file_pimpl : public io_device_pimpl
{
public:
    file_view file;
};

io_file::io_file() : io_device(std::make_unique<io_file_pimpl>()) {}

io_file::~io_file()
{
    auto& f = self().file;
    if (f.is_open())
        f.release();
}

io_file_pimpl& io_file::self() const
{
    return static_cast<io_file_pimpl&>(pimpl());
}

void io_file::open(const std::filesystem::path& path, int mode)
{
    if (!verify_open_mode(mode))
        return;
    const auto utf8 = path.u8string();
    set_name(reinterpret_cast<const char*>(utf8.c_str()));
    // The mode is recorded before the state changes, which may throw through the mask.
    set_open_mode(mode);
    if (self().file.open(path, mode))
        clear(goodbit);
    else
        set_state(failbit);
}

bool io_file::is_open() const
{
    return self().file.is_open();
}

void io_file::close()
{
    auto& f = self().file;
    if (!f.is_open() || !f.release())
        set_state(failbit);
}

int64_t io_file::peek(char* buffer, int64_t count) const
{
    return self().file.copy_out(buffer, count);
}

void io_file::read(char* buffer, int64_t count)
{
    const int64_t n = peek(buffer, count);
    if (n > 0)
        self().file.position += n;
    if (n < count)
        set_state(eofbit | failbit);
}

void io_file::write(const char* buffer, int64_t count)
{
    auto& f = self().file;
    if (!f.writable || !f.is_open() || f.position < 0)
    {
        set_state(failbit);
        return;
    }
    if (count <= 0)
        return;
    int64_t end = 0;
    if (__builtin_add_overflow(f.position, count, &end) || (end > f.mapped_size && !f.grow_to(end)))
    {
        set_state(badbit);
        return;
    }
    if (!f.copy_in(buffer, count))
    {
        set_state(badbit);
        return;
    }
    f.position = end;
    f.logical_size = std::max(f.logical_size, end);
}

void io_file::seek(int64_t offset, int whence)
{
    if (has_failure())
        return;
    auto& f = self().file;
    int64_t target = 0;
    if (!seek_target(offset, whence, f.position, f.mapped_size, target) || target < 0)
    {
        set_state(failbit);
        return;
    }
    f.position = target;
}

std::streampos io_file::tell() const
{
    const auto& f = self().file;
    if (has_failure() || f.position < 0)
        return std::streampos(-1);
    return std::streampos(f.position);
}

const char* io_file::data() const
{
    return self().file.view;
}

int64_t io_file::size() const
{
    return self().file.mapped_size;
}

bool io_file::is_sequential() const
{
    return false;
}

} // namespace pembrix
