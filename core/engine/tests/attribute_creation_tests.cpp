// Typed attribute creation of the first engine version: the attribute made on a group or set
// handle, the failure text appended to the call's context, and the history record.
#include "engine_test_support.h"

#include <ostrana/engine_attribute_operations.h>

#include <pembrix/hash.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace ostrana;
using namespace engine_testing;

namespace {

const char* const failure_status = R"({"CategoryMessage":"Failure to create attribute","ContextualMessages":[],"Value":1})";

} // namespace

using AttributeCreation = engine_test;

TEST_F(AttributeCreation, AFloat64OnAGroupIsRecordedWithItsOptions)
{
    context.id = pembrix::uuid();
    start_recording();
    data_group_contextualized* g = group_handle(root.create_group("g"));
    create_attribute_v1<double>(g, "Rate", 100.0, "data_group: create_attribute_float64 failed");

    data_attribute rate = root.retrieve_group("g").retrieve_attribute("Rate");
    EXPECT_EQ(rate.type(), dt_float64);
    EXPECT_EQ(rate.shape(), data_shape());
    EXPECT_EQ(rate.read<double>(), 100.0);
    EXPECT_TRUE(context.messages.empty());

    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name(), "create_attribute");
    EXPECT_EQ(stored[0].options(), R"({"Attribute":"Rate","Dimensions":[],"Source":"/g","Type":"dt_float64"})");
    EXPECT_EQ(stored[0].status(), "");
    EXPECT_EQ(stored[0].parent_id(), context.id);
    EXPECT_EQ(stored[0].source(), pembrix::hash_xxh64("/g"));
    EXPECT_EQ(stored[0].destination(), pembrix::hash_xxh64("/g"));
    EXPECT_TRUE(errors().empty());
}

TEST_F(AttributeCreation, AFailedCreationOnASetAppendsTheSlotsTextOnce)
{
    start_recording();
    data_set_contextualized* invalid = set_handle(data_set());
    create_attribute_v1<std::int8_t>(invalid, "Gain", 3, "data_set: create_attribute_int8 failed");
    EXPECT_EQ(context.messages, names{"data_set: create_attribute_int8 failed"});

    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].options(), R"({"Attribute":"Gain","Dimensions":[],"Source":"","Type":"dt_invalid"})");
    EXPECT_EQ(stored[0].status(), failure_status);
}

TEST_F(AttributeCreation, ArraysTakeTheGivenExtents)
{
    start_recording();
    data_group_contextualized* g = group_handle(root.create_group("g"));
    const std::int32_t values[] = {1, 2, 3, 4, 5, 6};
    const std::int64_t dims[] = {2, 3};
    create_attribute_array_v1<std::int32_t>(g, "M", values, dims, 2, "data_group: create_attribute_int32_array failed");
    data_attribute matrix = root.retrieve_group("g").retrieve_attribute("M");
    EXPECT_EQ(matrix.shape(), (data_shape{2, 3}));
    std::vector<std::int32_t> read;
    matrix.read_values(read);
    EXPECT_EQ(read, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));

    // No extents: a scalar made of the first element.
    create_attribute_array_v1<std::int32_t>(g, "First", values, nullptr, 0, "data_group: create_attribute_int32_array failed");
    EXPECT_EQ(root.retrieve_group("g").retrieve_attribute("First").shape(), data_shape());
    EXPECT_EQ(root.retrieve_group("g").retrieve_attribute("First").read<std::int32_t>(), 1);

    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name(), "create_attribute_array");
    EXPECT_EQ(stored[0].options(),
              R"({"Attribute":"M","Dimensions":[2,3],"NumDimensions":2,"Source":"/g","Type":"dt_int32"})");
    EXPECT_EQ(stored[1].options(),
              R"({"Attribute":"First","Dimensions":[],"NumDimensions":0,"Source":"/g","Type":"dt_int32"})");
    EXPECT_TRUE(context.messages.empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(AttributeCreation, AWriteThatFailsAfterTheCreationIsReportedAsAFailure)
{
    start_recording();
    data_group_contextualized* g = group_handle(root.create_group("g"));
    const std::int64_t dims[] = {2};
    // The attribute can be made, but there are no values to fill it with.
    create_attribute_array_v1<double>(g, "Weights", nullptr, dims, 1, "data_group: create_attribute_float64_array failed");
    EXPECT_EQ(context.messages, names{"data_group: create_attribute_float64_array failed"});
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].options(),
              R"({"Attribute":"Weights","Dimensions":[2],"NumDimensions":1,"Source":"/g","Type":"dt_float64"})");
    EXPECT_EQ(stored[0].status(), failure_status);
    EXPECT_EQ(errors().back(), "Invalid value to write the content of an attribute");
}

TEST_F(AttributeCreation, CreatingAgainReplacesWhateverWasThere)
{
    data_set_contextualized* s = set_handle(root.create_set("s", data_shape{4}, dt_float32));
    const std::string labels[] = {"a", "b"};
    const char* texts[] = {labels[0].c_str(), labels[1].c_str()};
    const std::int64_t dims[] = {2};
    create_attribute_array_v1<std::string>(s, "Unit", texts, dims, 1, "data_set: create_attribute_string_array failed");
    create_attribute_v1<std::uint16_t>(s, "Unit", 9, "data_set: create_attribute_uint16 failed");
    data_attribute unit = root.retrieve_set("s").retrieve_attribute("Unit");
    EXPECT_EQ(unit.type(), dt_uint16);
    EXPECT_EQ(unit.read<std::uint16_t>(), 9);
    EXPECT_TRUE(context.messages.empty());
}

TEST_F(AttributeCreation, NothingIsRecordedWhileTheHistoryIsOffOrMuted)
{
    data_group_contextualized* g = group_handle(root);
    create_attribute_v1<float>(g, "Off", 1.0f, "data_group: create_attribute_float32 failed");
    start_recording();
    observer().mute();
    create_attribute_v1<float>(g, "Muted", 2.0f, "data_group: create_attribute_float32 failed");
    observer().unmute();
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(root.retrieve_attribute("Off").read<float>(), 1.0f);
    EXPECT_EQ(root.retrieve_attribute("Muted").read<float>(), 2.0f);
}

// A name longer than the 65,534 bytes an attribute name holds is a failed creation like any other,
// and leaves the object's other attributes as they were (the library would otherwise have made an
// attribute that damages the object's attribute index).
TEST_F(AttributeCreation, ANameTooLongForTheStoreIsAFailureAndTheObjectKeepsItsAttributes)
{
    start_recording();
    data_group_contextualized* g = group_handle(root.create_group("g"));
    data_set_contextualized* s = set_handle(root.create_set("s", data_shape{2}, dt_float64));
    names kept;
    for (int i = 0; i < 8; ++i)
    {
        kept.push_back("Result" + std::to_string(i));
        create_attribute_v1<double>(g, kept.back().c_str(), i, "data_group: create_attribute_float64 failed");
        create_attribute_v1<double>(s, kept.back().c_str(), i, "data_set: create_attribute_float64 failed");
    }
    const std::size_t recorded = records().size();

    const std::string name(65535, 'r');
    const std::int32_t values[] = {1, 2};
    const std::int64_t dims[] = {2};
    create_attribute_v1<double>(g, name.c_str(), 1.0, "data_group: create_attribute_float64 failed");
    create_attribute_array_v1<std::int32_t>(g, name.c_str(), values, dims, 1,
                                            "data_group: create_attribute_int32_array failed");
    create_attribute_v1<double>(s, name.c_str(), 1.0, "data_set: create_attribute_float64 failed");
    create_attribute_array_v1<std::int32_t>(s, name.c_str(), values, dims, 1,
                                            "data_set: create_attribute_int32_array failed");

    EXPECT_EQ(context.messages, (names{"data_group: create_attribute_float64 failed",
                                       "data_group: create_attribute_int32_array failed",
                                       "data_set: create_attribute_float64 failed",
                                       "data_set: create_attribute_int32_array failed"}));
    const std::string refusal = "Unable to create the attribute '" + std::string(64, 'r') +
                                "...': its name has 65535 bytes, more than the 65534 that an attribute name can hold";
    EXPECT_EQ(errors(), names(4, refusal));
    EXPECT_EQ(root.retrieve_group("g").list_attributes_name(), kept);
    EXPECT_EQ(root.retrieve_set("s").list_attributes_name(), kept);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(root.retrieve_group("g").retrieve_attribute(kept[i]).read<double>(), i);
        EXPECT_EQ(root.retrieve_set("s").retrieve_attribute(kept[i]).read<double>(), i);
    }

    const auto stored = records();
    ASSERT_EQ(stored.size(), recorded + 4);
    for (std::size_t i = recorded; i < stored.size(); ++i)
    {
        EXPECT_EQ(stored[i].status(), failure_status);
        EXPECT_NE(stored[i].options().find(R"("Type":"dt_invalid")"), std::string::npos);
    }
}

template <typename T>
class AttributeCreationTypes : public engine_test
{
};

TYPED_TEST_SUITE(AttributeCreationTypes, element_types);

TYPED_TEST(AttributeCreationTypes, ScalarsAndArraysOnGroupsAndSets)
{
    this->start_recording();
    const std::vector<TypeParam> values = six_values<TypeParam>();
    data_group_contextualized* g = this->group_handle(this->root);
    data_set_contextualized* s = this->set_handle(this->root.create_set("s", data_shape{1}, dt_int8));
    const std::string kind = kind_of<TypeParam>();

    create_attribute_v1<TypeParam>(g, "Scalar", values[1], ("data_group: create_attribute_" + kind + " failed").c_str());
    EXPECT_EQ(this->root.retrieve_attribute("Scalar").template read<TypeParam>(), values[1]);

    const std::int64_t dims[] = {3, 2};
    create_attribute_array_v1<TypeParam>(s, "Array", plain_values<TypeParam>(values).data(), dims, 2,
                                         ("data_set: create_attribute_" + kind + "_array failed").c_str());
    std::vector<TypeParam> read;
    this->root.retrieve_set("s").retrieve_attribute("Array").read_values(read);
    EXPECT_EQ(read, values);

    EXPECT_TRUE(this->context.messages.empty());
    const auto stored = this->records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].options(), R"({"Attribute":"Scalar","Dimensions":[],"Source":"/","Type":"dt_)" + kind + "\"}");
    EXPECT_EQ(stored[1].options(),
              R"({"Attribute":"Array","Dimensions":[3,2],"NumDimensions":2,"Source":"/s","Type":"dt_)" + kind + "\"}");
    EXPECT_TRUE(this->errors().empty());
}
