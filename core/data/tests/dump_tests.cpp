// Dumping a store to disk: the same names (every hard-linked one), attributes and values, and
// reference sets rebuilt so that they designate the sets of the dump file; failures leave the
// target path as it was.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <hdf5.h>

#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace ostrana;
using data_testing::file_text;
using data_testing::h5dump;
using data_testing::squeeze_blanks;
using data_testing::store_test;
using names = std::vector<std::string>;

namespace {

class Dumps : public store_test
{
protected:
    // An in-memory store with groups, sets of several types, attributes on the root, a group and
    // sets, a second name for a group and for a set, and a set of references (with a second name
    // and an attribute of its own) to rows 10 to 59 of "/trial/points/markers".
    Dumps()
    {
        data_group root = memory.root();
        root.create_attribute("owner", data_shape(false), dt_string).write("lab");
        data_group trial = root.create_group("trial");
        trial.create_attribute("rate", data_shape(false), dt_float64).write(100.0);
        data_set markers = trial.create_set("points/markers", data_shape{100, 3}, dt_float64);
        std::vector<double> values(300);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<double>(i) / 4.0;
        markers.select(data_shape{100, 3}, false).write(values.data());
        markers.create_attribute("units", data_shape{3}, dt_string);
        const char* units[] = {"mm", "mm", "mm"};
        std::vector<char*> unit_texts{const_cast<char*>(units[0]), const_cast<char*>(units[1]), const_cast<char*>(units[2])};
        std::int64_t three = 3;
        markers.retrieve_attribute("units").write_array<std::string>(engine_array{3, 1, &three, unit_texts.data()});
        const std::int32_t frames[] = {1, 2, 3, 4, 5};
        trial.create_set("frames", data_shape{5}, dt_int32).select(data_shape{5}, false).write(frames);
        const bool flags[] = {true, false, true};
        trial.create_set("flags", data_shape{3}, dt_boolean).select(data_shape{3}, false).write(flags);
        const char* labels[] = {"LASI", "RASI"};
        trial.create_set("labels", data_shape{2}, dt_string).select(data_shape{2}, false).write(labels);
        root.create_group("empty");

        root.create_hard_link("alias/markers", markers);
        root.create_hard_link("trial_alias", trial);
        const std::uint64_t block[] = {10, 0, 50, 3};
        data_set refs = trial.create_set("refs", markers.select(block, 4, false));
        refs.create_attribute("kind", data_shape(false), dt_string).write("window");
        root.create_hard_link("alias/refs", refs);
    }

    static std::vector<double> marker_rows(std::size_t first, std::size_t count)
    {
        std::vector<double> out;
        for (std::size_t i = 3 * first; i < 3 * (first + count); ++i)
            out.push_back(static_cast<double>(i) / 4.0);
        return out;
    }

    // Every path below the group, depth first in name order, with "/" after group names.
    static names tree(const data_group& group, const std::string& prefix = "")
    {
        names out;
        for (const auto& name : group.list_object_children_name())
        {
            if (group.exists_group(name))
            {
                out.push_back(prefix + name + "/");
                const auto below = tree(group.retrieve_group(name), prefix + name + "/");
                out.insert(out.end(), below.begin(), below.end());
            }
            else
            {
                out.push_back(prefix + name);
            }
        }
        return out;
    }

    data_store memory;
};

} // namespace

TEST_F(Dumps, TheDumpHoldsTheSameTreeAttributesAndValues)
{
    const std::string file = path("dump.h5");
    ASSERT_TRUE(memory.dump(file));
    EXPECT_TRUE(errors().empty());
    const names expected = tree(memory.root());

    data_store disk(file, data_store::openmode::read_only);
    ASSERT_TRUE(disk);
    data_group root = disk.root();
    EXPECT_EQ(tree(root), expected);
    EXPECT_EQ(root.list_attributes_name(), (names{"api", "owner"}));

    std::vector<std::string> texts;
    root.retrieve_attribute("owner").read_values(texts);
    EXPECT_EQ(texts, names{"lab"});
    root.retrieve_set("trial/points/markers").retrieve_attribute("units").read_values(texts);
    EXPECT_EQ(texts, (names{"mm", "mm", "mm"}));
    std::vector<double> rate;
    root.retrieve_group("trial").retrieve_attribute("rate").read_values(rate);
    EXPECT_EQ(rate, std::vector<double>{100.0});

    std::vector<double> markers;
    root.retrieve_set("trial/points/markers").select(data_shape{100, 3}, false).read_values(markers);
    EXPECT_EQ(markers, marker_rows(0, 100));
    std::vector<std::int32_t> frames;
    root.retrieve_set("trial/frames").select(data_shape{5}, false).read_values(frames);
    EXPECT_EQ(frames, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    std::vector<bool> flags;
    root.retrieve_set("trial/flags").select(data_shape{3}, false).read_values(flags);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
    root.retrieve_set("trial/labels").select(data_shape{2}, false).read_values(texts);
    EXPECT_EQ(texts, (names{"LASI", "RASI"}));
    EXPECT_EQ(root.retrieve_set("trial/points/markers").type(), dt_float64);
    EXPECT_TRUE(errors().empty());
}

TEST_F(Dumps, SecondNamesStayNamesOfTheSameObjects)
{
    const std::string file = path("dump.h5");
    ASSERT_TRUE(memory.dump(file));
    data_store disk(file, data_store::openmode::read_only);
    data_group root = disk.root();
    EXPECT_TRUE(root.retrieve_group("trial_alias") == root.retrieve_group("trial"));
    EXPECT_TRUE(root.retrieve_set("alias/markers") == root.retrieve_set("trial/points/markers"));
    EXPECT_TRUE(root.retrieve_set("alias/refs") == root.retrieve_set("trial/refs"));
    EXPECT_TRUE(root.retrieve_set("trial_alias/points/markers") == root.retrieve_set("trial/points/markers"));

    // h5dump names later links of an object it has shown as hard links to the first name.
    const std::string dump = squeeze_blanks(h5dump("", file));
    EXPECT_NE(dump.find("GROUP \"trial_alias\" { HARDLINK \"/trial\" }"), std::string::npos) << dump;
}

TEST_F(Dumps, ReferencesDesignateTheSetsOfTheDumpFile)
{
    const std::string file = path("dump.h5");
    ASSERT_TRUE(memory.dump(file));
    {
        data_store disk(file, data_store::openmode::read_only);
        data_set refs = disk.root().retrieve_set("trial/refs");
        EXPECT_EQ(refs.type(), dt_float64_ref);
        EXPECT_EQ(refs.shape(true), (data_shape{50, 3}));
        std::vector<double> values;
        ASSERT_TRUE(refs.select(data_shape{50, 3}, true).read_values(values));
        EXPECT_EQ(values, marker_rows(10, 50));
        std::vector<std::string> kind;
        refs.retrieve_attribute("kind").read_values(kind);
        EXPECT_EQ(kind, names{"window"});
    }
    // Read by HDF5 alone, after the memory store is gone: the reference opens the set in the
    // dump file and selects the same block.
    memory = data_store();
    const std::string dump = squeeze_blanks(h5dump("-d /trial/refs", file));
    EXPECT_NE(dump.find("REGION_TYPE BLOCK (10,0)-(59,2) DATATYPE H5T_IEEE_F64LE DATASPACE SIMPLE { ( 100, 3 )"),
              std::string::npos)
        << dump;

    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t refs = H5Dopen2(f, "/trial/refs", H5P_DEFAULT);
    hdset_reg_ref_t reference;
    ASSERT_GE(H5Dread(refs, H5T_STD_REF_DSETREG, H5S_ALL, H5S_ALL, H5P_DEFAULT, &reference), 0);
    const hid_t target = H5Rdereference2(refs, H5P_DEFAULT, H5R_DATASET_REGION, &reference);
    ASSERT_GE(target, 0);
    const hid_t target_file = H5Iget_file_id(target);
    char name[512] = {};
    H5Fget_name(target_file, name, sizeof name);
    EXPECT_EQ(std::string(name), file);
    H5Fclose(target_file);
    H5Dclose(target);
    H5Dclose(refs);
    H5Fclose(f);
}

TEST_F(Dumps, AnHdf5FileAtThePathIsReplaced)
{
    const std::string file = path("dump.h5");
    data_store(file, data_store::openmode::create).root().create_group("old");
    ASSERT_TRUE(memory.dump(file));
    data_store disk(file, data_store::openmode::read_only);
    EXPECT_FALSE(disk.root().exists_group("old"));
    EXPECT_TRUE(disk.root().exists_group("trial"));
    const auto traces = logged("trace");
    EXPECT_NE(std::find(traces.begin(), traces.end(), "The file \"" + file + "\" exists. Checking if in use."), traces.end());
}

TEST_F(Dumps, AFileThatIsNotHdf5IsLeftAsItWas)
{
    const std::string file = path("notes.txt");
    std::ofstream(file) << "keep me\n";
    EXPECT_FALSE(memory.dump(file));
    EXPECT_EQ(file_text(file), "keep me\n");
    EXPECT_EQ(errors(), names{"The file \"" + file + "\" is currently used. Impossible to dump some content inside."});
}

TEST_F(Dumps, AFileOpenInTheStoreItselfIsNotEmptied)
{
    const std::string file = path("store.h5");
    data_store disk(file, data_store::openmode::create);
    disk.root().create_group("kept");
    EXPECT_FALSE(memory.dump(file));
    EXPECT_EQ(errors().back(), "Impossible to create or overwrite the path \"" + file + "\": a store of this process has it open.");
    EXPECT_TRUE(disk.root().exists_group("kept"));
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(Dumps, ADumpOntoTheFileOfItsOwnStoreSaysSo)
{
    const std::string file = path("store.h5");
    data_store disk(file, data_store::openmode::create);
    disk.root().create_group("kept");
    EXPECT_FALSE(disk.dump(file));
    EXPECT_EQ(errors().back(),
              "Impossible to create or overwrite the path \"" + file + "\": it is the file of the store being dumped.");
    EXPECT_TRUE(disk.root().exists_group("kept"));
}

TEST_F(Dumps, AFailedDumpLeavesNothingBehind)
{
    // A reference whose set is gone cannot be rebuilt.
    data_group root = memory.root();
    data_set doomed = root.create_set("doomed", data_shape{4}, dt_int32);
    root.create_set("dangling", doomed.select(data_shape{4}, false));
    doomed = data_set();
    root.delete_set("doomed");

    const std::string file = path("dump.h5");
    EXPECT_FALSE(memory.dump(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(errors().empty());
}

TEST_F(Dumps, AFileStoreDumpsToo)
{
    const std::string source = path("source.h5");
    const std::string file = path("dump.h5");
    {
        data_store disk(source, data_store::openmode::create);
        disk.root().create_set("a/values", data_shape{2}, dt_uint16);
        ASSERT_TRUE(disk.dump(file));
    }
    data_store dumped(file, data_store::openmode::read_only);
    EXPECT_TRUE(dumped);
    EXPECT_TRUE(dumped.root().exists_set("a/values"));
}

// Past a handful of attributes HDF5 keeps them in dense storage, where copying texts with the
// object crashed HDF5 1.10: every attribute of a set and of a group must reach the dump.
TEST_F(Dumps, ManyTextAttributesOfSetsAndGroupsAreDumped)
{
    data_group group = memory.root().create_group("many");
    data_set set = group.create_set("values", data_shape{4}, dt_float32);
    constexpr int count = 24;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = "Text" + std::to_string(i);
        group.create_attribute(name, data_shape(false), dt_string).write(("group " + std::to_string(i)).c_str());
        set.create_attribute(name, data_shape(false), dt_string).write(("set " + std::to_string(i)).c_str());
        set.create_attribute("Number" + std::to_string(i), data_shape(false), dt_float64).write(i * 0.5);
    }
    const std::string file = path("dense.h5");
    ASSERT_TRUE(memory.dump(file));

    data_store disk(file, data_store::openmode::read_only);
    ASSERT_TRUE(disk);
    data_group copied_group = disk.root().retrieve_group("many");
    data_set copied_set = copied_group.retrieve_set("values");
    EXPECT_EQ(copied_set.list_attributes_name().size(), static_cast<std::size_t>(2 * count));
    for (int i = 0; i < count; ++i)
    {
        const std::string name = "Text" + std::to_string(i);
        std::vector<std::string> texts;
        copied_group.retrieve_attribute(name).read_values(texts);
        EXPECT_EQ(texts, names{"group " + std::to_string(i)});
        copied_set.retrieve_attribute(name).read_values(texts);
        EXPECT_EQ(texts, names{"set " + std::to_string(i)});
        std::vector<double> number;
        copied_set.retrieve_attribute("Number" + std::to_string(i)).read_values(number);
        EXPECT_EQ(number, std::vector<double>{i * 0.5});
    }
    EXPECT_TRUE(errors().empty());
}

// The dump is written beside the file it replaces and renamed over it: what a user set on the
// older file (its permissions) stays, a link to it stays a link, and nothing else is left.
TEST_F(Dumps, AReplacedStoreKeepsItsPermissionsAndLinksAndNothingIsLeftBeside)
{
    const std::string file = path("store.h5");
    data_store(file, data_store::openmode::create).root().create_group("old");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::filesystem::create_symlink("store.h5", path("link.h5"));
    ASSERT_TRUE(memory.dump(path("link.h5")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.h5")));
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
    data_store disk(file, data_store::openmode::read_only);
    EXPECT_TRUE(disk.root().exists_group("trial"));
    EXPECT_FALSE(disk.root().exists_group("old"));
    EXPECT_EQ(ostrana_testing::folder_entries(dir.path()), (names{"link.h5", "store.h5"}));
}

TEST_F(Dumps, ADanglingLinkIsDumpedWhereItPoints)
{
    std::filesystem::create_directory(path("sub"));
    std::filesystem::create_symlink("sub/new.h5", path("dangling.h5"));
    ASSERT_TRUE(memory.dump(path("dangling.h5")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("dangling.h5")));
    data_store disk(path("sub/new.h5"), data_store::openmode::read_only);
    EXPECT_TRUE(disk.root().exists_group("trial"));
}

namespace {

// A store written by a dump: HDF5 cuts such a file to its end of allocation when it closes it
// after opening it for writing, so any write into it shows in its bytes.
void write_older_store(const std::string& file)
{
    data_store older;
    const std::vector<double> values(64, 0.5);
    for (int i = 0; i < 100; ++i)
        older.root().create_set("set" + std::to_string(i), data_shape{64}, dt_float64).select(data_shape{64}, false).write(values.data());
    ASSERT_TRUE(older.dump(file));
}

} // namespace

// The file at the path is only read until the dump replaces it: a dump that fails leaves it byte
// for byte, and one that succeeds leaves its bytes to the file's other hard links.
TEST_F(Dumps, TheFileAtThePathIsNotWrittenBeforeItIsReplaced)
{
    const std::string file = path("older.h5");
    write_older_store(file);
    std::filesystem::create_hard_link(file, path("other_name.h5"));
    const std::string before = file_text(file);

    data_store failing;
    data_set doomed = failing.root().create_set("doomed", data_shape{4}, dt_int32);
    failing.root().create_set("dangling", doomed.select(data_shape{4}, false));
    doomed = data_set();
    failing.root().delete_set("doomed");
    EXPECT_FALSE(failing.dump(file));
    EXPECT_EQ(file_text(file), before);

    ASSERT_TRUE(memory.dump(file));
    EXPECT_EQ(file_text(path("other_name.h5")), before);
    EXPECT_TRUE(data_store(file, data_store::openmode::read_only).root().exists_group("trial"));
}

// The file at the path is never opened for writing (to hold its lock or to check it may be
// replaced): a read lease of another program is not broken, and a watcher is not told of a write.
TEST_F(Dumps, TheFileAtThePathIsOpenedForReadingOnly)
{
    const std::string file = path("older.h5");
    write_older_store(file);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_ALL_EVENTS), 0);
    ASSERT_TRUE(memory.dump(file));
    std::vector<std::uint32_t> events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t count = 0; (count = ::read(watch, buffer, sizeof buffer)) > 0;)
    {
        for (ssize_t at = 0; at < count;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            events.push_back(event->mask);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    const auto any = [&](std::uint32_t wanted) {
        return std::any_of(events.begin(), events.end(), [&](std::uint32_t mask) { return (mask & wanted) != 0; });
    };
    EXPECT_TRUE(any(IN_OPEN));
    EXPECT_TRUE(any(IN_CLOSE_NOWRITE));
    EXPECT_FALSE(any(IN_CLOSE_WRITE));
    EXPECT_FALSE(any(IN_MODIFY));
}

namespace {

// What a writer in another process saw while it tried to write into the file being replaced.
struct contender_outcome
{
    bool ready = false;
    bool opened = false;
    bool written = false; // every step of its write reported success
};

// Forks a process that, once the file at path has been closed by someone after being opened (the
// dump has looked at it), opens it for writing as any HDF5 program would, adds a group, flushes
// and closes it.
pid_t start_contender(const std::string& path, contender_outcome* seen)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::alarm(60);
    const int watch = ::inotify_init1(0);
    if (watch < 0 || ::inotify_add_watch(watch, path.c_str(), IN_CLOSE) < 0)
        std::_Exit(2);
    seen->ready = true;
    alignas(inotify_event) char events[4096];
    if (::read(watch, events, sizeof events) <= 0)
        std::_Exit(3);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    seen->opened = file >= 0;
    if (file >= 0)
    {
        const hid_t group = H5Gcreate2(file, "contender", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        const bool flushed = group >= 0 && H5Fflush(file, H5F_SCOPE_GLOBAL) >= 0;
        const bool closed = (group < 0 || H5Gclose(group) >= 0) && H5Fclose(file) >= 0;
        seen->written = flushed && closed;
    }
    std::_Exit(0);
}

} // namespace

// From the moment the dump has looked at the file at the path until it has replaced it, no other
// writer may open that file: what it wrote would be lost with the file the dump replaces. The
// writer is refused instead (or, had it come first, the dump would be).
TEST_F(Dumps, AWriterOpeningTheFileDuringTheDumpIsRefusedRatherThanLost)
{
    const std::string file = path("shared.h5");
    data_store(file, data_store::openmode::create).root().create_group("old");
    // Enough sets that the dump lasts far longer than the other writer's open, write and flush.
    const std::vector<double> values(20000, 1.5);
    for (int i = 0; i < 200; ++i)
        memory.root().create_set("bulk/set" + std::to_string(i), data_shape{20000}, dt_float64).select(data_shape{20000}, false).write(values.data());

    void* shared = ::mmap(nullptr, sizeof(contender_outcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* seen = new (shared) contender_outcome;
    const pid_t contender = start_contender(file, seen);
    ASSERT_GT(contender, 0);
    while (!seen->ready)
        ::usleep(1000);

    const bool dumped = memory.dump(file);
    int status = 0;
    ASSERT_EQ(::waitpid(contender, &status, 0), contender);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    data_store final_file(file, data_store::openmode::read_only);
    if (seen->written)
    {
        EXPECT_TRUE(final_file.root().exists_group("contender")) << "the other writer was told its group was written";
    }
    if (dumped)
    {
        EXPECT_TRUE(final_file.root().exists_group("bulk"));
    }
    ::munmap(shared, sizeof(contender_outcome));
}
