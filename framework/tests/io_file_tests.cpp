// The memory-mapped file device: the modes, growth by whole allocation steps, truncation to the
// bytes written on close, failures of the platform steps and the cost of mapping.
#include <pembrix/io_file.h>

#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace pembrix;

namespace {

// Growth adds whole steps to the size the file already has and does not round up to a multiple: a
// full 100-byte view becomes 65636 bytes long, not 65536.
constexpr int64_t step = 65536;
// State is compared for equality, so a short read has to set both of these bits and no other.
constexpr int eof_fail = io_device::eofbit | io_device::failbit;

// The stream closes when it goes out of scope, so the bytes are in the file before a device opens
// it.
void write_file(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Gives an empty string for a missing file as well as for an empty one, so tests that care about
// existence check it separately.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Byte i is 'a' + i % 26, which lets a test name the text at an offset: 98 % 26 is 20, so the last
// two bytes are "uv".
std::string hundred_bytes()
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

int64_t position_of(const io_device& device)
{
    return static_cast<int64_t>(device.tell());
}

// A new fixture is built for every test, so no file carries over between them. dir has to stay
// declared before path, which is initialised from it.
struct IoFile : ::testing::Test
{
    ostrana_testing::temp_dir dir;
    std::filesystem::path path = dir / "data.bin";
};

// An in-memory file whose size the kernel can be told to refuse to change (file seals).
struct sealed_file
{
    explicit sealed_file(const std::string& content, unsigned seals)
    {
        // Without MFD_ALLOW_SEALING the kernel refuses to add seals later.
        fd = ::memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC);
        EXPECT_NE(fd, -1);
        EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        // Sealing comes after the write, because F_SEAL_GROW would already stop the content from
        // being written into the still empty file.
        EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, seals), 0);
    }
    ~sealed_file() { ::close(fd); }

    // Opening this link gives the device its own open file description of the same memory file, so
    // its offset is independent of fd.
    std::filesystem::path path() const { return "/proc/self/fd/" + std::to_string(fd); }
    // Asks the kernel for the length, which still works after the device has closed its own
    // descriptor.
    int64_t length() const { return ::lseek(fd, 0, SEEK_END); }

    int fd = -1;
};

} // namespace

// A failed open still records what was asked for, and a read-only open must not create the file.
TEST_F(IoFile, MissingFileForReadingFailsAndKeepsNameAndMode)
{
    io_file file;
    file.open(path, io_device::in);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.state(), io_device::failbit);
    EXPECT_STREQ(file.name(), path.c_str());
    EXPECT_EQ(file.open_mode(), io_device::in);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The mode and the failbit have to be stored before the exception leaves open, since the caller
// can still inspect the device afterwards.
TEST_F(IoFile, MaskedOpenFailureThrowsWithTheModeRecorded)
{
    io_file file;
    file.set_exceptions(io_device::failbit);
    EXPECT_THROW(file.open(path, io_device::in), std::system_error);
    EXPECT_EQ(file.open_mode(), io_device::in);
    EXPECT_EQ(file.state(), io_device::failbit);
}

// A range of zero bytes cannot be mapped, so opening an empty file for writing extends it by one
// step at once. While it is open, the disk shows 65536 bytes whatever was written; close cuts it
// to the 10 written.
TEST_F(IoFile, EmptyFileForWritingGrowsToOneStepAndIsCutBackOnClose)
{
    write_file(path, "");
    io_file file;
    file.open(path, io_device::out);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.size(), step);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), step);
    file.write("0123456789", 10);
    file.close();
    EXPECT_TRUE(file.is_good());
    EXPECT_EQ(read_file(path), "0123456789");
    // A device that was closed reports size 0, while one that was never opened reports -1 (see
    // SeekAndTell).
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.data(), nullptr);
    EXPECT_EQ(file.open_mode(), io_device::out);
}

// Close cuts off only what growth added. The write ends at 10 inside the original 100 bytes, so
// the other 90 stay.
TEST_F(IoFile, WritingIntoAnExistingFileKeepsItsLength)
{
    write_file(path, hundred_bytes());
    io_file file;
    file.open(path, io_device::out);
    EXPECT_EQ(file.size(), 100);
    file.write("0123456789", 10);
    file.close();
    EXPECT_EQ(read_file(path), "0123456789" + hundred_bytes().substr(10));
}

TEST_F(IoFile, MissingFileForWritingIsCreated)
{
    io_file file;
    file.open(path, io_device::in | io_device::out);
    ASSERT_TRUE(file.is_open());
    file.write("abc", 3);
    file.close();
    EXPECT_EQ(read_file(path), "abc");
}

TEST_F(IoFile, TruncatingModes)
{
    write_file(path, hundred_bytes());
    io_file file;
    file.open(path, io_device::out | io_device::trunc);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.size(), step);
    // Nothing was written, so close takes the file from 65536 bytes back to 0.
    file.close();
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    write_file(path, hundred_bytes());
    io_file existing;
    existing.open(path, io_device::in | io_device::out | io_device::trunc);
    ASSERT_TRUE(existing.is_open());
    existing.write("xy", 2);
    existing.close();
    EXPECT_EQ(read_file(path), "xy");

    io_file missing;
    // With in, out and trunc together the file must already exist, whereas in | out creates a
    // missing one.
    missing.open(dir / "missing.bin", io_device::in | io_device::out | io_device::trunc);
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.state(), io_device::failbit);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.bin"));
}

// The write at 100 needs room beyond the view, so the file grows to 65636 bytes and is cut back to
// 103 on close.
TEST_F(IoFile, AteStartsAtTheEndOfTheData)
{
    write_file(path, hundred_bytes());
    io_file file;
    file.open(path, io_device::out | io_device::ate);
    EXPECT_EQ(position_of(file), 100);
    file.write("XYZ", 3);
    file.close();
    EXPECT_EQ(read_file(path), hundred_bytes() + "XYZ");
}

// The end of the data has to be taken as it was before the open extends the file. Measured after
// that, the position would be 65536 and the text would follow a gap of zeros.
TEST_F(IoFile, AteOnAnEmptyFileAppendsWithoutAGap)
{
    write_file(path, "");
    io_file file;
    file.open(path, io_device::out | io_device::app | io_device::ate);
    EXPECT_EQ(position_of(file), 0);
    file.write("XYZ", 3);
    file.close();
    EXPECT_EQ(read_file(path), "XYZ");
}

// Without ate, app does not move the position: writing starts at 0 and overwrites the first byte.
TEST_F(IoFile, AppOnlySelectsTheModeRow)
{
    write_file(path, hundred_bytes());
    io_file file;
    file.open(path, io_device::out | io_device::app);
    EXPECT_EQ(position_of(file), 0);
    file.write("Q", 1);
    file.close();
    EXPECT_EQ(read_file(path), "Q" + hundred_bytes().substr(1));
}

TEST_F(IoFile, WritingPastTheMappedSizeGrowsByWholeSteps)
{
    write_file(path, "");
    io_file file;
    file.open(path, io_device::out);
    // The write covers 131077 to 131080. One added step gives 131072, which is too little, so the
    // file goes to 3 * step = 196608 and close cuts it to 131080, with zeros in the skipped range.
    file.seek(2 * step + 5, 0);
    file.write("end", 3);
    EXPECT_TRUE(file.is_good());
    EXPECT_EQ(file.size(), 3 * step);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), 3 * step);
    file.close();

    const auto content = read_file(path);
    ASSERT_EQ(static_cast<int64_t>(content.size()), 2 * step + 8);
    EXPECT_EQ(content.substr(2 * step + 5), "end");
    EXPECT_EQ(content.find_first_not_of('\0'), static_cast<size_t>(2 * step + 5));
}

TEST_F(IoFile, WriteThatEndsExactlyAtTheMappedSizeDoesNotGrow)
{
    write_file(path, hundred_bytes());
    io_file file;
    file.open(path, io_device::in | io_device::out);
    // Origin 2 counts from the end, so this is offset 97 and the three bytes end exactly at 100.
    // The next byte is the first to need room.
    file.seek(-3, 2);
    file.write("xyz", 3);
    EXPECT_EQ(file.size(), 100);
    file.write("!", 1);
    EXPECT_EQ(file.size(), 100 + step);
    file.close();
    EXPECT_EQ(read_file(path), hundred_bytes().substr(0, 97) + "xyz!");
}

TEST_F(IoFile, ReadingCopiesFromTheView)
{
    write_file(path, hundred_bytes());
    io_file file;
    file.open(path, io_device::in);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.size(), 100);
    EXPECT_EQ(std::string(file.data(), 100), hundred_bytes());
    EXPECT_FALSE(file.is_sequential());

    char out[8] = {};
    EXPECT_EQ(file.peek(out, 3), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(position_of(file), 0);
    file.seek(98, 0);
    // Two of the five bytes exist. They are still delivered and the position moves to 100,
    // although the read counts as failed.
    file.read(out, 5);
    EXPECT_EQ(std::string(out, 2), "uv");
    EXPECT_EQ(file.state(), eof_fail);
    // Cleared so that the failbit checked after the write below can come from that write alone.
    file.clear();
    EXPECT_EQ(position_of(file), 100);

    file.write("x", 1); // opened without out
    EXPECT_EQ(file.state(), io_device::failbit);
    file.close();
    EXPECT_EQ(read_file(path), hundred_bytes());
}

// There is nothing to map, and a read-only open may not extend the file, so the device is open
// with a null view. Reads have to meet the end of the file without touching that pointer.
TEST_F(IoFile, EmptyFileForReadingIsOpenWithoutAView)
{
    write_file(path, "");
    io_file file;
    file.open(path, io_device::in);
    EXPECT_TRUE(file.is_open());
    EXPECT_TRUE(file.is_good());
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.data(), nullptr);
    char c = 0;
    file.read(&c, 1);
    EXPECT_EQ(file.state(), eof_fail);
    file.close();
    EXPECT_FALSE(file.is_open());
}

TEST_F(IoFile, UnsupportedModesFail)
{
    write_file(path, hundred_bytes());
    for (int mode : {0, io_device::app, io_device::ate, io_device::in | io_device::app,
                     io_device::in | io_device::out | io_device::app, io_device::in | io_device::trunc,
                     io_device::out | io_device::app | io_device::trunc})
    {
        io_file file;
        file.open(path, mode);
        EXPECT_FALSE(file.is_open()) << mode;
        EXPECT_EQ(file.state(), io_device::failbit) << mode;
    }
    // Two of the refused modes contain trunc, so the mode has to be rejected before anything
    // empties the file.
    EXPECT_EQ(read_file(path), hundred_bytes());
}

// A plain open of a directory for reading succeeds on Linux, so the device has to check the file
// type itself.
TEST_F(IoFile, OnlyRegularFilesOpen)
{
    io_file folder;
    folder.open(dir.path(), io_device::in);
    EXPECT_FALSE(folder.is_open());
    EXPECT_EQ(folder.state(), io_device::failbit);

    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    io_file pipe;
    pipe.open(fifo, io_device::in); // must not wait for a writer
    EXPECT_FALSE(pipe.is_open());
}

// The refusal must come before the name or mode is replaced and before the second file is created.
TEST_F(IoFile, OpenWhileOpenIsRefused)
{
    write_file(path, hundred_bytes());
    io_file file;
    file.open(path, io_device::in);
    file.open(dir / "other.bin", io_device::out);
    EXPECT_EQ(file.state(), io_device::failbit);
    EXPECT_STREQ(file.name(), path.c_str());
    EXPECT_EQ(file.open_mode(), io_device::in);
    EXPECT_FALSE(std::filesystem::exists(dir / "other.bin"));
}

// Two devices on one file: a second writer would zero-pad what the first wrote when it closes.
TEST_F(IoFile, SecondWriterIsRefusedAndTheFirstKeepsItsBytes)
{
    write_file(path, "");
    io_file first;
    first.open(path, io_device::out);
    ASSERT_TRUE(first.is_open());
    io_file second;
    second.open(path, io_device::out);
    EXPECT_FALSE(second.is_open());
    EXPECT_EQ(second.state(), io_device::failbit);
    first.write("0123456789", 10);
    first.close();
    // Closing the refused device must not change the file's length either, as it never had a view
    // of it.
    second.close();
    EXPECT_EQ(read_file(path), "0123456789");
}

// Writable opens exclude every other open of the file, read-only ones only writable ones; once
// the first device closes, the second opens.
TEST_F(IoFile, SharingFollowsTheModes)
{
    const int read_only = io_device::in;
    const int writable[] = {io_device::out, io_device::in | io_device::out, io_device::out | io_device::app,
                            io_device::out | io_device::trunc, io_device::in | io_device::out | io_device::trunc};
    struct sharing_case
    {
        int first;
        int second;
        bool shared;
    };
    std::vector<sharing_case> cases{{read_only, read_only, true}};
    // Five writable modes, each paired with read-only in both orders and with all five writable
    // ones, make 35 cases; with the shared read-only pair there are 36.
    for (const int mode : writable)
    {
        cases.push_back({mode, read_only, false});
        cases.push_back({read_only, mode, false});
        for (const int other : writable)
            cases.push_back({mode, other, false});
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        write_file(path, hundred_bytes());
        io_file first;
        first.open(path, c.first);
        ASSERT_TRUE(first.is_open());
        io_file second;
        second.open(path, c.second);
        EXPECT_EQ(second.is_open(), c.shared);
        // A refused open with trunc leaves the file as the first device sees it.
        const bool emptied = (c.first & io_device::trunc) != 0;
        // Reading 100 bytes is within the view in either case: a truncating open maps a whole step
        // of zeros, the others map the 100-byte file.
        EXPECT_EQ(std::string(first.data(), 100), emptied ? std::string(100, '\0') : hundred_bytes());
        second.close();
        first.close();
        // Drops the failbit left by the refused open and by closing a device that is not open.
        second.clear(0);
        second.open(path, c.second);
        EXPECT_TRUE(second.is_open());
    }
}

TEST_F(IoFile, SeekAndTell)
{
    io_file closed;
    EXPECT_EQ(closed.size(), -1);
    EXPECT_EQ(position_of(closed), -1);

    write_file(path, hundred_bytes());
    io_file file;
    file.open(path, io_device::in);
    file.seek(0, 2);
    EXPECT_EQ(position_of(file), 100);
    file.seek(500, 1); // beyond the view: allowed
    EXPECT_EQ(position_of(file), 600);
    // A target before the start is refused and the position stays at 600, as the check after clear
    // shows.
    file.seek(-1, 0);
    EXPECT_EQ(file.state(), io_device::failbit);
    file.clear();
    EXPECT_EQ(position_of(file), 600);
    file.seek(0, 7);
    EXPECT_EQ(file.state(), io_device::failbit);
}

TEST_F(IoFile, CloseOfAClosedDeviceFails)
{
    io_file file;
    file.close();
    EXPECT_EQ(file.state(), io_device::failbit);
}

// The inner scope ends the device's life before the file is read, so the destructor alone has to
// cut 65536 bytes down to 4.
TEST_F(IoFile, DestructionClosesAndCutsBack)
{
    {
        io_file file;
        file.open(path, io_device::out);
        file.write("kept", 4);
    }
    EXPECT_EQ(read_file(path), "kept");
}

// The second open maps the 3 bytes left by close, not the step that the first one had reserved.
TEST_F(IoFile, ReopeningAfterCloseWorks)
{
    io_file file;
    file.open(path, io_device::out);
    file.write("one", 3);
    file.close();
    file.open(path, io_device::in);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(std::string(file.data(), static_cast<size_t>(file.size())), "one");
}

TEST_F(IoFile, FailedGrowthSetsBadAndKeepsTheView)
{
    sealed_file sealed(hundred_bytes(), F_SEAL_GROW);
    io_file file;
    file.open(sealed.path(), io_device::out);
    // Opening works despite the seal because a 100-byte file needs no growth; the first write also
    // stays inside the view.
    ASSERT_TRUE(file.is_open());
    file.write("0123456789", 10);
    file.seek(0, 2);
    file.write("!", 1);
    EXPECT_EQ(file.state(), io_device::badbit);
    EXPECT_EQ(file.size(), 100);
    EXPECT_EQ(std::string(file.data(), 10), "0123456789");
    // Clears the badbit so that the state after close tells how close itself went. The file never
    // grew, so there is nothing to cut.
    file.clear();
    file.close();
    EXPECT_TRUE(file.is_good());
    EXPECT_EQ(sealed.length(), 100);
}

// The growth that a write far past a small view needs is counted without overflowing.
TEST_F(IoFile, WritesNearTheLargestOffsetFailWithoutOverflow)
{
    // INT64_MAX - 2 plus 3 bytes overflows by itself. For the other two the end still fits, at
    // INT64_MAX - 7 and INT64_MAX - 64'997, but 10 bytes plus whole steps reach at most INT64_MAX
    // - 65'525, and the one further step needed would overflow.
    for (const int64_t offset : {INT64_MAX - 10, INT64_MAX - 65'000, INT64_MAX - 2})
    {
        SCOPED_TRACE(offset);
        write_file(path, "0123456789");
        io_file file;
        file.open(path, io_device::out);
        ASSERT_EQ(file.size(), 10);
        // The seek only moves the position and succeeds; the state checked below comes from the
        // write.
        file.seek(offset, 0);
        file.write("xyz", 3);
        EXPECT_EQ(file.state(), io_device::badbit);
        EXPECT_EQ(file.size(), 10);
        file.clear();
        file.close();
        EXPECT_TRUE(file.is_good());
        EXPECT_EQ(read_file(path), "0123456789");
    }
}

TEST_F(IoFile, FailedCloseForgetsTheUnmappedView)
{
    // The file may grow but not shrink: cutting it back to the bytes written fails after the
    // view is gone.
    sealed_file sealed(hundred_bytes(), F_SEAL_SHRINK);
    io_file file;
    file.open(sealed.path(), io_device::out);
    file.seek(0, 2);
    // Grows the file from 100 to 65636 bytes, which this seal permits. Close then has to shrink it
    // to 110, which the seal refuses.
    file.write("0123456789", 10);
    EXPECT_EQ(file.size(), 100 + step);
    file.close();
    EXPECT_EQ(file.state(), io_device::failbit);
    // Even a failed close leaves the device closed. A kept pointer or size would let the peek and
    // write below reach memory that is no longer mapped.
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.data(), nullptr);
    EXPECT_EQ(file.size(), 0);
    char c = 0;
    EXPECT_EQ(file.peek(&c, 1), 0);
    file.clear();
    file.write("x", 1);
    EXPECT_EQ(file.state(), io_device::failbit);
}

namespace {

// The first two fields of statm are the total and the resident size in pages, hence the
// multiplication by the page size.
int64_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t total = 0;
    int64_t resident = 0;
    statm >> total >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

} // namespace

TEST_F(IoFile, MappingALargeFileForReadingDoesNotCopyIt)
{
    constexpr int64_t length = 100 * 1024 * 1024;
    {
        std::ofstream out(path, std::ios::binary);
        out << "head";
        // Seeking ahead leaves a hole, so the file has its full length without 100 MiB being
        // written.
        out.seekp(length - 4);
        out << "tail";
    }
    ASSERT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), length);

    const int64_t before = resident_bytes();
    io_file file;
    file.open(path, io_device::in);
    ASSERT_TRUE(file.is_open());
    ASSERT_EQ(file.size(), length);
    EXPECT_EQ(std::string(file.data(), 4), "head");
    EXPECT_EQ(std::string(file.data() + length - 4, 4), "tail");
    // Touching the head and the tail brings in just the pages around them, while a copy of the
    // file would add about 100 MiB. The 8 MiB limit lies far from both, leaving room for unrelated
    // allocations.
    const int64_t grown = resident_bytes() - before;
    EXPECT_LT(grown, 8 * 1024 * 1024) << "resident memory grew by " << grown << " bytes";
}
