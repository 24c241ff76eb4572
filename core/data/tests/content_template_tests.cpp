// The typed content forms of attributes, selections and sets over the twelve element types:
// scalar, vector and engine_array reads and writes, and the fixed texts logged when the data
// and the object disagree.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ostrana;
using data_testing::borrowed_array;
using data_testing::sample_values;
using data_testing::store_test;
using names = std::vector<std::string>;

namespace {

const std::string count_message = "The number of elements to write is not the same than in the shape of the attribute";
const std::string read_message = "Invalid value to read the content of an attribute";

// The values a record holds, in the form of T.
template <typename T>
std::vector<T> values_of(const engine_array& record)
{
    std::vector<T> out;
    for (std::uint64_t i = 0; i < record.num_elements; ++i)
    {
        if constexpr (std::is_same_v<T, std::string>)
            out.emplace_back(static_cast<char**>(record.data)[i]);
        else if constexpr (std::is_same_v<T, bool>)
            out.push_back(static_cast<std::uint8_t*>(record.data)[i] != 0);
        else
            out.push_back(static_cast<T*>(record.data)[i]);
    }
    return out;
}

std::vector<std::int64_t> dimensions_of(const engine_array& record)
{
    if (!record.dimensions)
        return {};
    return std::vector<std::int64_t>(record.dimensions, record.dimensions + record.num_dimensions);
}

template <typename T>
void release(engine_array& record)
{
    if constexpr (std::is_same_v<T, std::string>)
        free_engine_string_array(record);
    else
        free_engine_array(record);
}

// A caller's array object that says its own element type, as the Python module's adapter does.
struct typed_buffer
{
    data_type element;
    void* elements;
    data_type type() const { return element; }
    void* data() { return elements; }
};

} // namespace

template <typename T>
class ContentTypes : public store_test
{
protected:
    static constexpr data_type code = data_type_of<T>();
    data_store store;
    data_group group = store.root().create_group("g");
    const std::vector<T> values = sample_values<T>();
};

TYPED_TEST_SUITE(ContentTypes, data_testing::element_types);

TYPED_TEST(ContentTypes, ScalarsRoundTripThroughEveryScalarForm)
{
    const auto& values = this->values;
    data_attribute scalar = this->group.create_attribute("scalar", data_shape(false), this->code);
    EXPECT_TRUE(scalar.write(values[1]));
    TypeParam value = values[0];
    scalar.read(value);
    EXPECT_EQ(value, values[1]);
    EXPECT_EQ(scalar.template read<TypeParam>(), values[1]);

    // One element of rank 1 is one value too, written from one value or a vector of one.
    data_attribute one = this->group.create_attribute("one", data_shape{1}, this->code);
    EXPECT_TRUE(one.write(values[0]));
    EXPECT_EQ(one.template read<TypeParam>(), values[0]);
    EXPECT_TRUE(one.write_values(std::vector<TypeParam>{values[1]}));
    EXPECT_EQ(one.template read<TypeParam>(), values[1]);
    EXPECT_TRUE(this->errors().empty());
}

TYPED_TEST(ContentTypes, ArraysRoundTripThroughVectorsAndRecords)
{
    const auto& values = this->values;
    data_attribute array = this->group.create_attribute("array", data_shape{2, 3}, this->code);
    EXPECT_TRUE(array.write_values(values));
    engine_array record{};
    array.template read_into<TypeParam>(record);
    EXPECT_EQ(record.num_elements, 6u);
    EXPECT_EQ(dimensions_of(record), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(values_of<TypeParam>(record), values);
    release<TypeParam>(record);

    // Only element counts are compared: a record of shape (3, 2) fills the (2, 3) attribute.
    std::vector<TypeParam> reversed(values.rbegin(), values.rend());
    borrowed_array<TypeParam> source(reversed, {3, 2});
    EXPECT_TRUE(array.template write_array<TypeParam>(source.array));
    std::vector<TypeParam> read;
    array.read_values(read);
    EXPECT_EQ(read, reversed);
    EXPECT_TRUE(this->errors().empty());
}

TYPED_TEST(ContentTypes, AttributeMismatchesAreLoggedAndChangeNothing)
{
    const auto& values = this->values;
    const std::vector<TypeParam> two(values.begin(), values.begin() + 2);
    std::vector<TypeParam> three(values.begin() + 2, values.begin() + 5);
    data_attribute pair = this->group.create_attribute("pair", data_shape{2}, this->code);
    ASSERT_TRUE(pair.write_values(two));

    EXPECT_FALSE(pair.write(values[2]));
    EXPECT_FALSE(pair.write_values(three));
    borrowed_array<TypeParam> record(three, {3});
    EXPECT_FALSE(pair.template write_array<TypeParam>(record.array));
    // A variable has room for one value: two elements are refused, not written past it.
    TypeParam value = values[5];
    pair.read(value);
    EXPECT_EQ(value, values[5]);
    EXPECT_EQ(pair.template read<TypeParam>(), TypeParam{});

    EXPECT_EQ(this->errors(), (names{count_message, count_message, count_message, read_message, read_message}));
    std::vector<TypeParam> read;
    pair.read_values(read);
    EXPECT_EQ(read, two);
}

TYPED_TEST(ContentTypes, SelectionsAndWholeSetsRoundTripAndCheckCounts)
{
    const auto& values = this->values;
    data_set set = this->group.create_set("set", data_shape{2, 3}, this->code);
    ASSERT_TRUE(set);
    EXPECT_TRUE(set.select(data_shape{2, 3}, false).write_values(values));
    std::vector<TypeParam> read;
    EXPECT_TRUE(set.read_values(read));
    EXPECT_EQ(read, values);

    // Element (1, 1) alone, through a vector of one value.
    const std::uint64_t middle[] = {1, 1, 1, 1};
    EXPECT_TRUE(set.select(middle, 4, false).write_values(std::vector<TypeParam>{values[0]}));
    EXPECT_FALSE(set.select(middle, 4, false).write_values(values));
    EXPECT_EQ(this->errors(), names{"The number of elements to write is not the same than in the shape of the selection"});
    std::vector<TypeParam> expected = values;
    expected[4] = values[0];
    EXPECT_TRUE(set.read_values(read));
    EXPECT_EQ(read, expected);
}

using ContentForms = store_test;

TEST_F(ContentForms, RecordsTakeTheAttributesDimensions)
{
    data_store store;
    data_group root = store.root();
    engine_array record{};

    // An empty attribute: one dimension of 0, no data, and the store is not asked to read.
    root.create_attribute("empty", data_shape{0}, dt_float64).read_into<double>(record);
    EXPECT_EQ(record.num_elements, 0u);
    EXPECT_EQ(dimensions_of(record), std::vector<std::int64_t>{0});
    EXPECT_EQ(record.data, nullptr);

    // A scalar: no dimensions and one element; the old blocks are released first.
    data_attribute scalar = root.create_attribute("scalar", data_shape(false), dt_int16);
    scalar.write(std::int16_t(-7));
    scalar.read_into<std::int16_t>(record);
    EXPECT_EQ(record.num_elements, 1u);
    EXPECT_EQ(record.num_dimensions, 0u);
    EXPECT_EQ(record.dimensions, nullptr);
    EXPECT_EQ(values_of<std::int16_t>(record), std::vector<std::int16_t>{-7});
    free_engine_array(record);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ContentForms, FailedRecordReadsKeepTheirSizeOrTheOldTexts)
{
    data_store store;
    data_group root = store.root();
    data_attribute labels = root.create_attribute("labels", data_shape{2}, dt_string);
    labels.write_values(std::vector<std::string>{"LASI", "RASI"});
    data_attribute numbers = root.create_attribute("numbers", data_shape{3}, dt_int32);
    numbers.write_values(std::vector<std::int32_t>{1, 2, 3});

    // Numbers: sized before the read, zeros after the refused conversion of texts.
    engine_array record{};
    labels.read_into<std::int32_t>(record);
    EXPECT_EQ(record.num_elements, 2u);
    EXPECT_EQ(values_of<std::int32_t>(record), (std::vector<std::int32_t>{0, 0}));
    free_engine_array(record);

    // Texts: a new read releases the old texts; a failed one keeps them.
    engine_array texts{};
    labels.read_into<std::string>(texts);
    labels.read_into<std::string>(texts);
    numbers.read_into<std::string>(texts);
    EXPECT_EQ(values_of<std::string>(texts), (names{"LASI", "RASI"}));
    free_engine_string_array(texts);

    // No attribute: no count, so nothing is sized.
    data_attribute().read_into<double>(record);
    EXPECT_EQ(record.num_elements, 0u);
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(errors(), (names{"Unable to read the content of the attribute 'labels'", read_message,
                               "Unable to read the content of the attribute 'numbers'", read_message, read_message}));
}

TEST_F(ContentForms, EmptyAttributesTakeEmptyDataOnly)
{
    data_store store;
    data_attribute empty = store.root().create_attribute("empty", data_shape{0}, dt_int32);
    EXPECT_TRUE(empty.write_values(std::vector<std::int32_t>{}));
    EXPECT_TRUE(errors().empty());
    // An all-zero record is a scalar of one element.
    EXPECT_FALSE(empty.write_array<std::int32_t>(engine_array{}));
    EXPECT_EQ(errors(), names{count_message});
}

TEST_F(ContentForms, ScalarTextsAsStringsAndSingleTextRecords)
{
    data_store store;
    data_group root = store.root();
    data_attribute label = root.create_attribute("label", data_shape(false), dt_string);
    label.write("Left {ankle}");
    EXPECT_EQ(label.read<std::string>(), "Left {ankle}");

    engine_array record{};
    label.read<std::string>(record);
    label.read<std::string>(record);
    EXPECT_EQ(record.num_elements, std::string("Left {ankle}").size() + 1);
    EXPECT_EQ(record.num_dimensions, 0u);
    EXPECT_EQ(record.dimensions, nullptr);
    EXPECT_STREQ(static_cast<const char*>(record.data), "Left {ankle}");

    // Two texts do not fit one: both destinations are left as they were.
    data_attribute pair = root.create_attribute("pair", data_shape{2}, dt_string);
    pair.write_values(names{"a", "b"});
    std::string text = "kept";
    pair.read(text);
    pair.read<std::string>(record);
    EXPECT_EQ(text, "kept");
    EXPECT_STREQ(static_cast<const char*>(record.data), "Left {ankle}");
    free_engine_array(record);
    EXPECT_EQ(errors(), (names{read_message, read_message}));

    EXPECT_FALSE(label.write(static_cast<const char*>(nullptr)));
    EXPECT_EQ(label.read<std::string>(), "Left {ankle}");
}

TEST_F(ContentForms, SelectionTextsAndTypedArrays)
{
    data_store store;
    data_set labels = store.root().create_set("labels", data_shape{3}, dt_string);
    labels.select(data_shape{3}, false).write_values(names{"LASI", "RASI", "LPSI"});
    const std::uint64_t second[] = {1, 1};
    std::string text;
    EXPECT_TRUE(labels.select(second, 2, false).read(text));
    EXPECT_EQ(text, "RASI");
    EXPECT_FALSE(labels.select(data_shape{3}, false).read(text));
    EXPECT_EQ(text, "RASI");
    EXPECT_EQ(errors(), names{"Invalid value to read the content of a dataset"});

    data_set numbers = store.root().create_set("numbers", data_shape{2, 2}, dt_int32);
    numbers.select(data_shape{2, 2}, false).write_values(std::vector<std::int32_t>{1, 2, 3, 4});
    double converted[4] = {};
    typed_buffer array{dt_float64, converted};
    EXPECT_TRUE(numbers.select(data_shape{2, 2}, false).read(array));
    EXPECT_EQ(std::vector<double>(converted, converted + 4), (std::vector<double>{1, 2, 3, 4}));
    typed_buffer untyped{dt_invalid, converted};
    EXPECT_FALSE(numbers.select(data_shape{2, 2}, false).read(untyped));
    EXPECT_FALSE(data_selection().read(array));
    EXPECT_EQ(errors(), (names{"Invalid value to read the content of a dataset",
                               "This selection is valid, but the selected set has an invalid data_type",
                               "Invalid selection to read the content of a dataset"}));
}

TEST_F(ContentForms, AttributesReadIntoTypedArraysAndSayWhenTheyFail)
{
    data_store store;
    data_group root = store.root();
    data_attribute numbers = root.create_attribute("numbers", data_shape{2, 2}, dt_int32);
    numbers.write_values(std::vector<std::int32_t>{1, -2, 3, 4});

    // Converted into the array's own element type, in row-major order.
    double converted[4] = {};
    typed_buffer array{dt_float64, converted};
    EXPECT_TRUE(numbers.read(array));
    EXPECT_EQ(std::vector<double>(converted, converted + 4), (std::vector<double>{1, -2, 3, 4}));
    std::uint8_t narrow[4] = {};
    typed_buffer bytes{dt_uint8, narrow};
    EXPECT_TRUE(numbers.read(bytes));
    EXPECT_EQ(narrow[2], 3);
    EXPECT_TRUE(errors().empty());

    // Refusals are reported, so that the caller can fill the array: texts that are no numbers,
    // an array without an element type, and no attribute at all.
    data_attribute labels = root.create_attribute("labels", data_shape{2}, dt_string);
    labels.write_values(names{"LASI", "RASI"});
    EXPECT_FALSE(labels.read(array));
    typed_buffer untyped{dt_invalid, converted};
    EXPECT_FALSE(numbers.read(untyped));
    EXPECT_FALSE(data_attribute().read(array));
    EXPECT_EQ(errors(), (names{"Unable to read the content of the attribute 'labels'", read_message, read_message,
                               read_message}));

    // An attribute without elements asks nothing of the array.
    typed_buffer nowhere{dt_float64, nullptr};
    EXPECT_TRUE(root.create_attribute("empty", data_shape{0}, dt_float64).read(nowhere));
}

TEST_F(ContentForms, AnInvalidSetHasNothingToRead)
{
    std::vector<std::int32_t> values{9};
    EXPECT_FALSE(data_set().read_values(values));
    EXPECT_EQ(values, std::vector<std::int32_t>{9});
    EXPECT_EQ(errors(), names{"Invalid selection to read the content of a dataset"});
}
