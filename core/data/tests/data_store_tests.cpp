// Stores in memory and on disk: the "api" mark, opening modes, refusal of files that are not
// stores, flush and name.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <hdf5.h>

#include <ostrana_testing/bounded_child.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>

using namespace ostrana;
using data_testing::file_text;
using data_testing::h5dump;
using data_testing::squeeze_blanks;
using data_testing::store_test;
using names = std::vector<std::string>;

using Stores = store_test;

namespace {

// This is the text a store's root attribute "api" must hold. It is a char pointer, not a
// std::string, because FilesWithoutTheMarkAreRefused also puts it in an array handed to H5Awrite.
const char* const mark = "com.zandok.data_store/v0";

// Reads every value of the attribute and gives an empty text unless there is exactly one, so an
// attribute with none or several fails the comparison with the mark instead of being indexed out
// of range.
std::string mark_of(data_store& store)
{
    std::vector<std::string> texts;
    store.root().retrieve_attribute("api").read_values(texts);
    return texts.size() == 1 ? texts[0] : "";
}

// A plain HDF5 file, optionally with an "api" root attribute of some type and shape.
void make_plain_file(const std::string& path, hid_t type = H5I_INVALID_HID, const void* value = nullptr,
                     hsize_t count = 0)
{
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    // The group's identifier is closed as soon as it is made: by default HDF5 keeps a file open
    // after H5Fclose while an object in it is still open, which would disturb the store opened on
    // it next.
    H5Gclose(H5Gcreate2(file, "group", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    // The default type, H5I_INVALID_HID, is negative and means no "api" attribute at all.
    if (type >= 0)
    {
        // A count of 0 makes a scalar attribute holding one value; a count of 2 makes a
        // one-dimensional attribute of two, so value must then point to two elements.
        const hid_t space = count == 0 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &count, nullptr);
        const hid_t attribute = H5Acreate2(file, "api", type, space, H5P_DEFAULT, H5P_DEFAULT);
        // The same type describes the attribute and the memory, so nothing is converted. For
        // variable-length text, value points to an array of char pointers, not to the characters.
        H5Awrite(attribute, type, value);
        H5Aclose(attribute);
        H5Sclose(space);
    }
    H5Fclose(file);
}

// HDF5's predefined H5T_C_S1 cannot be modified, hence the copy. The caller owns the returned type
// and must close it with H5Tclose.
hid_t utf8_text_type()
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, H5T_VARIABLE);
    H5Tset_cset(type, H5T_CSET_UTF8);
    return type;
}

} // namespace

TEST_F(Stores, InMemoryStoresAreMarkedAndNamedAtRandom)
{
    data_store first;
    data_store second;
    ASSERT_TRUE(first.is_valid());
    ASSERT_TRUE(second);
    const std::regex name_form("[0-9A-Za-z]{16}");
    EXPECT_TRUE(std::regex_match(first.name(), name_form)) << first.name();
    EXPECT_TRUE(std::regex_match(second.name(), name_form)) << second.name();
    EXPECT_NE(first.name(), second.name());
    // Equality tells stores apart by identity here: both have the same content, yet only a copy of
    // the first compares equal to it.
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(first == data_store(first));
    for (data_store* store : {&first, &second})
    {
        EXPECT_EQ(store->root().list_attributes_name(), names{"api"});
        EXPECT_EQ(mark_of(*store), mark);
        EXPECT_EQ(store->root().retrieve_attribute("api").shape(), data_shape(false));
    }
    EXPECT_TRUE(first.flush());
    EXPECT_TRUE(errors().empty());
}

TEST_F(Stores, CopiesShareTheStoreContent)
{
    data_store store;
    data_store copy(store);
    // One call makes the three nested groups, and the other handle must see them without any
    // flush.
    copy.root().create_group("made/through/copy");
    EXPECT_TRUE(store.root().exists_group("made/through/copy"));
}

TEST_F(Stores, AFileStoreReopensInEveryMode)
{
    const std::string file = path("store.h5");
    {
        // The inner scope destroys this store before h5dump, a separate program, reads the file
        // and before it is opened again in another mode.
        data_store store(file, data_store::openmode::create);
        ASSERT_TRUE(store);
        EXPECT_EQ(store.name(), file);
        store.root().create_group("trial").create_attribute("frames", data_shape(false), dt_int32).write(std::int32_t(120));
        EXPECT_TRUE(store.flush());
    }
    const std::string dump = squeeze_blanks(h5dump("-a /api", file));
    // The closing brace right after the text shows that the attribute holds one value; the match
    // relies on squeeze_blanks having turned h5dump's line breaks and indents into single blanks.
    EXPECT_NE(dump.find("DATASPACE SCALAR DATA { (0): \"com.zandok.data_store/v0\" }"), std::string::npos) << dump;
    EXPECT_NE(dump.find("CSET H5T_CSET_UTF8"), std::string::npos) << dump;

    {
        data_store store(file, data_store::openmode::read_only);
        ASSERT_TRUE(store);
        EXPECT_EQ(mark_of(store), mark);
        std::vector<std::int32_t> frames;
        store.root().retrieve_group("trial").retrieve_attribute("frames").read_values(frames);
        EXPECT_EQ(frames, std::vector<std::int32_t>{120});
        // This has to come before the refused write, since errors() returns all error lines
        // captured since the test began.
        EXPECT_TRUE(errors().empty());
        // A store opened for reading refuses writes, saying why.
        EXPECT_FALSE(store.root().create_group("new"));
        const std::string refused =
            "Impossible to write into the file \"" + file + "\": the store was opened read-only.";
        // The order matters: the reason is logged first, then the failure of the group creation
        // that it caused.
        EXPECT_EQ(errors(), (names{refused, "Unable to create the data group 'new'"}));
    }
    data_store writable(file, static_cast<data_store::openmode>(7));
    ASSERT_TRUE(writable);
    EXPECT_TRUE(writable.root().create_group("new"));
}

TEST_F(Stores, CreatingOverAStoreFileEmptiesIt)
{
    const std::string file = path("store.h5");
    // The temporary store lives only to the end of this statement, so it is gone before the next
    // line creates the file again.
    data_store(file, data_store::openmode::create).root().create_group("old");
    data_store store(file, data_store::openmode::create);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store.root().list_object_children_name().empty());
    EXPECT_EQ(store.root().list_attributes_name(), names{"api"});
}

TEST_F(Stores, FilesWithoutTheMarkAreRefused)
{
    const hid_t text_type = utf8_text_type();
    const char* other_version = "com.zandok.data_store/v1";
    // H5Awrite wants an array of char pointers for such text: this array gives it two, while the
    // address of other_version serves as an array of one.
    const char* two_marks[] = {mark, mark};
    const std::int32_t number = 0;
    struct foreign
    {
        const char* name;
        hid_t type;
        const void* value;
        hsize_t count;
    };
    const foreign files[] = {
        {"no_mark.h5", H5I_INVALID_HID, nullptr, 0},
        {"other_version.h5", text_type, &other_version, 0},
        // Two texts where the store reads one: must not overrun.
        {"two_marks.h5", text_type, two_marks, 2},
        {"number.h5", H5T_NATIVE_INT32, &number, 0},
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.name);
        make_plain_file(path(f.name), f.type, f.value, f.count);
        // The store is still alive when H5Fopen is called below, so it is the refusal itself, not
        // the destructor, that must have released the file.
        data_store store(path(f.name), data_store::openmode::read_only);
        EXPECT_FALSE(store);
        EXPECT_FALSE(store.root());
        EXPECT_EQ(store.name(), "");
        // Refused stores leave the file closed: it can be opened for writing again.
        const hid_t reopened = H5Fopen(path(f.name).c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        EXPECT_GE(reopened, 0);
        H5Fclose(reopened);
    }
    H5Tclose(text_type);
    // The counts cover all four files together: one lacks the attribute, three have one with an
    // unacceptable value (1 + 3), and all four are reported as not being a data store.
    const auto all = errors();
    EXPECT_NE(std::find(all.begin(), all.end(), "Unable to retrieve the attribute 'api'"), all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), "Invalid value to read the content of an attribute"), 3);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& line) { return line.find("is not a data store") != std::string::npos; }),
              4);
}

TEST_F(Stores, AFileThatIsNotHdf5IsRefusedAndLeftAlone)
{
    const std::string file = path("notes.txt");
    // The unnamed stream is destroyed at the end of the statement, which writes the text out
    // before the store looks at the file.
    std::ofstream(file) << "not an HDF5 file\n";
    // HDF5 prints its error stack to standard error by default; the capture surrounds only the
    // opening, to show that none of it gets there.
    testing::internal::CaptureStderr();
    data_store store(file, data_store::openmode::read_write);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(store);
    EXPECT_EQ(errors(), names{"Impossible to read the file \"" + file + "\""});
    EXPECT_FALSE(logged("trace").empty());
    EXPECT_EQ(file_text(file), "not an HDF5 file\n");

    EXPECT_FALSE(store.flush());
    // Each failing call adds its own line, so the last error is the one to look at after each.
    EXPECT_EQ(errors().back(), "HDF5 Flush : invalid file ID");
    EXPECT_EQ(store.name(), "");
    EXPECT_EQ(errors().back(), "Unable to get the name of the data_store object");
}

TEST_F(Stores, AStoreThatCannotBeCreatedIsInvalid)
{
    // The parent folders do not exist, so the file cannot be made; the errors expected below come
    // from the steps that follow, finding the root group and writing the mark.
    data_store store(path("missing/folder/store.h5"), data_store::openmode::create);
    EXPECT_FALSE(store);
    EXPECT_EQ(errors(), (names{"Unable to find a group named '/' and relative to the given parent",
                               "Attribute 'api' already exists but it is not possible to delete it"}));
}

// What is not a regular file is refused in every mode at once, never opened: a FIFO would keep the
// open waiting for a writer. Each store is made in a child, which a hang would keep from exiting.
TEST_F(Stores, APathThatIsNotARegularFileIsRefusedInEveryModeWithoutWaiting)
{
    const std::string fifo = path("f.h5");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = path("folder.h5");
    std::filesystem::create_directory(folder);
    struct refusal_case
    {
        std::string file;
        data_store::openmode mode;
        std::string message;
    };
    const refusal_case cases[] = {
        {fifo, data_store::openmode::read_only, "Impossible to read the file \"" + fifo + "\": a FIFO, not a regular file."},
        {fifo, data_store::openmode::read_write, "Impossible to read the file \"" + fifo + "\": a FIFO, not a regular file."},
        {fifo, data_store::openmode::create, "Impossible to create the file \"" + fifo + "\": a FIFO, not a regular file."},
        {folder, data_store::openmode::read_only, "Impossible to read the file \"" + folder + "\": a folder, not a regular file."},
        {folder, data_store::openmode::create, "Impossible to create the file \"" + folder + "\": a folder, not a regular file."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Errors pile up over the cases, so the number logged so far is kept to pick out this
        // case's own line afterwards.
        const std::size_t errors_before = errors().size();
        // Text still buffered here would be inherited by the child and written a second time by
        // the child's own flush.
        capture.stream()->flush();
        const auto outcome = ostrana_testing::run_in_child(20, [&] {
            const bool valid = data_store(c.file, c.mode).is_valid();
            // The child's message must leave its buffer before it exits, or the parent would not
            // find it in the capture.
            capture.stream()->flush();
            // Exit code 0 stands for a refused store, so a store wrongly opened gives 1 and fails
            // the check below.
            return valid ? 1 : 0;
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
        EXPECT_EQ(errors_since(errors_before), names{c.message});
    }
    // Asking for the status does not open the FIFO, so it cannot wait; it shows that even the
    // create mode left the FIFO in place instead of putting a file there.
    struct stat status = {};
    EXPECT_TRUE(::stat(fifo.c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
}
