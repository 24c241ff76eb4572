// The first-version data set table, called as a plug-in calls it: float32 sets and sets of region
// references, regions, selections, shapes and resizing, and what each change leaves in the
// history.
#include "data_table_test_support.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

using namespace table_testing;
using ostrana::data_group_contextualized;
using ostrana::data_selection_contextualized;
using ostrana::data_set_contextualized;
using indices = std::vector<std::uint64_t>;
using floats = std::vector<float>;

namespace {

class SetTable : public DataTable
{
protected:
    // "/Out/X", [3, 10], holding 0, 1, 2, ... in row-major order.
    data_set_contextualized* filled_set()
    {
        data_set_contextualized* set = make_set(root(), "Out/X", {3, 10});
        floats values(30);
        std::iota(values.begin(), values.end(), 0.0f);
        const indices whole = {0, 0, 3, 10};
        sets.write_set_region(set, values.data(), whole.data(), whole.size());
        return set;
    }

    floats read(data_set_contextualized* set, const indices& region, std::size_t count, bool keep_dims = false)
    {
        floats buffer(count, -1.0f);
        (keep_dims ? sets.read_set_region_keep_dims : sets.read_set_region)(set, buffer.data(), region.data(),
                                                                             region.size());
        return buffer;
    }

    data_set_contextualized* reference(data_group_contextualized* parent, const char* name, const indices& counts,
                                       data_set_contextualized* source, const indices& offsets)
    {
        data_set_contextualized* out = nullptr;
        sets.create_set_reference(&out, parent, name, counts.data(), counts.size(), source, offsets.data(),
                                  offsets.size());
        return out;
    }

    data_selection_contextualized* select(data_set_contextualized* set, const indices& region, bool keep_dims = false)
    {
        data_selection_contextualized* out = nullptr;
        (keep_dims ? sets.select_keep_dims : sets.select)(&out, set, region.data(), region.size());
        return out;
    }

    static floats block(std::size_t row, std::size_t column, std::size_t rows, std::size_t columns)
    {
        floats out;
        for (std::size_t r = row; r < row + rows; ++r)
            for (std::size_t c = column; c < column + columns; ++c)
                out.push_back(static_cast<float>(r * 10 + c));
        return out;
    }
};

TEST_F(SetTable, CreateSetMakesAnExtendibleFloat32SetAndRecordsIt)
{
    start_recording();
    data_set_contextualized* out = nullptr;
    const std::int64_t dimensions[] = {0, 3};
    EXPECT_EQ(sets.create_set(&out, root(), "Empty", dimensions, 2), &out);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(sets.is_valid(out));
    EXPECT_EQ(out->owner, &context);
    ASSERT_EQ(context.sets.size(), 1u);
    EXPECT_EQ(context.sets[0], out);
    EXPECT_EQ(out->handle.type(), ostrana::dt_float32);
    EXPECT_EQ(out->handle.shape(true), (ostrana::data_shape{0, 3}));

    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    expect_record(stored[0], "create_set", R"({"Dimensions":[0,3],"ParentGroup":"/","SetName":"Empty"})", "",
                  hash("/"), hash("//Empty"));
}

TEST_F(SetTable, CreateSetMakesIntermediateGroupsAndRefusesATakenName)
{
    data_group_contextualized* out_group = group(root(), "Out");
    start_recording();
    data_set_contextualized* set = make_set(root(), "Out/X", {3, 10});
    EXPECT_TRUE(sets.is_valid(set));
    EXPECT_TRUE(groups.exists_group(root(), "Out"));
    EXPECT_TRUE(sets.exists_set(out_group, "X"));
    // Never written, a float set reads NaN.
    for (float value : read(set, {0, 0, 3, 10}, 30))
        EXPECT_TRUE(std::isnan(value));

    data_set_contextualized* again = make_set(out_group, "X", {2});
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(sets.is_valid(again));
    EXPECT_EQ(context.sets.size(), 2u);

    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    expect_record(stored[0], "create_set", R"({"Dimensions":[3,10],"ParentGroup":"/","SetName":"Out/X"})", "",
                  hash("/"), hash("//Out/X"));
    expect_record(stored[1], "create_set", R"({"Dimensions":[2],"ParentGroup":"/Out","SetName":"X"})",
                  status_create_set_failed, hash("/Out"), hash("/Out/X"));
}

TEST_F(SetTable, CreatedSetsAreMarkedByTheFirstLinkTheyAdd)
{
    data_set_contextualized* x = make_set(root(), "Out/X", {3, 10});
    EXPECT_EQ(x->created, "/Out");
    EXPECT_EQ(make_set(root(), "Out/Y", {1})->created, "/Out/Y");
    EXPECT_EQ(make_set(root(), "Out/X", {1})->created, "");
    EXPECT_EQ(reference(root(), "Deep/Part", {1, 1}, x, {0, 0})->created, "/Deep");
    data_selection_contextualized* corner = select(x, {0, 0, 1, 1});
    data_set_contextualized* refs = nullptr;
    sets.create_set_references(&refs, root(), "Refs", &corner, 1);
    EXPECT_EQ(refs->created, "/Refs");
    EXPECT_EQ(find_set(root(), "Refs")->created, "");
}

TEST_F(SetTable, ASetMadeUnderOneLinkIsMarkedByItAndOneRefusedByNothing)
{
    EXPECT_EQ(make_set(root(), "Single", {2})->created, "/Single");
    data_set_contextualized* out = make_set(root(), "Out/X", {1});
    ASSERT_EQ(out->created, "/Out");
    data_group_contextualized* out_group = find_group(root(), "Out");
    EXPECT_EQ(make_set(out_group, "Y", {1})->created, "/Out/Y");
    // Taken by a set or a group, or no name of a link: nothing is made, nothing marked.
    for (const char* taken : {"Single", "Out", ".", ""})
    {
        data_set_contextualized* again = make_set(root(), taken, {1});
        EXPECT_FALSE(sets.is_valid(again)) << taken;
        EXPECT_EQ(again->created, "") << taken;
    }
}

TEST_F(SetTable, RetrieveExistsAndListSets)
{
    store.root().create_set("G/S", ostrana::data_shape{2}, ostrana::dt_float64);
    start_recording();
    data_group_contextualized* g = find_group(root(), "G");
    data_set_contextualized* first = find_set(g, "S");
    data_set_contextualized* second = find_set(root(), "G/S");
    EXPECT_TRUE(sets.is_valid(first));
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->handle == second->handle);
    data_set_contextualized* missing = find_set(g, "T");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(sets.is_valid(missing));
    EXPECT_EQ(context.sets.size(), 3u);

    EXPECT_TRUE(sets.exists_set(root(), "G/S"));
    EXPECT_FALSE(sets.exists_set(root(), "G"));
    ostrana::engine_array out{};
    EXPECT_EQ(sets.list_set_children_name(&out, g), &out);
    EXPECT_EQ(take_texts(out), std::vector<std::string>{"S"});
    EXPECT_TRUE(records().empty());
}

TEST_F(SetTable, WriteAndReadRegions)
{
    data_set_contextualized* set = filled_set();
    EXPECT_EQ(read(set, {1, 2, 2, 3}, 6), block(1, 2, 2, 3));
    EXPECT_EQ(read(set, {1, 2, 2, 3}, 6, true), block(1, 2, 2, 3));

    start_recording();
    const floats values = {-1, -2, -3, -4};
    const indices region = {0, 8, 2, 2};
    sets.write_set_region(set, values.data(), region.data(), region.size());
    EXPECT_EQ(read(set, region, 4), values);

    // Offsets are the first half of the region, counts the rest.
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    expect_record(stored[0], "write_set_region",
                  R"({"Counts":[2,2],"NumDimensions":2,"Offsets":[0,8],"SetName":"/Out/X"})", "", hash("/Out/X"),
                  hash("/Out/X"));
}

TEST_F(SetTable, AFailedWriteChangesNothingAndRecordsCode128)
{
    data_set_contextualized* set = filled_set();
    start_recording();
    const floats values(4, 100.0f);
    const indices beyond = {2, 9, 2, 2};
    sets.write_set_region_keep_dims(set, values.data(), beyond.data(), beyond.size());
    const indices wrong_size = {0, 0, 1};
    sets.write_set_region(set, values.data(), wrong_size.data(), wrong_size.size());
    EXPECT_EQ(read(set, {0, 0, 3, 10}, 30), block(0, 0, 3, 10));

    // A region of odd size: the first size / 2 values are the offsets, the others the counts.
    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    expect_record(stored[0], "write_set_region",
                  R"({"Counts":[2,2],"NumDimensions":2,"Offsets":[2,9],"SetName":"/Out/X"})", status_write_failed,
                  hash("/Out/X"), hash("/Out/X"));
    expect_record(stored[1], "write_set_region", R"({"Counts":[0,1],"NumDimensions":1,"Offsets":[0],"SetName":"/Out/X"})",
                  status_write_failed, hash("/Out/X"), hash("/Out/X"));
}

TEST_F(SetTable, AReadOfAnIllFormedRegionLeavesTheBufferAlone)
{
    data_set_contextualized* set = filled_set();
    EXPECT_EQ(read(set, {0, 0, 4, 10}, 3), floats(3, -1.0f));
    EXPECT_EQ(read(set, {0, 0}, 3), floats(3, -1.0f));
}

TEST_F(SetTable, SelectionsAreContextOwnedHandlesThatRead)
{
    data_set_contextualized* set = filled_set();
    start_recording();
    data_selection_contextualized* selection = select(set, {2, 5, 1, 5});
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(sets.is_valid(selection));
    EXPECT_EQ(selection->owner, &context);
    ASSERT_EQ(context.selections.size(), 1u);
    EXPECT_EQ(context.selections[0], selection);
    floats buffer(5);
    EXPECT_TRUE(sets.read_selection(selection, buffer.data()));
    EXPECT_EQ(buffer, block(2, 5, 1, 5));

    // A region of the wrong size gives a handle, not valid, which reads nothing.
    data_selection_contextualized* wrong = select(set, {0, 0, 1}, true);
    ASSERT_NE(wrong, nullptr);
    EXPECT_FALSE(sets.is_valid(wrong));
    EXPECT_FALSE(sets.read_selection(wrong, buffer.data()));
    EXPECT_EQ(context.selections.size(), 2u);
    EXPECT_TRUE(records().empty());
}

TEST_F(SetTable, ShapesCountDimensionsNotElements)
{
    data_set_contextualized* set = make_set(root(), "Points", {100, 3});
    ostrana::engine_array out{};
    EXPECT_EQ(sets.shape(&out, set), &out);
    record_content content;
    EXPECT_EQ(take_values<std::int64_t>(out, &content), (std::vector<std::int64_t>{100, 3}));
    EXPECT_EQ(content.num_elements, 2u);
    EXPECT_EQ(content.num_dimensions, 1u);
    EXPECT_EQ(content.dimensions, (std::vector<std::int64_t>{2}));

    // An invalid set: {0, 1, [0], null}.
    sets.shape_keep_dims(&out, find_set(root(), "Missing"));
    EXPECT_TRUE(take_values<std::int64_t>(out, &content).empty());
    EXPECT_EQ(content.num_elements, 0u);
    EXPECT_EQ(content.num_dimensions, 1u);
    EXPECT_EQ(content.dimensions, (std::vector<std::int64_t>{0}));
    EXPECT_FALSE(content.has_data);
}

TEST_F(SetTable, AReferenceSetReadsThePartOfTheSourceItDesignates)
{
    data_set_contextualized* source = filled_set();
    data_group_contextualized* out_group = find_group(root(), "Out");
    start_recording();
    data_set_contextualized* ref = reference(out_group, "Part", {2, 4}, source, {1, 2});
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(sets.is_valid(ref));
    EXPECT_EQ(ref->owner, &context);
    EXPECT_EQ(ref->handle.type(), ostrana::dt_float32_ref);

    // Squeezed, the one reference dimension disappears from the shape and the regions.
    ostrana::engine_array out{};
    sets.shape(&out, ref);
    EXPECT_EQ(take_values<std::int64_t>(out), (std::vector<std::int64_t>{2, 4}));
    sets.shape_keep_dims(&out, ref);
    EXPECT_EQ(take_values<std::int64_t>(out), (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(read(ref, {0, 0, 2, 4}, 8), block(1, 2, 2, 4));
    EXPECT_EQ(read(ref, {0, 1, 1, 1, 1, 2}, 2, true), (floats{23, 24}));

    // Writing through the reference writes the source.
    const floats values = {-5, -6};
    const indices row = {1, 0, 1, 2};
    sets.write_set_region(ref, values.data(), row.data(), row.size());
    EXPECT_EQ(read(source, {2, 2, 1, 2}, 2), values);

    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    const std::string options = R"({"Dimensions":[2,4],"NumDimensions":2,"NumOffsets":2,"Offsets":[1,2],)"
                                R"("SetDestination":"/Out/Part","SetName":"Part","SetSource":)" +
                                std::to_string(hash("/Out/X")) + "}";
    expect_record(stored[0], "create_set_reference", options, "", hash("/Out/X"), hash("/Out/Part"));
}

TEST_F(SetTable, ReferenceOffsetsAndCountsAreCutOrFilledToTheSourcesRank)
{
    data_set_contextualized* source = filled_set();
    start_recording();
    // One offset for two dimensions: the second is 0. Three counts: the third is ignored.
    data_set_contextualized* fewer = reference(root(), "Fewer", {2, 3, 7}, source, {1});
    EXPECT_EQ(read(fewer, {0, 0, 2, 3}, 6), block(1, 0, 2, 3));
    data_set_contextualized* more = reference(root(), "More", {1, 2}, source, {2, 8, 5});
    EXPECT_EQ(read(more, {0, 0, 1, 2}, 2), block(2, 8, 1, 2));

    // The numbers passed are recorded as passed; under the root the destination begins "//".
    const std::string source_hash = std::to_string(hash("/Out/X"));
    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    expect_record(stored[0], "create_set_reference",
                  R"({"Dimensions":[2,3],"NumDimensions":3,"NumOffsets":1,"Offsets":[1,0],)"
                  R"("SetDestination":"//Fewer","SetName":"Fewer","SetSource":)" + source_hash + "}",
                  "", hash("/Out/X"), hash("//Fewer"));
    expect_record(stored[1], "create_set_reference",
                  R"({"Dimensions":[1,2],"NumDimensions":2,"NumOffsets":3,"Offsets":[2,8],)"
                  R"("SetDestination":"//More","SetName":"More","SetSource":)" + source_hash + "}",
                  "", hash("/Out/X"), hash("//More"));
}

TEST_F(SetTable, AReferenceBeyondTheSourceOrToAnInvalidSourceIsNotMade)
{
    data_set_contextualized* source = filled_set();
    data_set_contextualized* missing = find_set(root(), "Missing");
    start_recording();
    data_set_contextualized* beyond = reference(root(), "Beyond", {2, 4}, source, {2, 0});
    ASSERT_NE(beyond, nullptr);
    EXPECT_FALSE(sets.is_valid(beyond));

    // A source of unknown rank leaves no region to make: an invalid handle, status 32, and the
    // counts and offsets recorded as they were passed; the source is the invalid set's empty path.
    data_set_contextualized* orphan = reference(root(), "Orphan", {2, 4, 1}, missing, {1});
    ASSERT_NE(orphan, nullptr);
    EXPECT_FALSE(sets.is_valid(orphan));
    EXPECT_FALSE(sets.exists_set(root(), "Orphan"));
    EXPECT_EQ(context.sets.size(), 4u);

    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].status(), status_create_set_failed);
    expect_record(stored[1], "create_set_reference",
                  R"({"Dimensions":[2,4,1],"NumDimensions":3,"NumOffsets":1,"Offsets":[1],)"
                  R"("SetDestination":"//Orphan","SetName":"Orphan","SetSource":)" + std::to_string(hash("")) + "}",
                  status_create_set_failed, hash(""), hash("//Orphan"));
}

TEST_F(SetTable, ASetOfReferencesToSelectionsRecordsOneEntryPerSelection)
{
    data_set_contextualized* source = filled_set();
    data_set_contextualized* other = make_set(root(), "Other", {2, 4});
    std::vector<data_selection_contextualized*> selections = {select(source, {0, 1, 1, 2}),
                                                              select(source, {2, 3, 1, 2}), select(other, {1, 1, 1, 2})};
    start_recording();
    data_set_contextualized* out = nullptr;
    EXPECT_EQ(sets.create_set_references(&out, root(), "Refs", selections.data(), selections.size()), &out);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(sets.is_valid(out));
    EXPECT_EQ(out->handle.type(), ostrana::dt_float32_ref);
    ostrana::engine_array shape{};
    sets.shape(&shape, out);
    EXPECT_EQ(take_values<std::int64_t>(shape), (std::vector<std::int64_t>{3, 1, 2}));

    // Per selection: its extents, its rank, where it starts, and the hash of the set it selects.
    const std::string x = std::to_string(hash("/Out/X"));
    const std::string o = std::to_string(hash("/Other"));
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    expect_record(stored[0], "create_set_references",
                  R"({"Dimensions":[[1,2],[1,2],[1,2]],"NumDimensions":[2,2,2],"NumOffsets":[2,2,2],)"
                  R"("Offsets":[[0,1],[2,3],[1,1]],"SetName":"Refs","SetSources":[)" + x + "," + x + "," + o + "]}",
                  "", hash("//Refs"), hash("//Refs"));
}

TEST_F(SetTable, ASetOfReferencesThatCannotBeMadeRecordsStatus32)
{
    data_set_contextualized* source = filled_set();
    data_selection_contextualized* selection = select(source, {0, 0, 1, 1});
    make_set(root(), "Taken", {1});
    start_recording();
    data_set_contextualized* out = nullptr;
    sets.create_set_references(&out, root(), "Taken", &selection, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(sets.is_valid(out));
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name(), "create_set_references");
    EXPECT_EQ(stored[0].status(), status_create_set_failed);
}

TEST_F(SetTable, ResizeRecordsTheOldDimensionsFirstAndAlwaysAsASuccess)
{
    data_set_contextualized* set = filled_set();
    start_recording();
    const indices bigger = {5, 10};
    sets.resize_set(set, bigger.data(), bigger.size());
    ostrana::engine_array out{};
    sets.shape(&out, set);
    EXPECT_EQ(take_values<std::int64_t>(out), (std::vector<std::int64_t>{5, 10}));
    EXPECT_TRUE(std::isnan(read(set, {3, 0, 1, 1}, 1)[0]));

    // A change of rank is refused by the store: recorded all the same, with the dimensions before.
    const indices flat = {50};
    sets.resize_set(set, flat.data(), flat.size());
    sets.shape(&out, set);
    EXPECT_EQ(take_values<std::int64_t>(out), (std::vector<std::int64_t>{5, 10}));

    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    expect_record(stored[0], "resize_set",
                  R"({"NewDimensions":[5,10],"NumNewDimensions":2,"NumOldDimensions":2,"OldDimensions":[3,10],)"
                  R"("ParentGroup":"/","SetName":"/Out/X"})",
                  "", hash("/Out/X"), hash("/Out/X"));
    expect_record(stored[1], "resize_set",
                  R"({"NewDimensions":[50],"NumNewDimensions":1,"NumOldDimensions":2,"OldDimensions":[5,10],)"
                  R"("ParentGroup":"/","SetName":"/Out/X"})",
                  "", hash("/Out/X"), hash("/Out/X"));
}

TEST_F(SetTable, ResizeNamesTheContextsFirstGroupAsParent)
{
    store.root().create_set("Trial/Data/Y", ostrana::data_shape{2}, ostrana::dt_float32);
    ostrana::local_context trial(store.root().retrieve_group("Trial"), core_log.stream());
    trial.id = context.id;
    data_set_contextualized* set = nullptr;
    sets.retrieve_set(&set, trial.groups.front(), "Data/Y");
    start_recording();
    const indices longer = {4};
    sets.resize_set(set, longer.data(), longer.size());
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    expect_record(stored[0], "resize_set",
                  R"({"NewDimensions":[4],"NumNewDimensions":1,"NumOldDimensions":1,"OldDimensions":[2],)"
                  R"("ParentGroup":"/Trial","SetName":"/Trial/Data/Y"})",
                  "", hash("/Trial/Data/Y"), hash("/Trial/Data/Y"));
}

} // namespace
