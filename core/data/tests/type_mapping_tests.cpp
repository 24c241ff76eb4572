// Element types and shapes as HDF5 datatypes and dataspaces: what the store writes (read back by
// h5dump and plain HDF5 calls) and how datatypes of other writers map back.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <hdf5.h>

#include <cstring>

using namespace ostrana;
using data_testing::h5dump;
using data_testing::squeeze_blanks;
using data_testing::store_test;

using TypeMapping = store_test;

namespace {

// One row of the table that ties an element type to its stored form. The test searches a dump
// passed through squeeze_blanks for this text, so it has to be written with single blanks.
struct stored_form
{
    data_type type;
    const char* datatype; // as h5dump prints it
};

// Writes the store's mark with plain HDF5, so that the store opens a file made by another writer.
void write_mark(hid_t file)
{
    // The predefined string type cannot be changed, so a copy is adjusted and has to be closed
    // below.
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, H5T_VARIABLE);
    H5Tset_cset(type, H5T_CSET_UTF8);
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute = H5Acreate2(file, "api", type, space, H5P_DEFAULT, H5P_DEFAULT);
    const char* text = "com.zandok.data_store/v0";
    // An element of a variable-length string type is a char pointer in memory, so the write takes
    // the address of the pointer, not the text itself.
    H5Awrite(attribute, type, &text);
    // An attribute left open would keep the file open inside the library even after the caller's
    // H5Fclose.
    H5Aclose(attribute);
    H5Sclose(space);
    H5Tclose(type);
}

// Leaves the attribute's value unwritten, since the callers only need its datatype in the file.
// The type is only used here: a caller that made one closes it, and predefined types are passed as
// they are.
void add_scalar_attribute(hid_t file, const char* name, hid_t type)
{
    const hid_t space = H5Screate(H5S_SCALAR);
    H5Aclose(H5Acreate2(file, name, type, space, H5P_DEFAULT, H5P_DEFAULT));
    H5Sclose(space);
}

// IEEE half precision, as h5py stores NumPy's float16; the caller closes it.
hid_t half_float_type()
{
    // The order matters when a float type shrinks. The fields move first (sign at bit 15, 5
    // exponent bits from bit 10, 10 mantissa bits from bit 0), then the precision drops to 16 bits
    // and the size to 2 bytes; the library refuses a precision or size that the current fields do
    // not fit. With bias 15, 1.5 is stored as exponent 15 and mantissa 512.
    const hid_t half = H5Tcopy(H5T_IEEE_F32LE);
    H5Tset_fields(half, 15, 10, 5, 0, 10);
    H5Tset_ebias(half, 15);
    H5Tset_precision(half, 16);
    H5Tset_size(half, 2);
    return half;
}

} // namespace

TEST_F(TypeMapping, StoredDatatypesAreTheNativeOnesAndTheStoresOwn)
{
    const stored_form forms[] = {
        {dt_boolean, "H5T_ENUM { H5T_STD_I8LE; \"FALSE\" 0; \"TRUE\" 1; }"},
        {dt_int8, "H5T_STD_I8LE"},
        {dt_uint8, "H5T_STD_U8LE"},
        {dt_int16, "H5T_STD_I16LE"},
        {dt_uint16, "H5T_STD_U16LE"},
        {dt_int32, "H5T_STD_I32LE"},
        {dt_uint32, "H5T_STD_U32LE"},
        {dt_int64, "H5T_STD_I64LE"},
        {dt_uint64, "H5T_STD_U64LE"},
        {dt_float32, "H5T_IEEE_F32LE"},
        {dt_float64, "H5T_IEEE_F64LE"},
        {dt_string, "H5T_STRING { STRSIZE H5T_VARIABLE; STRPAD H5T_STR_NULLTERM; CSET H5T_CSET_UTF8; CTYPE H5T_C_S1; }"},
    };
    const std::string file = path("types.h5");
    {
        // The inner scope closes the store before h5dump opens the file. Each attribute is named
        // after its type, which is how the second loop finds it again.
        data_store store(file, data_store::openmode::create);
        data_group root = store.root();
        for (const auto& form : forms)
            ASSERT_TRUE(root.create_attribute(to_string(form.type), data_shape{2}, form.type));
    }
    for (const auto& form : forms)
    {
        SCOPED_TRACE(to_string(form.type));
        const std::string dump = squeeze_blanks(h5dump("-H -a /" + to_string(form.type), file));
        // Searching for datatype and dataspace as one string pins where the datatype text ends,
        // and shows that an extent of 2 is stored with an unlimited maximum.
        EXPECT_NE(dump.find(std::string("DATATYPE ") + form.datatype + " DATASPACE SIMPLE { ( 2 ) / ( H5S_UNLIMITED ) }"),
                  std::string::npos)
            << dump;
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(TypeMapping, BooleanIsOneEnumerationOfTwoMembers)
{
    const std::string file = path("bool.h5");
    {
        data_store store(file, data_store::openmode::create);
        store.root().create_attribute("a", data_shape{1}, dt_boolean);
        store.root().create_attribute("b", data_shape{1}, dt_boolean);
    }
    const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t a = H5Aopen(f, "a", H5P_DEFAULT);
    const hid_t type = H5Aget_type(a);
    EXPECT_EQ(H5Tget_class(type), H5T_ENUM);
    EXPECT_EQ(H5Tget_size(type), 1u);
    // The loop below asks for members 0 and 1, so a different count has to stop the test here.
    ASSERT_EQ(H5Tget_nmembers(type), 2);
    // The library fills in as many bytes as the enumeration's base type has, one here. Starting
    // from -1, a call that wrote nothing cannot pass for FALSE or TRUE.
    std::int8_t value = -1;
    for (unsigned i = 0; i < 2; ++i)
    {
        char* member = H5Tget_member_name(type, i);
        H5Tget_member_value(type, i, &value);
        EXPECT_STREQ(member, i == 0 ? "FALSE" : "TRUE");
        EXPECT_EQ(value, static_cast<std::int8_t>(i));
        // The library allocated the name, so its own function has to free it.
        H5free_memory(member);
    }
    H5Tclose(type);
    H5Aclose(a);
    H5Fclose(f);
}

TEST_F(TypeMapping, ShapesBecomeScalarOrUnlimitedDataspaces)
{
    data_store store;
    data_group root = store.root();
    // A shape of known rank without dimensions is a scalar: rank 0, yet one element, as the
    // product over no dimensions is 1.
    data_attribute scalar = root.create_attribute("scalar", data_shape(false), dt_int32);
    data_attribute empty = root.create_attribute("empty", data_shape{0, 4}, dt_float64);
    EXPECT_EQ(scalar.shape().num_dimensions(), 0);
    EXPECT_EQ(scalar.shape().num_elements(), 1);
    EXPECT_EQ(empty.shape(), (data_shape{0, 4}));

    const hid_t attribute = H5Aopen(root.id(), "empty", H5P_DEFAULT);
    const hid_t space = H5Aget_space(attribute);
    // Both arrays start with values that differ from the expected ones, so a failed query cannot
    // pass. An extent of 0 is valid and still gets an unlimited maximum.
    hsize_t dims[2] = {9, 9};
    hsize_t max_dims[2] = {0, 0};
    EXPECT_EQ(H5Sget_simple_extent_dims(space, dims, max_dims), 2);
    EXPECT_EQ(dims[0], 0u);
    EXPECT_EQ(dims[1], 4u);
    EXPECT_EQ(max_dims[0], H5S_UNLIMITED);
    EXPECT_EQ(max_dims[1], H5S_UNLIMITED);
    H5Sclose(space);
    H5Aclose(attribute);
}

TEST_F(TypeMapping, PartialShapesAndTypesWithoutDatatypeAreRefused)
{
    data_store store;
    data_group root = store.root();
    // One shape lacks a single extent, the other its rank. Each refusal logs the reason first and
    // then the attribute's name, hence four messages for two shapes.
    for (const auto& shape : {data_shape{3, -1}, data_shape(true)})
    {
        capture.stream()->flush();
        EXPECT_FALSE(root.create_attribute("x", shape, dt_int32));
    }
    EXPECT_EQ(errors(), (std::vector<std::string>{"Partial shape cannot be used to create a data space",
                                                  "Invalid type or shape to create the attribute 'x'",
                                                  "Partial shape cannot be used to create a data space",
                                                  "Invalid type or shape to create the attribute 'x'"}));

    for (const int code : {0, 101, 112, 200, 13})
    {
        SCOPED_TRACE(code);
        EXPECT_FALSE(root.create_attribute("y", data_shape(false), static_cast<data_type>(code)));
        const auto all = errors();
        // Guards the index size() - 2, which would wrap around on a shorter list. Only the last
        // two messages are compared, so earlier ones do not matter.
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[all.size() - 2], "Data type not yet supported");
        EXPECT_EQ(all.back(), "Invalid type or shape to create the attribute 'y'");
    }
    // A refused creation must leave no attribute behind.
    EXPECT_FALSE(root.exists_attribute("x"));
    EXPECT_FALSE(root.exists_attribute("y"));
}

TEST_F(TypeMapping, InvalidAttributeHasTypeZeroAndUnknownRank)
{
    data_attribute attribute;
    EXPECT_EQ(attribute.type(), dt_invalid);
    EXPECT_TRUE(attribute.shape().has_unknown_rank());
    EXPECT_TRUE(messages().empty());
}

TEST_F(TypeMapping, DatatypesOfOtherWritersMapByClass)
{
    const std::string file = path("foreign.h5");
    {
        const hid_t f = H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        write_mark(f);
        // Lowering the precision keeps the 4-byte size, so this integer shows that the mapping
        // goes by precision: 24 bits match no element type although 4 bytes would.
        const hid_t int24 = H5Tcopy(H5T_STD_I32LE);
        H5Tset_precision(int24, 24);
        add_scalar_attribute(f, "int24", int24);
        H5Tclose(int24);
        const hid_t half = half_float_type();
        add_scalar_attribute(f, "float16", half);
        H5Tclose(half);
        const hid_t fixed = H5Tcopy(H5T_C_S1);
        H5Tset_size(fixed, 8);
        add_scalar_attribute(f, "fixed_string", fixed);
        H5Tclose(fixed);
        const hid_t compound = H5Tcreate(H5T_COMPOUND, 8);
        H5Tinsert(compound, "x", 0, H5T_NATIVE_DOUBLE);
        add_scalar_attribute(f, "compound", compound);
        H5Tclose(compound);
        // Three members with an int base still map to dt_boolean, so neither the names nor the
        // number of members decides. The values are passed by address in the base type, which is
        // why the loop counter is an int.
        const hid_t colours = H5Tenum_create(H5T_NATIVE_INT);
        for (int i = 0; i < 3; ++i)
            H5Tenum_insert(colours, i == 0 ? "RED" : i == 1 ? "GREEN" : "BLUE", &i);
        add_scalar_attribute(f, "enumeration", colours);
        H5Tclose(colours);
        add_scalar_attribute(f, "big_endian", H5T_STD_U16BE);
        add_scalar_attribute(f, "reference", H5T_STD_REF_OBJ);
        add_scalar_attribute(f, "bitfield", H5T_STD_B8LE);
        H5Fclose(f);
    }
    data_store store(file, data_store::openmode::read_only);
    ASSERT_TRUE(store);
    data_group root = store.root();
    const std::pair<const char*, data_type> expected[] = {
        {"int24", dt_invalid},        {"float16", dt_invalid},      {"fixed_string", dt_string},
        {"compound", dt_invalid},     {"enumeration", dt_boolean},  {"big_endian", dt_uint16},
        {"reference", dt_mixed_ref},  {"bitfield", dt_invalid},
    };
    for (const auto& [name, type] : expected)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(root.retrieve_attribute(name).type(), type);
    }
    // Only the two numeric types with an unmapped precision log an error, in the order they are
    // queried. The compound and the bitfield give dt_invalid silently.
    EXPECT_EQ(errors(), (std::vector<std::string>{"Unknown precision: 24", "Unsupported precision: 16"}));
}

// A set of an element type the store has none for (16-bit floats, which h5py writes for NumPy's
// float16) is read and written through selections as the library converts it: nothing failed,
// so nothing is logged as an error. Asking for its type still says why there is none.
TEST_F(TypeMapping, SelectionsOfASetOfAnUnmappedTypeMoveValuesWithoutAnError)
{
    const std::string file = path("half.h5");
    {
        const hid_t f = H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        write_mark(f);
        const hid_t half = half_float_type();
        const hsize_t extent[] = {3};
        const hid_t space = H5Screate_simple(1, extent, nullptr);
        const hid_t set = H5Dcreate2(f, "half", half, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        // All three values are exact in half precision, so they compare equal after the round
        // trip. 65504 is the largest finite one: (2 - 1/1024) * 2^15.
        const float written[] = {1.5F, -2.0F, 65504.0F};
        H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, written);
        H5Dclose(set);
        H5Sclose(space);
        H5Tclose(half);
        H5Fclose(f);
    }
    data_store store(file, data_store::openmode::read_write);
    ASSERT_TRUE(store);
    data_set set = store.root().retrieve_set("half");
    std::vector<float> floats;
    ASSERT_TRUE(set.select(data_shape{3}, false).read_values(floats));
    EXPECT_EQ(floats, (std::vector<float>{1.5F, -2.0F, 65504.0F}));
    // Selects just the element at index 2, so a single double comes back.
    const std::uint64_t last[] = {2, 1};
    std::vector<double> doubles;
    ASSERT_TRUE(set.select(last, 2, false).read_values(doubles));
    EXPECT_EQ(doubles, std::vector<double>{65504.0});
    // Float64 values written: the transfer that could narrow asks for the set's type too.
    ASSERT_TRUE(set.select(data_shape{3}, false).write_values(std::vector<double>{0.25, 4.0, -8.0}));
    ASSERT_TRUE(set.select(data_shape{3}, false).read_values(floats));
    EXPECT_EQ(floats, (std::vector<float>{0.25F, 4.0F, -8.0F}));
    // Has to come before the call to type() below, which logs the error this line rules out for
    // the transfers.
    EXPECT_EQ(errors(), std::vector<std::string>{});

    EXPECT_EQ(set.type(), dt_invalid);
    EXPECT_EQ(errors(), std::vector<std::string>{"Unsupported precision: 16"});
}
