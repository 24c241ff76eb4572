// The second-version data group and data set tables, called as a plug-in calls them: the typed
// slots chosen by element type code, their answers, the records they hand over and what they
// leave in the history; every other slot is the first version's own function.
#include "data_table_test_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace table_testing;
using ostrana::data_group_contextualized;
using ostrana::data_selection_contextualized;
using ostrana::data_set_contextualized;
using ostrana::data_shape;
using indices = std::vector<std::uint64_t>;
using names = std::vector<std::string>;

namespace {

class DataTablesV2 : public DataTable
{
protected:
    data_set_contextualized* make_set_v2(std::uint8_t type, data_group_contextualized* parent, const char* name,
                                         std::vector<std::int64_t> dimensions)
    {
        data_set_contextualized* handle = nullptr;
        EXPECT_EQ(sets2.create_set_v2(&handle, type, parent, name, dimensions.data(), dimensions.size()), &handle);
        return handle;
    }

    // A float32 set [3, 10] holding 0, 1, 2, ... in row-major order.
    data_set_contextualized* counting_set(const char* name)
    {
        data_set_contextualized* set = make_set_v2(10, root(), name, {3, 10});
        std::vector<float> values(30);
        std::iota(values.begin(), values.end(), 0.0f);
        const indices whole = {0, 0, 3, 10};
        EXPECT_TRUE(sets2.write_set_region_v2(10, set, values.data(), whole.data(), whole.size()));
        return set;
    }

    data_selection_contextualized* select(data_set_contextualized* set, const indices& region)
    {
        data_selection_contextualized* out = nullptr;
        sets2.select(&out, set, region.data(), region.size());
        return out;
    }

    // Texts the engine handed over as C heap blocks, each released with free.
    static names take_each(std::vector<char*>& texts)
    {
        names out;
        for (char*& text : texts)
        {
            out.emplace_back(text ? text : "(null)");
            std::free(text);
            text = nullptr;
        }
        return out;
    }

    const ostrana::data_group_api_v2& groups2 = group_table_v2();
    const ostrana::data_set_api_v2& sets2 = set_table_v2();
};

// Records that own blocks, as ones the engine filled earlier: a slot that overwrote them without
// releasing the blocks would leak (the sanitizer build reports it).
ostrana::engine_array owning_record()
{
    auto* dimensions = static_cast<std::int64_t*>(std::malloc(sizeof(std::int64_t)));
    dimensions[0] = 3;
    void* data = std::malloc(3);
    std::memcpy(data, "old", 3);
    return {3, 1, dimensions, data};
}

// A list of one text.
ostrana::engine_array owning_text_list()
{
    ostrana::engine_array record = owning_record();
    auto** texts = static_cast<char**>(std::malloc(sizeof(char*)));
    texts[0] = static_cast<char*>(record.data);
    record.num_elements = 1;
    record.dimensions[0] = 1;
    record.data = texts;
    return record;
}

TEST(DataTablesV2Layout, EverySlotIsFilledAndSharedSlotsAreTheFirstVersionsFunctions)
{
    const ostrana::data_group_api_v2& g2 = group_table_v2();
    const ostrana::data_set_api_v2& s2 = set_table_v2();
    const ostrana::data_group_api& g1 = group_table();
    const ostrana::data_set_api& s1 = set_table();
    EXPECT_EQ(empty_slots<21>(g2), 0u);
    EXPECT_EQ(empty_slots<30>(s2), 0u);

    EXPECT_EQ(g2.create_group, g1.create_group);
    EXPECT_EQ(g2.exists_group, g1.exists_group);
    EXPECT_EQ(g2.is_valid, g1.is_valid);
    EXPECT_EQ(g2.list_group_children_name, g1.list_group_children_name);
    EXPECT_EQ(g2.list_set_children_name, g1.list_set_children_name);
    EXPECT_EQ(g2.retrieve_group, g1.retrieve_group);
    EXPECT_EQ(g2.visit_group_children, g1.visit_group_children);
    EXPECT_EQ(g2.copy_attribute_set, g1.copy_attribute_set);
    EXPECT_EQ(g2.copy_attribute_group, g1.copy_attribute_group);
    EXPECT_EQ(g2.list_attributes_name, g1.list_attributes_name);
    EXPECT_EQ(g2.split_attribute_set, g1.split_attribute_set);
    EXPECT_EQ(g2.split_attribute_group, g1.split_attribute_group);
    EXPECT_EQ(g2.exists_attribute, g1.exists_attribute);
    EXPECT_EQ(g2.attribute_shape, g1.attribute_shape);
    EXPECT_EQ(g2.attribute_base_type, g1.attribute_base_type);
    EXPECT_EQ(g2.create_hard_link, g1.create_hard_link);
    EXPECT_EQ(g2.create_hard_link_alias, g1.create_hard_link);

    EXPECT_EQ(s2.create_set_reference, s1.create_set_reference);
    EXPECT_EQ(s2.create_set_references, s1.create_set_references);
    EXPECT_EQ(s2.exists_set, s1.exists_set);
    EXPECT_EQ(s2.retrieve_set, s1.retrieve_set);
    EXPECT_EQ(s2.shape, s1.shape);
    EXPECT_EQ(s2.shape_keep_dims, s1.shape_keep_dims);
    EXPECT_EQ(s2.resize_set, s1.resize_set);
    EXPECT_EQ(s2.select, s1.select);
    EXPECT_EQ(s2.select_keep_dims, s1.select_keep_dims);
    EXPECT_EQ(s2.copy_attribute_set, s1.copy_attribute_set);
    EXPECT_EQ(s2.copy_attribute_group, s1.copy_attribute_group);

    // Slots both second-version tables hold.
    EXPECT_EQ(s2.is_valid, g2.is_valid);
    EXPECT_EQ(s2.list_set_children_name, g2.list_set_children_name);
    EXPECT_EQ(s2.list_attributes_name, g2.list_attributes_name);
    EXPECT_EQ(s2.split_attribute_set, g2.split_attribute_set);
    EXPECT_EQ(s2.split_attribute_group, g2.split_attribute_group);
    EXPECT_EQ(s2.exists_attribute, g2.exists_attribute);
    EXPECT_EQ(s2.read_attribute, g2.read_attribute);
    EXPECT_EQ(s2.attribute_shape, g2.attribute_shape);
    EXPECT_EQ(s2.read_attribute_array, g2.read_attribute_array);
    EXPECT_EQ(s2.attribute_base_type, g2.attribute_base_type);
}

TEST_F(DataTablesV2, EachCodeCreatesAttributesAndSetsOfItsElementType)
{
    data_set_contextualized* s = make_set_v2(10, root(), "S", {2});
    const std::uint64_t zeros[2] = {0, 0};
    const std::int64_t two[] = {2};
    const char* const texts[] = {"a", "b"};
    for (std::uint8_t code = 1; code <= 12; ++code)
    {
        const std::string name = "A" + std::to_string(code);
        const void* value = code == 12 ? static_cast<const void*>("text") : zeros;
        const void* values = code == 12 ? static_cast<const void*>(texts) : zeros;
        EXPECT_TRUE(groups2.create_attribute(code, root(), name.c_str(), value)) << int(code);
        EXPECT_TRUE(sets2.create_attribute(code, s, name.c_str(), value)) << int(code);
        EXPECT_TRUE(groups2.create_attribute_array(code, root(), (name + "s").c_str(), values, two, 1)) << int(code);
        EXPECT_TRUE(sets2.create_attribute_array(code, s, (name + "s").c_str(), values, two, 1)) << int(code);
        data_set_contextualized* set = make_set_v2(code, root(), ("S" + std::to_string(code)).c_str(), {2});
        EXPECT_TRUE(sets2.is_valid(set)) << int(code);

        const ostrana::data_group stored = store.root();
        EXPECT_EQ(stored.retrieve_attribute(name).type(), code);
        EXPECT_EQ(stored.retrieve_set("S").retrieve_attribute(name).type(), code);
        EXPECT_EQ(stored.retrieve_attribute(name + "s").shape(), data_shape{2});
        EXPECT_EQ(stored.retrieve_set("S").retrieve_attribute(name + "s").type(), code);
        EXPECT_EQ(stored.retrieve_set("S" + std::to_string(code)).type(), code);
    }
    EXPECT_EQ(store.root().retrieve_attribute("A12").read<std::string>(), "text");
    EXPECT_TRUE(context.messages.empty());
}

TEST_F(DataTablesV2, CodesOutsideTheElementTypesDoNothingButMakeAnInvalidSet)
{
    data_set_contextualized* x = make_set_v2(10, root(), "X", {2, 2});
    const indices whole = {0, 0, 2, 2};
    const float four[] = {1, 2, 3, 4};
    ASSERT_TRUE(sets2.write_set_region_v2(10, x, four, whole.data(), whole.size()));
    const double rate = 100;
    ASSERT_TRUE(groups2.create_attribute(11, root(), "Rate", &rate));
    data_selection_contextualized* selection = select(x, whole);
    start_recording();

    const std::int64_t two[] = {2};
    for (std::uint8_t code : {0, 13, 101, 200, 255})
    {
        EXPECT_FALSE(groups2.create_attribute(code, root(), "A", four)) << int(code);
        EXPECT_FALSE(groups2.create_attribute_array(code, root(), "A", four, two, 1)) << int(code);
        EXPECT_FALSE(sets2.create_attribute(code, x, "A", four)) << int(code);
        EXPECT_FALSE(sets2.create_attribute_array(code, x, "A", four, two, 1)) << int(code);

        double value = -7;
        EXPECT_FALSE(groups2.read_attribute(code, root(), "Rate", &value)) << int(code);
        EXPECT_EQ(value, -7);
        ostrana::engine_array record = used_storage;
        EXPECT_FALSE(groups2.read_attribute_array(code, root(), "Rate", &record)) << int(code);
        EXPECT_EQ(record.num_elements, used_storage.num_elements);

        float buffer[4] = {-1, -1, -1, -1};
        EXPECT_FALSE(sets2.read_selection_v2(code, selection, buffer)) << int(code);
        EXPECT_FALSE(sets2.read_set_region_v2(code, x, buffer, whole.data(), whole.size())) << int(code);
        EXPECT_FALSE(sets2.read_set_region_keep_dims_v2(code, x, buffer, whole.data(), whole.size())) << int(code);
        EXPECT_EQ(std::count(buffer, buffer + 4, -1.0f), 4);
        const float other[] = {9, 9, 9, 9};
        EXPECT_FALSE(sets2.write_set_region_v2(code, x, other, whole.data(), whole.size())) << int(code);
        EXPECT_FALSE(sets2.write_set_region_keep_dims_v2(code, x, other, whole.data(), whole.size())) << int(code);

        data_set_contextualized* refused = make_set_v2(code, root(), "Refused", {3});
        EXPECT_FALSE(sets2.is_valid(refused)) << int(code);
    }
    EXPECT_FALSE(store.root().exists_attribute("A"));
    EXPECT_FALSE(store.root().retrieve_set("X").exists_attribute("A"));
    EXPECT_FALSE(store.root().exists_set("Refused"));
    std::vector<float> content;
    store.root().retrieve_set("X").read_values(content);
    EXPECT_EQ(content, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_TRUE(context.messages.empty());

    // Only the refused sets are recorded, each as the first version records a failed creation.
    const auto history = records();
    ASSERT_EQ(history.size(), 5u);
    for (const auto& record : history)
        expect_record(record, "create_set", R"({"Dimensions":[3],"ParentGroup":"/","SetName":"Refused"})",
                      status_create_set_failed, hash("/"), hash("//Refused"));
}

TEST_F(DataTablesV2, CreationFailuresNameTheValueOrTheAttributeInTheContext)
{
    data_group_contextualized* missing = find_group(root(), "Missing");
    data_set_contextualized* no_set = find_set(root(), "Missing");
    const double gain = 2.5;
    EXPECT_FALSE(groups2.create_attribute(11, missing, "Gain", &gain));
    EXPECT_FALSE(sets2.create_attribute(12, no_set, "Unit", "mm"));
    const char* const labels[] = {"LASI", "RASI"};
    const std::int64_t two[] = {2};
    EXPECT_FALSE(groups2.create_attribute_array(12, missing, "Labels", labels, two, 1));
    EXPECT_FALSE(sets2.create_attribute_array(12, no_set, "Labels", labels, two, 1));
    EXPECT_EQ(context.messages, (names{"data_group::create_attribute Gain with value 2.5 failed.",
                                       "data_set::create_attribute Unit with value mm failed.",
                                       "data_group::create_attribute_array Labels failed.",
                                       "data_set::create_attribute_array Labels failed."}));
}

TEST_F(DataTablesV2, CreationsAreRecordedAndArrayExtentsAsUnsignedNumbers)
{
    start_recording();
    EXPECT_TRUE(groups2.create_attribute(12, root(), "Unit", "mm"));
    const std::int8_t values[] = {1, 2};
    const std::int64_t negative[] = {-1};
    EXPECT_FALSE(groups2.create_attribute_array(2, root(), "Bad", values, negative, 1));
    EXPECT_EQ(context.messages, names{"data_group::create_attribute_array Bad failed."});

    const auto history = records();
    ASSERT_EQ(history.size(), 2u);
    expect_record(history[0], "create_attribute",
                  R"({"Attribute":"Unit","Dimensions":[],"Source":"/","Type":"dt_string"})", "", hash("/"), hash("/"));
    expect_record(history[1], "create_attribute_array",
                  R"({"Attribute":"Bad","Dimensions":[18446744073709551615],"NumDimensions":1,"Source":"/",)"
                  R"("Type":"dt_invalid"})",
                  R"({"CategoryMessage":"Failure to create attribute","ContextualMessages":[],"Value":1})", hash("/"),
                  hash("/"));
}

TEST_F(DataTablesV2, ReadAttributeAnswersWhetherTheAttributeExists)
{
    ostrana::data_group stored = store.root();
    ASSERT_TRUE(stored.create_attribute("Rate", data_shape(), ostrana::dt_float64).write(100.5));
    ASSERT_TRUE(stored.create_attribute("Pair", data_shape{2}, ostrana::dt_int32).write_values(std::vector<std::int32_t>{3, 4}));
    ASSERT_TRUE(stored.create_attribute("On", data_shape(), ostrana::dt_boolean).write(true));
    ASSERT_TRUE(stored.create_attribute("Unit", data_shape(), ostrana::dt_string).write("mm"));

    double rate = 0;
    EXPECT_TRUE(groups2.read_attribute(11, root(), "Rate", &rate));
    EXPECT_EQ(rate, 100.5);
    // Converted by the store, as the first-version getters do.
    float narrow = 0;
    EXPECT_TRUE(groups2.read_attribute(10, root(), "Rate", &narrow));
    EXPECT_EQ(narrow, 100.5f);
    double untouched = -1;
    EXPECT_FALSE(groups2.read_attribute(11, root(), "Missing", &untouched));
    EXPECT_EQ(untouched, -1);
    // Found but not read (two values for room for one): still true, the destination as it was.
    std::int32_t one = -1;
    EXPECT_TRUE(groups2.read_attribute(6, root(), "Pair", &one));
    EXPECT_EQ(one, -1);
    std::uint8_t on = 0;
    EXPECT_TRUE(groups2.read_attribute(1, root(), "On", &on));
    EXPECT_EQ(on, 1);

    // A text arrives as a single-text record; the old blocks of the record are released.
    ostrana::engine_array text = owning_record();
    EXPECT_TRUE(sets2.read_attribute(12, root(), "Unit", &text));
    ASSERT_NE(text.data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(text.data), "mm");
    EXPECT_EQ(text.num_elements, 3u);
    EXPECT_EQ(text.num_dimensions, 0u);
    release_blocks(text);
}

TEST_F(DataTablesV2, ReadAttributeArrayReleasesTheOldBlocksAndTakesEveryValue)
{
    ostrana::data_group stored = store.root();
    ASSERT_TRUE(stored.create_attribute("M", data_shape{2, 3}, ostrana::dt_int32)
                    .write_values(std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(stored.create_attribute("Labels", data_shape{2}, ostrana::dt_string)
                    .write_values(std::vector<std::string>{"LASI", "RASI"}));

    ostrana::engine_array record = owning_record();
    EXPECT_TRUE(groups2.read_attribute_array(6, root(), "M", &record));
    record_content content;
    EXPECT_EQ(take_values<std::int32_t>(record, &content), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(content.num_elements, 6u);
    EXPECT_EQ(content.num_dimensions, 2u);
    EXPECT_EQ(content.dimensions, (std::vector<std::int64_t>{2, 3}));

    ostrana::engine_array texts = owning_text_list();
    EXPECT_TRUE(sets2.read_attribute_array(12, root(), "Labels", &texts));
    EXPECT_EQ(take_texts(texts), (names{"LASI", "RASI"}));

    ostrana::engine_array missing = used_storage;
    EXPECT_FALSE(groups2.read_attribute_array(6, root(), "Missing", &missing));
    EXPECT_EQ(missing.num_elements, used_storage.num_elements);
}

TEST_F(DataTablesV2, RegionsAndSelectionsReadAsTheFirstVersionAndTellTheOutcome)
{
    data_set_contextualized* x = counting_set("Out/X");

    const indices region = {1, 2, 2, 3};
    std::vector<float> first(6, -1), second(6, -1), kept(6, -1);
    set_table().read_set_region(x, first.data(), region.data(), region.size());
    EXPECT_TRUE(sets2.read_set_region_v2(10, x, second.data(), region.data(), region.size()));
    EXPECT_TRUE(sets2.read_set_region_keep_dims_v2(10, x, kept.data(), region.data(), region.size()));
    EXPECT_EQ(second, (std::vector<float>{12, 13, 14, 22, 23, 24}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(kept, first);

    // Converted by the store into the code's type.
    std::vector<std::int16_t> shorts(6, -1);
    EXPECT_TRUE(sets2.read_set_region_v2(4, x, shorts.data(), region.data(), region.size()));
    EXPECT_EQ(shorts, (std::vector<std::int16_t>{12, 13, 14, 22, 23, 24}));

    const indices beyond = {2, 0, 2, 1};
    std::vector<float> left(2, -1);
    EXPECT_FALSE(sets2.read_set_region_v2(10, x, left.data(), beyond.data(), beyond.size()));
    EXPECT_EQ(left, (std::vector<float>{-1, -1}));

    double corner = 0;
    EXPECT_TRUE(sets2.read_selection_v2(11, select(x, {2, 9, 1, 1}), &corner));
    EXPECT_EQ(corner, 29.0);
    EXPECT_FALSE(sets2.read_selection_v2(11, select(x, beyond), &corner));
}

TEST_F(DataTablesV2, TextsOfSelectionsAndRegionsArriveAsBlocksThePlugInFrees)
{
    data_set_contextualized* labels = make_set_v2(12, root(), "Labels", {2, 2});
    const char* const texts[] = {"LASI", "RASI", "", "R\xc3\xa9"};
    const indices whole = {0, 0, 2, 2};
    ASSERT_TRUE(sets2.write_set_region_v2(12, labels, texts, whole.data(), whole.size()));

    std::vector<char*> all(4, nullptr);
    EXPECT_TRUE(sets2.read_set_region_v2(12, labels, all.data(), whole.data(), whole.size()));
    EXPECT_EQ(take_each(all), (names{"LASI", "RASI", "", "R\xc3\xa9"}));

    std::vector<char*> column(2, nullptr);
    const indices second_column = {0, 1, 2, 1};
    EXPECT_TRUE(sets2.read_set_region_keep_dims_v2(12, labels, column.data(), second_column.data(),
                                                   second_column.size()));
    EXPECT_EQ(take_each(column), (names{"RASI", "R\xc3\xa9"}));

    std::vector<char*> one(1, nullptr);
    EXPECT_TRUE(sets2.read_selection_v2(12, select(labels, {1, 0, 1, 1}), one.data()));
    EXPECT_EQ(take_each(one), names{""});

    // Numbers as texts are refused by the store: nothing reaches the buffer.
    data_set_contextualized* numbers = make_set_v2(11, root(), "Numbers", {1});
    std::vector<char*> none(1, nullptr);
    const indices single = {0, 1};
    EXPECT_FALSE(sets2.read_set_region_v2(12, numbers, none.data(), single.data(), single.size()));
    EXPECT_EQ(none.front(), nullptr);
}

TEST_F(DataTablesV2, ReferencesHandOutSelectionsAndTellWhetherTheyWereRead)
{
    data_set_contextualized* x = counting_set("X");
    data_set_contextualized* part = nullptr;
    const indices counts = {2, 4}, offsets = {1, 2};
    sets2.create_set_reference(&part, root(), "Part", counts.data(), counts.size(), x, offsets.data(), offsets.size());
    ASSERT_TRUE(sets2.is_valid(part));

    data_selection_contextualized* handles[2] = {nullptr, nullptr};
    EXPECT_FALSE(sets2.read_set_references_v2(x, handles, 2));
    EXPECT_EQ(handles[0], nullptr);
    EXPECT_FALSE(sets2.read_set_references_v2(part, nullptr, 2));
    EXPECT_TRUE(sets2.read_set_references_v2(part, handles, 2));
    ASSERT_NE(handles[0], nullptr);
    EXPECT_EQ(handles[1], nullptr);
    std::vector<float> block(8, -1);
    EXPECT_TRUE(sets2.read_selection_v2(10, handles[0], block.data()));
    EXPECT_EQ(block, (std::vector<float>{12, 13, 14, 15, 22, 23, 24, 25}));

    // Through the reference: the squeezing slot leaves out the reference level, the other keeps it.
    const float ones[] = {1, 1, 1, 1, 1, 1, 1, 1};
    const indices squeezed = {0, 0, 2, 4};
    const indices kept = {0, 0, 0, 1, 2, 4};
    EXPECT_FALSE(sets2.write_set_region_keep_dims_v2(10, part, ones, squeezed.data(), squeezed.size()));
    EXPECT_TRUE(sets2.write_set_region_v2(10, part, ones, squeezed.data(), squeezed.size()));
    EXPECT_TRUE(sets2.write_set_region_keep_dims_v2(10, part, ones, kept.data(), kept.size()));
    EXPECT_FALSE(sets2.read_set_region_v2(10, part, block.data(), kept.data(), kept.size()));
    EXPECT_TRUE(sets2.read_set_region_keep_dims_v2(10, part, block.data(), kept.data(), kept.size()));
    EXPECT_EQ(block, std::vector<float>(8, 1.0f));
}

TEST_F(DataTablesV2, TheThirdSetTableTellsEachSetsTypeAndWhetherItHoldsReferences)
{
    const ostrana::data_set_api_v3& sets3 = set_table_v3();
    EXPECT_EQ(empty_slots<31>(sets3), 0u);
    for (std::uint8_t type = 1; type <= 12; ++type)
    {
        const std::string name = "Typed" + std::to_string(type);
        EXPECT_EQ(sets3.set_type(make_set_v2(type, root(), name.c_str(), {2, 3})), type);
    }
    data_set_contextualized* x = counting_set("X");
    data_set_contextualized* part = nullptr;
    const indices counts = {2, 4}, offsets = {1, 2};
    sets3.create_set_reference(&part, root(), "Part", counts.data(), counts.size(), x, offsets.data(), offsets.size());
    EXPECT_EQ(sets3.set_type(part), 110);
    data_set_contextualized* texts = find_set(root(), "Typed12");
    data_selection_contextualized* blocks[] = {select(x, {0, 0, 1, 2}), select(texts, {0, 0, 1, 2})};
    data_set_contextualized* mixed = nullptr;
    sets3.create_set_references(&mixed, root(), "Mixed", blocks, 2);
    EXPECT_EQ(sets3.set_type(mixed), 200);
    EXPECT_EQ(sets3.set_type(nullptr), 0);
    EXPECT_EQ(sets3.set_type(find_set(root(), "Missing")), 0);
}

TEST_F(DataTablesV2, CreateSetOfATypeIsRecordedAndMarkedAsTheFirstVersionDoes)
{
    start_recording();
    data_set_contextualized* labels = make_set_v2(12, root(), "Trial/Labels", {0});
    ASSERT_TRUE(sets2.is_valid(labels));
    EXPECT_EQ(labels->created, "/Trial");
    EXPECT_EQ(store.root().retrieve_set("Trial/Labels").type(), ostrana::dt_string);
    data_set_contextualized* again = make_set_v2(12, root(), "Trial/Labels", {0});
    EXPECT_FALSE(sets2.is_valid(again));
    EXPECT_EQ(root()->owner->sets.back(), again);

    const auto history = records();
    ASSERT_EQ(history.size(), 2u);
    const char* const options = R"({"Dimensions":[0],"ParentGroup":"/","SetName":"Trial/Labels"})";
    expect_record(history[0], "create_set", options, "", hash("/"), hash("//Trial/Labels"));
    expect_record(history[1], "create_set", options, status_create_set_failed, hash("/"), hash("//Trial/Labels"));
}

TEST(DataTablesV2Layout, TheThirdGroupTableHoldsTheSecondOnesSlots)
{
    const ostrana::data_group_api_v3& g3 = group_table_v3();
    const ostrana::data_group_api_v2& g2 = group_table_v2();
    EXPECT_EQ(empty_slots<22>(g3), 0u);
    EXPECT_EQ(g3.create_group, g2.create_group);
    EXPECT_EQ(g3.retrieve_group, g2.retrieve_group);
    EXPECT_EQ(g3.list_group_children_name, g2.list_group_children_name);
    EXPECT_EQ(g3.create_attribute, g2.create_attribute);
    EXPECT_EQ(g3.read_attribute_array, g2.read_attribute_array);
    EXPECT_EQ(g3.create_hard_link, g2.create_hard_link);
    EXPECT_EQ(g3.create_hard_link_alias, g2.create_hard_link_alias);
}

TEST_F(DataTablesV2, TheThirdGroupTableTellsWhetherTwoHandlesHoldOneObject)
{
    const ostrana::data_group_api_v3& groups3 = group_table_v3();
    data_group_contextualized* a = group(root(), "A");
    data_group_contextualized* b = group(root(), "B");
    data_set_contextualized* x = make_set_v2(10, a, "X", {2});
    make_set_v2(10, a, "Y", {2});
    groups3.create_hard_link(b, "Alias", a);
    groups3.create_hard_link(a, "Self", a);
    groups3.create_hard_link(b, "LinkedX", x);

    const struct
    {
        void* first;
        void* second;
        bool same;
    } cases[] = {
        {a, a, true},
        {a, find_group(root(), "A"), true},
        {a, find_group(b, "Alias"), true},
        {a, find_group(root(), "A/Self/Self"), true},
        {find_group(b, "Alias/Self"), find_group(root(), "A"), true},
        {root(), find_group(root(), "."), true},
        {a, b, false},
        {a, root(), false},
        {x, find_set(b, "LinkedX"), true},
        {x, find_set(b, "Alias/X"), true},
        {x, find_set(a, "Y"), false},
        {a, x, false},
        {x, a, false},
        {a, find_group(root(), "Missing"), false},
        {find_group(root(), "Missing"), find_group(root(), "Missing"), false},
        {a, nullptr, false},
        {nullptr, a, false},
        {select(x, {0, 2}), select(x, {0, 2}), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(groups3.same_object(cases[i].first, cases[i].second), cases[i].same) << "case " << i;
        EXPECT_EQ(groups3.same_object(cases[i].second, cases[i].first), cases[i].same) << "case " << i << " reversed";
    }
}

TEST_F(DataTablesV2, BothHardLinkSlotsMakeALink)
{
    data_set_contextualized* x = make_set_v2(8, root(), "X", {1});
    groups2.create_hard_link(root(), "First", x);
    groups2.create_hard_link_alias(root(), "Second", x);
    EXPECT_TRUE(store.root().exists_set("First"));
    EXPECT_TRUE(store.root().exists_set("Second"));
}

} // namespace
