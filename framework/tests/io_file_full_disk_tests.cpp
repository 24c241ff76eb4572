// The memory-mapped file device on a full disk: a file that cannot grow sets the device bad (or
// fails its open) with the reason logged, instead of the process dying of SIGBUS when a write
// through the view meets a block that the disk cannot give. On a small tmpfs when the tests run as
// root, and everywhere with the allocation of blocks made to fail; where it cannot be made ahead,
// files (and the new files of replacements) are written as a plain write writes them.
#include "file_replacement_support.h"
#include "platform/linux/file_mapping.h"

#include <pembrix/io_file.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/log_capture.h>
#include <ostrana_testing/small_disk.h>
#include <ostrana_testing/temp_dir.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <new>
#include <string>
#include <vector>

using namespace pembrix;
using replacement_testing::read_file;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr int64_t step = 65536;

std::string data_of(int64_t length)
{
    std::string data(static_cast<size_t>(length), '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    return data;
}

// The bytes the disk holds for the file.
int64_t allocated_bytes(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_blocks) * 512 : -1;
}

std::string cannot_extend(const std::filesystem::path& path, int64_t length)
{
    return "error: Cannot extend the file '" + path.string() + "' to " + std::to_string(length) +
           " bytes: No space left on device (errno 28)";
}

} // namespace

TEST(IoFileFullDisk, GrowthReservesTheBlocksOnDisk)
{
    // A sparse file would leave the blocks to be found when the view is written, too late to
    // fail the write.
    const ostrana_testing::temp_dir dir;
    const auto path = dir / "data.bin";
    io_file file;
    file.open(path, io_device::out | io_device::trunc);
    EXPECT_GE(allocated_bytes(path), step);
    file.seek(2 * step, 0);
    file.write("!", 1);
    ASSERT_TRUE(file.is_good());
    EXPECT_GE(allocated_bytes(path), 3 * step);
    file.close();
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(2 * step + 1));
}

namespace {

// What the child saw of its file on the small disk, shared with the parent.
struct full_disk_outcome
{
    bool opened = false;
    int open_state = -1;
    int write_state = -1;
    int close_state = -1;
    bool content_as_written = false;
};

struct full_disk_case
{
    const char* name;
    int64_t filler; // bytes taken before the file is written; -1 fills the disk
    int64_t written;
    full_disk_outcome expected;
    // The log lines, given the file's path.
    std::vector<std::string> (*messages)(const std::filesystem::path&);
};

constexpr int disk_kib = 400;
constexpr int cannot_mount = 77;

const full_disk_case full_disk_cases[] = {
    // The open itself cannot take the first allocation step.
    {"full disk", -1, 100000, {false, io_device::failbit, io_device::failbit, io_device::failbit, true},
     [](const std::filesystem::path& path) { return std::vector<std::string> {cannot_extend(path, step)}; }},
    // The first step fits, the second does not: nothing of the write lands.
    {"room for one step", 300 * 1024, 100000, {true, io_device::goodbit, io_device::badbit, io_device::badbit, true},
     [](const std::filesystem::path& path) { return std::vector<std::string> {cannot_extend(path, 2 * step)}; }},
    {"room for the data", 200 * 1024, 100000, {true, io_device::goodbit, io_device::goodbit, io_device::goodbit, true},
     [](const std::filesystem::path&) { return std::vector<std::string> {}; }},
};

// What a child saw on its small disk, with the framework's log it wrote.
struct small_disk_run
{
    bool mounted = false;
    ostrana_testing::child_outcome outcome;
    full_disk_outcome seen;
    std::vector<std::string> messages;
};

// Runs body(seen) in a child with a small disk mounted at disk (made here), the framework's log
// captured.
template <typename Body>
small_disk_run on_small_disk(const std::filesystem::path& disk, Body body)
{
    std::filesystem::create_directory(disk);
    small_disk_run run;
    run.mounted = true; // a run that cannot start fails on its outcome
    void* shared = ::mmap(nullptr, sizeof(full_disk_outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return run;
    auto* seen = new (shared) full_disk_outcome;
    const ostrana_testing::log_capture capture;
    const auto framework_log = get_pembrix_logger();
    set_pembrix_logger(capture.stream());
    run.outcome = ostrana_testing::run_in_child(60, [&] {
        if (!ostrana_testing::mount_small_disk(disk, disk_kib))
            return cannot_mount;
        body(*seen);
        capture.stream()->flush();
        return 0;
    });
    set_pembrix_logger(framework_log);
    run.mounted = !(run.outcome.exited && run.outcome.exit_code == cannot_mount);
    run.seen = *seen;
    run.messages = capture.messages();
    ::munmap(shared, sizeof(full_disk_outcome));
    return run;
}

} // namespace

TEST(IoFileFullDisk, WritingOntoASmallTmpfsFailsWithTheDeviceState)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    for (const auto& c : full_disk_cases)
    {
        SCOPED_TRACE(c.name);
        const ostrana_testing::temp_dir dir;
        const auto disk = dir / "disk";
        const auto path = disk / "data.bin";
        const auto run = on_small_disk(disk, [&](full_disk_outcome& seen) {
            ostrana_testing::fill_disk(disk / "filler", c.filler);
            const std::string data = data_of(c.written);
            {
                io_file file;
                file.open(path, io_device::out | io_device::trunc);
                seen.opened = file.is_open();
                seen.open_state = file.state();
                file.write(data.data(), static_cast<int64_t>(data.size()));
                seen.write_state = file.state();
                if (file.is_open())
                    file.close();
                seen.close_state = file.state();
            }
            // Nothing half-written: the file holds the whole write or nothing of it.
            const std::string content = read_file(path);
            seen.content_as_written = content == (seen.write_state == io_device::goodbit ? data : std::string());
        });
        if (!run.mounted)
            GTEST_SKIP() << "the system refuses to mount a tmpfs here";
        ASSERT_TRUE(run.outcome.exited && run.outcome.exit_code == 0) << run.outcome.describe();
        EXPECT_EQ(run.seen.opened, c.expected.opened);
        EXPECT_EQ(run.seen.open_state, c.expected.open_state);
        EXPECT_EQ(run.seen.write_state, c.expected.write_state);
        EXPECT_EQ(run.seen.close_state, c.expected.close_state);
        EXPECT_TRUE(run.seen.content_as_written);
        EXPECT_EQ(run.messages, c.messages(path));
    }
}

namespace {

// Stands for a full disk, or a file system that cannot allocate blocks ahead: while it lives,
// the allocation of blocks answers the given errno.
class failing_allocation
{
public:
    explicit failing_allocation(int error) : previous_(platform::replace_allocate_function(&allocate))
    {
        error_ = error;
    }
    ~failing_allocation() { platform::replace_allocate_function(previous_); }
    failing_allocation(const failing_allocation&) = delete;
    failing_allocation& operator=(const failing_allocation&) = delete;

private:
    static int allocate(int, int64_t, int64_t) { return error_; }

    static inline int error_ = 0;
    platform::allocate_function previous_;
};

struct FailingAllocation : ::testing::Test
{
    FailingAllocation() { set_pembrix_logger(capture.stream()); }
    ~FailingAllocation() override { set_pembrix_logger(framework_log); }

    ostrana_testing::temp_dir dir;
    std::filesystem::path path = dir / "data.bin";
    ostrana_testing::log_capture capture;
    std::shared_ptr<log_stream> framework_log = get_pembrix_logger();
};

} // namespace

TEST_F(FailingAllocation, GrowthThatCannotBeReservedSetsBadAndKeepsFileAndView)
{
    io_file file;
    file.open(path, io_device::out);
    file.write("0123456789", 10);
    {
        const failing_allocation full(ENOSPC);
        file.seek(step, 0);
        file.write("!", 1);
    }
    EXPECT_EQ(file.state(), io_device::badbit);
    EXPECT_EQ(file.size(), step);
    EXPECT_EQ(std::string(file.data(), 10), "0123456789");
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(step));
    EXPECT_THAT(capture.messages(), ElementsAre(cannot_extend(path, 2 * step)));
    file.clear();
    file.close();
    EXPECT_TRUE(file.is_good());
    EXPECT_EQ(read_file(path), "0123456789");
}

TEST_F(FailingAllocation, OpenThatCannotReserveItsFirstStepFails)
{
    const failing_allocation full(ENOSPC);
    io_file file;
    file.open(path, io_device::out | io_device::trunc);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(file.state(), io_device::failbit);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_THAT(capture.messages(), ElementsAre(cannot_extend(path, step)));
}

// Where no block can be allocated ahead, a write succeeds where a plain write does: EOPNOTSUPP from
// file systems that cannot allocate ahead, EINVAL from older kernels, EPERM from FUSE drivers that
// refuse the C library's stand-in for it (a byte written into each block past the end).
const int allocation_unsupported[] = {EOPNOTSUPP, EINVAL, EPERM};

TEST_F(FailingAllocation, WithoutAllocationAheadTheAddedRangeIsWritten)
{
    for (const int error : allocation_unsupported)
    {
        SCOPED_TRACE(error);
        const failing_allocation unsupported(error);
        io_file file;
        file.open(path, io_device::out | io_device::trunc);
        file.seek(2 * step, 0);
        file.write("end", 3);
        ASSERT_TRUE(file.is_good());
        EXPECT_EQ(file.size(), 3 * step);
        EXPECT_GE(allocated_bytes(path), 3 * step);
        file.close();
        const std::string content = read_file(path);
        EXPECT_EQ(content, std::string(2 * step, '\0') + "end");
        EXPECT_THAT(capture.messages(), IsEmpty());
    }
}

namespace {

constexpr int64_t sparse_length = 1 << 20;

// A file of sparse_length bytes with no block behind them but the few given bytes at its start.
void make_sparse_file(const std::filesystem::path& path, const std::string& start = {})
{
    std::ofstream(path, std::ios::binary) << start;
    std::filesystem::resize_file(path, sparse_length);
}

// The modes that open an existing file for writing without emptying it.
const int keeping_modes[] = {io_device::out, io_device::in | io_device::out,
                             io_device::out | io_device::app | io_device::ate};

} // namespace

TEST_F(FailingAllocation, AnExistingRangeThatCannotBeReservedFailsTheOpen)
{
    std::vector<std::string> expected_messages;
    for (const int mode : keeping_modes)
    {
        SCOPED_TRACE(mode);
        make_sparse_file(path, "kept");
        const failing_allocation full(ENOSPC);
        io_file file;
        file.open(path, mode);
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(file.state(), io_device::failbit);
        EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(sparse_length));
        EXPECT_EQ(read_file(path), "kept" + std::string(sparse_length - 4, '\0'));
        expected_messages.push_back(cannot_extend(path, sparse_length));
        EXPECT_EQ(capture.messages(), expected_messages);
    }
}

TEST_F(FailingAllocation, WithoutAllocationAheadTheHolesOfAnExistingFileAreWritten)
{
    for (const int error : allocation_unsupported)
    {
        SCOPED_TRACE(error);
        const failing_allocation unsupported(error);
        std::string expected = "start" + std::string(sparse_length - 5, '\0');
        std::filesystem::remove(path);
        make_sparse_file(path, "start");
        {
            // Bytes in the middle of the file, between two holes, stay as they are.
            std::fstream middle(path, std::ios::binary | std::ios::in | std::ios::out);
            middle.seekp(sparse_length / 2);
            middle << "middle";
            expected.replace(sparse_length / 2, 6, "middle");
        }
        ASSERT_LT(allocated_bytes(path), sparse_length);
        io_file file;
        file.open(path, io_device::out);
        ASSERT_TRUE(file.is_open());
        EXPECT_GE(allocated_bytes(path), sparse_length);
        file.close();
        EXPECT_EQ(read_file(path), expected);
        EXPECT_THAT(capture.messages(), IsEmpty());
    }
}

// The new file of a replacement (a dump, a settings sync, a C3D write) is written alike.
TEST_F(FailingAllocation, WithoutAllocationAheadAReplacementIsWritten)
{
    const std::string content = data_of(3 * step + 5);
    for (const int error : allocation_unsupported)
    {
        SCOPED_TRACE(error);
        const failing_allocation unsupported(error);
        std::ofstream(path) << "old";
        ASSERT_TRUE(replacement_testing::replace(path, content));
        EXPECT_EQ(read_file(path), content);
    }
    EXPECT_THAT(capture.messages(), IsEmpty());
}

TEST(IoFileFullDisk, AnExistingSparseFileOnASmallTmpfsFailsItsOpen)
{
    if (const std::string why = ostrana_testing::small_disk_unavailable(); !why.empty())
        GTEST_SKIP() << why;
    for (const int mode : keeping_modes)
    {
        SCOPED_TRACE(mode);
        const ostrana_testing::temp_dir dir;
        const auto disk = dir / "disk";
        const auto path = disk / "sparse.bin";
        // Writes of one allocation step until the file's range is written over: without its
        // blocks reserved, the seventh meets the full disk through the view.
        const auto run = on_small_disk(disk, [&](full_disk_outcome& seen) {
            make_sparse_file(path);
            const std::string data = data_of(step);
            io_file file;
            file.open(path, mode);
            seen.opened = file.is_open();
            seen.open_state = file.state();
            file.seek(0, 0);
            for (int64_t written = 0; written < sparse_length && file.is_good(); written += step)
                file.write(data.data(), step);
            seen.write_state = file.state();
            seen.content_as_written = std::filesystem::file_size(path) == static_cast<uintmax_t>(sparse_length);
        });
        if (!run.mounted)
            GTEST_SKIP() << "the system refuses to mount a tmpfs here";
        ASSERT_TRUE(run.outcome.exited && run.outcome.exit_code == 0) << run.outcome.describe();
        EXPECT_FALSE(run.seen.opened);
        EXPECT_EQ(run.seen.open_state, io_device::failbit);
        EXPECT_TRUE(run.seen.content_as_written);
        EXPECT_EQ(run.messages, std::vector<std::string> {cannot_extend(path, sparse_length)});
    }
}
