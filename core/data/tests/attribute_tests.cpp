// Attributes of every element type: typed reads and writes, replacement, lookup, copies within
// and across stores, deletion, and the release of texts read from the store.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace ostrana;
using data_testing::borrowed_array;
using data_testing::sample_values;
using data_testing::store_test;

template <typename T>
class AttributeTypes : public store_test
{
};

TYPED_TEST_SUITE(AttributeTypes, data_testing::element_types);

TYPED_TEST(AttributeTypes, ScalarAndArrayValuesRoundTrip)
{
    constexpr data_type code = data_type_of<TypeParam>();
    data_store store;
    data_group group = store.root().create_group("g");
    std::vector<TypeParam> values = sample_values<TypeParam>();

    data_attribute scalar = group.create_attribute("scalar", data_shape(false), code);
    ASSERT_TRUE(scalar);
    EXPECT_EQ(scalar.type(), code);
    scalar.write<TypeParam>(values[1]);
    std::vector<TypeParam> read;
    group.retrieve_attribute("scalar").read_values(read);
    EXPECT_EQ(read, std::vector<TypeParam>{values[1]});

    data_attribute array = group.create_attribute("array", data_shape{2, 3}, code);
    borrowed_array<TypeParam> source(values, {2, 3});
    array.write_array<TypeParam>(source.array);
    group.retrieve_attribute("array").read_values(read);
    EXPECT_EQ(read, values);
    EXPECT_EQ(array.shape(), (data_shape{2, 3}));

    // Only element counts are compared: six values fit an attribute of shape [6] as well.
    data_attribute flat = group.create_attribute("flat", data_shape{6}, code);
    borrowed_array<TypeParam> as_matrix(values, {3, 2});
    flat.write_array<TypeParam>(as_matrix.array);
    flat.read_values(read);
    EXPECT_EQ(read, values);
    EXPECT_TRUE(this->errors().empty());
}

TYPED_TEST(AttributeTypes, CopiesAcrossStoresKeepTypeShapeAndValues)
{
    constexpr data_type code = data_type_of<TypeParam>();
    std::vector<TypeParam> values = sample_values<TypeParam>();
    data_store memory;
    data_attribute source = memory.root().create_attribute("values", data_shape{3, 2}, code);
    borrowed_array<TypeParam> array(values, {3, 2});
    source.write_array<TypeParam>(array.array);

    const std::string file = this->path("copy.h5");
    {
        data_store disk(file, data_store::openmode::create);
        disk.root().create_group("target").copy_attribute(source);
    }
    data_store disk(file, data_store::openmode::read_only);
    data_attribute copy = disk.root().retrieve_group("target").retrieve_attribute("values");
    EXPECT_EQ(copy.type(), code);
    EXPECT_EQ(copy.shape(), (data_shape{3, 2}));
    std::vector<TypeParam> read;
    copy.read_values(read);
    EXPECT_EQ(read, values);
    EXPECT_TRUE(this->errors().empty());
}

using Attributes = store_test;

namespace {

std::vector<std::int32_t> int32_values(const data_attribute& attribute)
{
    std::vector<std::int32_t> values;
    attribute.read_values(values);
    return values;
}

std::string text_of(const data_attribute& attribute)
{
    std::vector<std::string> texts;
    attribute.read_values(texts);
    return texts.size() == 1 ? texts[0] : "<" + std::to_string(texts.size()) + " texts>";
}

void write_int32(data_attribute attribute, std::vector<std::int32_t> values)
{
    borrowed_array<std::int32_t> array(values, {static_cast<std::int64_t>(values.size())});
    attribute.write_array<std::int32_t>(array.array);
}

} // namespace

TEST_F(Attributes, CreatingOverAnExistingNameReplacesIt)
{
    data_store store;
    data_group group = store.root().create_group("g");
    write_int32(group.create_attribute("rate", data_shape{2}, dt_int32), {1, 2});
    data_attribute replaced = group.create_attribute("rate", data_shape(false), dt_float64);
    ASSERT_TRUE(replaced);
    replaced.write(100.0);
    data_attribute rate = group.retrieve_attribute("rate");
    EXPECT_EQ(rate.type(), dt_float64);
    EXPECT_EQ(rate.shape(), data_shape(false));
    std::vector<double> value;
    rate.read_values(value);
    EXPECT_EQ(value, std::vector<double>{100.0});
    EXPECT_EQ(group.list_attributes_name(), std::vector<std::string>{"rate"});
    EXPECT_TRUE(errors().empty());
}

TEST_F(Attributes, ARefusedReplacementKeepsTheOldAttribute)
{
    data_store store;
    data_group group = store.root().create_group("g");
    write_int32(group.create_attribute("rate", data_shape{2}, dt_int32), {1, 2});
    EXPECT_FALSE(group.create_attribute("rate", data_shape{2, -1}, dt_int32));
    EXPECT_FALSE(group.create_attribute("rate", data_shape(false), dt_mixed_ref));
    EXPECT_EQ(errors(), (std::vector<std::string>{"Partial shape cannot be used to create a data space",
                                                  "Invalid type or shape to create the attribute 'rate'",
                                                  "Data type not yet supported",
                                                  "Invalid type or shape to create the attribute 'rate'"}));
    EXPECT_TRUE(group.exists_attribute("rate"));
    EXPECT_EQ(int32_values(group.retrieve_attribute("rate")), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(Attributes, MissingAttributesAreInvalidAndTestedWithoutMessages)
{
    data_store store;
    data_group group = store.root();
    EXPECT_FALSE(group.exists_attribute("missing"));
    EXPECT_TRUE(errors().empty());
    data_attribute missing = group.retrieve_attribute("missing");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.shape().has_unknown_rank());
    EXPECT_EQ(errors(), std::vector<std::string>{"Unable to retrieve the attribute 'missing'"});
}

TEST_F(Attributes, ReadingAnInvalidAttributeLeavesTextsAndFailsOnce)
{
    data_attribute missing;
    std::vector<std::string> texts{"kept"};
    missing.read_values(texts);
    EXPECT_EQ(texts, std::vector<std::string>{"kept"});
    std::vector<bool> flags{true};
    missing.read_values(flags);
    EXPECT_EQ(flags, std::vector<bool>{true});
    std::vector<double> numbers{1.0};
    missing.read_values(numbers);
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(errors(), std::vector<std::string>(3, "Invalid value to read the content of an attribute"));
}

TEST_F(Attributes, TextWritesGoToScalarStringAttributesOnly)
{
    data_store store;
    data_group group = store.root();
    data_attribute label = group.create_attribute("label", data_shape(false), dt_string);
    label.write("Left {ankle}");
    EXPECT_EQ(text_of(label), "Left {ankle}");
    label.write(std::string("Right"));
    EXPECT_EQ(text_of(label), "Right");

    data_attribute pair = group.create_attribute("pair", data_shape{2}, dt_string);
    pair.write("lost");
    pair.write(std::int32_t(3));
    data_attribute().write("nowhere");
    EXPECT_EQ(errors(), std::vector<std::string>(3, "The number of elements to write is not the same than in the shape of the attribute"));
    std::vector<std::string> texts;
    pair.read_values(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"", ""}));
}

TEST_F(Attributes, ArrayWritesCompareElementCounts)
{
    data_store store;
    data_group group = store.root();
    data_attribute attribute = group.create_attribute("values", data_shape{2}, dt_int32);
    write_int32(attribute, {5, 6});
    write_int32(attribute, {1, 2, 3});
    std::vector<std::int64_t> negative{-2};
    engine_array unknown{2, 1, negative.data(), nullptr};
    attribute.write_array<std::int32_t>(unknown);
    EXPECT_EQ(errors(), std::vector<std::string>(2, "The number of elements to write is not the same than in the shape of the attribute"));
    EXPECT_EQ(int32_values(attribute), (std::vector<std::int32_t>{5, 6}));

    // Nothing to write to an empty attribute, and nothing said about it.
    data_attribute empty = group.create_attribute("empty", data_shape{0}, dt_int32);
    std::vector<std::int32_t> none;
    write_int32(empty, none);
    EXPECT_TRUE(int32_values(empty).empty());
    EXPECT_EQ(errors().size(), 2u);
}

TEST_F(Attributes, WritesRefusedByTheLibraryAreReported)
{
    data_store store;
    data_attribute number = store.root().create_attribute("number", data_shape(false), dt_int32);
    // A text cannot be converted to an integer.
    number.write(std::string("12"));
    EXPECT_EQ(errors(), (std::vector<std::string>{"Unable to write the content of the attribute 'number'",
                                                  "Invalid value to write the content of an attribute"}));
}

TEST_F(Attributes, CopyOntoAnotherObjectAndOntoItself)
{
    data_store store;
    data_group source = store.root().create_group("source");
    data_group target = store.root().create_group("target");
    write_int32(source.create_attribute("frames", data_shape{3}, dt_int32), {1, 2, 3});
    target.copy_attribute(source.retrieve_attribute("frames"));
    EXPECT_EQ(int32_values(target.retrieve_attribute("frames")), (std::vector<std::int32_t>{1, 2, 3}));

    // Copying again replaces the first copy.
    write_int32(source.retrieve_attribute("frames"), {4, 5, 6});
    target.copy_attribute(source.retrieve_attribute("frames"));
    EXPECT_EQ(int32_values(target.retrieve_attribute("frames")), (std::vector<std::int32_t>{4, 5, 6}));
    EXPECT_EQ(target.list_attributes_name(), std::vector<std::string>{"frames"});
    EXPECT_TRUE(errors().empty());

    source.copy_attribute(source.retrieve_attribute("frames"));
    EXPECT_EQ(errors(), std::vector<std::string>{"Trying to do a self copy of the attribute 'frames'"});
    EXPECT_EQ(int32_values(source.retrieve_attribute("frames")), (std::vector<std::int32_t>{4, 5, 6}));

    target.copy_attribute(data_attribute());
    EXPECT_EQ(errors().back(), "Trying to copy invalid attribute");
}

TEST_F(Attributes, DeleteRemovesTheNameAndReportsMissingOnes)
{
    data_store store;
    data_group group = store.root();
    group.create_attribute("gone", data_shape(false), dt_uint8);
    group.delete_attribute("gone");
    EXPECT_FALSE(group.exists_attribute("gone"));
    group.delete_attribute("gone");
    EXPECT_EQ(errors(), std::vector<std::string>{"Unable to delete the attribute 'gone'"});
}

TEST_F(Attributes, StringBuffersAreReleasedOnlyForAShapeWithADataspace)
{
    // Texts that the library did not allocate: releasing them would crash the test.
    char first[] = "a";
    char second[] = "b";
    char* texts[] = {first, second};
    data_converter_string_clean_buffer(data_shape{2, -1}, texts);
    EXPECT_EQ(errors(), (std::vector<std::string>{"Partial shape cannot be used to create a data space",
                                                  "Invalid type or shape to reclaim a memory buffer"}));
}

// A store attribute holds up to 32 dimensions. Values of that many dimensions, texts among them,
// read back, copy and dump whatever their extents: the library's release of read texts walks their
// dataspace and fails at the 32nd dimension, so the store releases them over the element count.
TEST_F(Attributes, ValuesOfThirtyTwoDimensionsReadCopyAndDumpBack)
{
    auto shape = [](std::vector<std::pair<std::size_t, std::int64_t>> extents) {
        std::vector<std::int64_t> dims(32, 1);
        for (const auto& [at, extent] : extents)
            dims[at] = extent;
        return data_shape(dims);
    };
    const struct
    {
        const char* name;
        data_shape dims;
    } cases[] = {
        {"one value", shape({})},
        {"two in the last", shape({{31, 2}})},
        {"two in the first", shape({{0, 2}})},
        {"many", shape({{3, 5}, {17, 3}, {31, 7}})},
        {"none", shape({{31, 0}})},
        {"none among many", shape({{0, 4}, {12, 0}})},
    };
    const std::string file = path("deep.h5");
    data_store memory;
    {
        data_store disk(file, data_store::openmode::create);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const auto count = static_cast<std::size_t>(c.dims.num_elements());
            std::vector<std::string> texts;
            std::vector<std::int16_t> numbers;
            for (std::size_t i = 0; i < count; ++i)
            {
                texts.push_back("text " + std::to_string(i));
                numbers.push_back(static_cast<std::int16_t>(i * 3));
            }
            data_group group = memory.root().create_group(c.name);
            data_attribute text = group.create_attribute("texts", c.dims, dt_string);
            ASSERT_TRUE(text);
            EXPECT_TRUE(text.write_values(texts));
            EXPECT_TRUE(group.create_attribute("numbers", c.dims, dt_int16).write_values(numbers));

            std::vector<std::string> read_texts;
            group.retrieve_attribute("texts").read_values(read_texts);
            EXPECT_EQ(read_texts, texts);
            engine_array record{};
            group.retrieve_attribute("texts").read_into<std::string>(record);
            EXPECT_EQ(record.num_elements, count);
            EXPECT_EQ(record.num_dimensions, 32u);
            free_engine_string_array(record);
            if (count == 1)
            {
                EXPECT_EQ(group.retrieve_attribute("texts").read<std::string>(), texts[0]);
            }

            data_group copy = memory.root().create_group(std::string(c.name) + " copy");
            copy.copy_attribute(group.retrieve_attribute("texts"));
            copy.copy_attribute(group.retrieve_attribute("numbers"));
            disk.root().create_group(c.name).copy_attribute(group.retrieve_attribute("texts"));
            for (const data_group& target : {copy, disk.root().retrieve_group(c.name)})
            {
                EXPECT_EQ(target.retrieve_attribute("texts").shape(), c.dims);
                read_texts.clear();
                target.retrieve_attribute("texts").read_values(read_texts);
                EXPECT_EQ(read_texts, texts);
            }
            std::vector<std::int16_t> read_numbers;
            copy.retrieve_attribute("numbers").read_values(read_numbers);
            EXPECT_EQ(read_numbers, numbers);
        }
    }
    const std::string dumped = path("dumped.h5");
    ASSERT_TRUE(memory.dump(dumped));
    for (const std::string& written : {file, dumped})
    {
        data_store back(written, data_store::openmode::read_only);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(written + ": " + c.name);
            const data_attribute texts = back.root().retrieve_group(c.name).retrieve_attribute("texts");
            EXPECT_EQ(texts.shape(), c.dims);
            std::vector<std::string> read_texts;
            texts.read_values(read_texts);
            EXPECT_EQ(read_texts.size(), static_cast<std::size_t>(c.dims.num_elements()));
            if (!read_texts.empty())
            {
                EXPECT_EQ(read_texts.back(), "text " + std::to_string(read_texts.size() - 1));
            }
        }
    }
    EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}
