// Release of engine_array records and the owner of one record: every block the core handed over
// is freed exactly once, and the record is left zero. Under LeakSanitizer a block left behind
// is also found by an explicit leak check.
#include <ostrana/plugins/engine_arrays.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
// The check returns nonzero when it finds unreachable blocks and lets the process go on, so a leak
// shows as an ordinary failed expectation.
#define EXPECT_NO_BLOCK_LEFT() EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0)
#else
// An expression rather than nothing, so that the call sites compile alike; the tests then judge a
// release by the zeroed record alone.
#define EXPECT_NO_BLOCK_LEFT() (void)0
#endif

namespace {

using ostrana::engine_array;
using ostrana::plugins::owned_array;
using ostrana::plugins::release_engine_array;
using ostrana::plugins::release_engine_string_array;

// The extra byte holds the terminator, which owned_array::text() depends on: it reads up to it and
// ignores num_elements.
char* c_text(const char* text)
{
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

// Serves for the data of a shape as well, whose elements are 64-bit integers like the dimensions.
// The record that takes the block owns it.
std::int64_t* c_dimensions(std::initializer_list<std::int64_t> dimensions)
{
    auto* block = static_cast<std::int64_t*>(std::malloc(dimensions.size() * sizeof(std::int64_t)));
    std::copy(dimensions.begin(), dimensions.end(), block);
    return block;
}

// Blocks laid out as the core's tables hand them over: from malloc, a list of texts holding
// one block per text (null entries stay null).
engine_array text_list(std::initializer_list<const char*> texts)
{
    // The table of pointers is a block apart from the texts, so a release has to free the texts
    // while the table can still be read.
    auto** data = static_cast<char**>(std::malloc(texts.size() * sizeof(char*)));
    std::size_t i = 0;
    for (const char* text : texts)
        data[i++] = text ? c_text(text) : nullptr;
    return {texts.size(), 1, c_dimensions({static_cast<std::int64_t>(texts.size())}), data};
}

engine_array number_list(std::initializer_list<double> values)
{
    auto* data = static_cast<double*>(std::malloc(values.size() * sizeof(double)));
    std::copy(values.begin(), values.end(), data);
    // values<T>() casts the data without checking its type, so a record made here has to be read
    // as double.
    return {values.size(), 1, c_dimensions({static_cast<std::int64_t>(values.size())}), data};
}

engine_array text(const char* value)
{
    // The count includes the terminator: "Labels" gives 7 elements, without a dimensions block.
    return {std::strlen(value) + 1, 0, nullptr, c_text(value)};
}

// The null pointers are what a later release relies on: free() ignores them, and null data skips
// the walk over the texts.
void expect_zero(const engine_array& a)
{
    EXPECT_EQ(a.num_elements, 0u);
    EXPECT_EQ(a.num_dimensions, 0u);
    EXPECT_EQ(a.dimensions, nullptr);
    EXPECT_EQ(a.data, nullptr);
}

TEST(ReleaseEngineArrays, AListOfThreeTextsIsFreedWholeAndLeftZero)
{
    engine_array a = text_list({"LASI", "RASI", "LPSI"});
    release_engine_string_array(&a);
    expect_zero(a);
    EXPECT_NO_BLOCK_LEFT();
}

TEST(ReleaseEngineArrays, NumberListsTextsAndShapesAreFreedAndLeftZero)
{
    engine_array list = number_list({1.5, -2.0});
    engine_array name = text("Labels");
    // Two separate integer blocks: the dimensions {3} say that the data holds three extents, here
    // 3, 1 and 100.
    engine_array shape = {3, 1, c_dimensions({3}), c_dimensions({3, 1, 100})};
    // The loop goes over pointers so that the records themselves are zeroed, not copies of them.
    for (engine_array* a : {&list, &name, &shape})
    {
        release_engine_array(a);
        expect_zero(*a);
    }
    EXPECT_NO_BLOCK_LEFT();
}

TEST(ReleaseEngineArrays, ReleasingTwiceIsHarmless)
{
    engine_array texts = text_list({"a", "b"});
    engine_array values = number_list({1.0});
    release_engine_string_array(&texts);
    // Finds null data and walks no texts; had the first call left the pointers in place, the same
    // blocks would be freed again.
    release_engine_string_array(&texts);
    release_engine_array(&values);
    release_engine_array(&values);
    expect_zero(texts);
    expect_zero(values);
}

TEST(ReleaseEngineArrays, NullPointersAreAccepted)
{
    // A count without data, as a list whose data was never filled; entries of a list that are
    // null; dimensions without data; no record at all.
    engine_array counted_without_data = {4, 1, c_dimensions({4}), nullptr};
    engine_array null_entries = text_list({nullptr, "b", nullptr});
    engine_array dimensions_only = {0, 1, c_dimensions({0}), nullptr};
    // The count is 4 with null data: the release has to test the data before trusting the count,
    // or it would read through a null pointer.
    release_engine_string_array(&counted_without_data);
    release_engine_string_array(&null_entries);
    release_engine_array(&dimensions_only);
    release_engine_array(nullptr);
    release_engine_string_array(nullptr);
    expect_zero(counted_without_data);
    expect_zero(null_entries);
    expect_zero(dimensions_only);
    EXPECT_NO_BLOCK_LEFT();
}

TEST(OwnedArray, ReadsTextsListsAndShapesAndFreesThemWhenItGoesOutOfScope)
{
    {
        // The owners live in an inner scope so that their destructors have run before the leak
        // check below.
        owned_array name;
        *name.get() = text("RelativeSetIndex");
        EXPECT_EQ(name.text(), "RelativeSetIndex");
        EXPECT_FALSE(name.empty());

        // The kind is fixed here and selects the release: with the default kind the table would be
        // freed but its texts left behind.
        owned_array labels(owned_array::kind::texts);
        *labels.get() = text_list({"LASI", nullptr, "RASI"});
        EXPECT_EQ(labels.texts(), (std::vector<std::string>{"LASI", "", "RASI"}));
        EXPECT_EQ(labels.dimensions(), (std::vector<std::int64_t>{3}));
        // The kind decides this, since reading the table as characters would give the bytes of its
        // pointers.
        EXPECT_EQ(labels.text(), "") << "a list of texts is not one text";

        owned_array shape;
        *shape.get() = {3, 1, c_dimensions({3}), c_dimensions({3, 1, 250})};
        EXPECT_EQ(shape.values<std::int64_t>(), (std::vector<std::int64_t>{3, 1, 250}));
        EXPECT_TRUE(shape.texts().empty()) << "a shape is not a list of texts";
    }
    EXPECT_NO_BLOCK_LEFT();
}

TEST(OwnedArray, AMissingValueReadsEmpty)
{
    owned_array missing;
    owned_array missing_texts(owned_array::kind::texts);
    // The record is zero from construction, as after a slot that filled nothing, and each reader
    // tests its pointer first.
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(missing.text(), "");
    EXPECT_TRUE(missing.values<double>().empty());
    EXPECT_TRUE(missing.dimensions().empty());
    EXPECT_TRUE(missing_texts.texts().empty());
}

TEST(OwnedArray, ResetReleasesAndLeavesTheRecordForAnotherFill)
{
    owned_array values;
    *values.get() = number_list({1.0, 2.0});
    // A fill overwrites the record without releasing it, so the reset has to come first or the
    // blocks of the first list would be lost.
    values.reset();
    expect_zero(*values);
    EXPECT_NO_BLOCK_LEFT();
    *values.get() = number_list({3.0});
    EXPECT_EQ(values.values<double>(), (std::vector<double>{3.0}));
}

} // namespace
