// What a read leaves in the store, pinned object by object: every group and set under the root of
// the acquisition that qvtReadAcquisition (or the layout after an import whose lists were
// edited) makes, with its attributes in listing order, their datatypes, shapes and values, a
// set's datatype, shape and values, and a group's children. Each object's description is hashed
// and compared with read_result_digests.txt; a mismatch prints the description the read gave.
//
// After a deliberate change of what a read makes, write the digests anew into a file that does
// not exist yet (or is empty: the cases append their lines to it, so an old file's lines would
// stay) with
//   QVT_WRITE_READ_RESULTS=<file> build/test/bin/python_binding_tests --gtest_filter='*read_result*'
// and replace read_result_digests.txt with it.
#include "reading.h"
#include "reading_plugins.h"

#include <ostrana_testing/c3d_samples.h>

#include <pembrix/hash.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using texts = std::vector<std::string>;

// ---- Descriptions of stored objects, from the HDF5 file itself --------------------------------

std::string digest(const std::string& text)
{
    // Padded to 16 hex digits, so that digests have one width and can be compared as text.
    return fmt::format("{:016x}", pembrix::hash_xxh64(text));
}

// The length is passed in and not searched for, so zero bytes and padding inside a text show up.
// Quotes and backslashes are escaped, which keeps two different texts from giving the same
// description; a line feed becomes \x0a.
std::string quoted(const char* text, std::size_t length)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < length; ++i)
    {
        // As an unsigned value, a byte such as 0xE9 counts as 233 and is written \xe9. As a plain
        // char it could be negative.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\')
            out += fmt::format("\\{}", static_cast<char>(c));
        else if (c < 0x20 || c >= 0x7F)
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// Names the stored type and not the one used in memory, so a change of width, sign or byte order
// alters the description. An unsigned big-endian integer of 2 bytes gives "uint16be";
// little-endian types carry no suffix.
std::string datatype_text(hid_t type)
{
    const H5T_class_t kind = H5Tget_class(type);
    const std::size_t size = H5Tget_size(type);
    switch (kind)
    {
    case H5T_INTEGER:
        return fmt::format("{}int{}{}", H5Tget_sign(type) == H5T_SGN_NONE ? "u" : "", 8 * size,
                           H5Tget_order(type) == H5T_ORDER_BE ? "be" : "");
    case H5T_FLOAT: return fmt::format("float{}{}", 8 * size, H5Tget_order(type) == H5T_ORDER_BE ? "be" : "");
    case H5T_STRING:
        // For a variable string the size is that of a pointer and says nothing of the text, so the
        // word "variable" stands in its place.
        return fmt::format("string({}, cset {}, pad {})",
                           H5Tis_variable_str(type) > 0 ? std::string("variable") : fmt::format("{} bytes", size),
                           static_cast<int>(H5Tget_cset(type)), static_cast<int>(H5Tget_strpad(type)));
    // H5Tequal answers with a negative number on failure, hence the test for more than 0.
    case H5T_REFERENCE: return H5Tequal(type, H5T_STD_REF_DSETREG) > 0 ? "region reference" : "object reference";
    default: return fmt::format("class {} of {} bytes", static_cast<int>(kind), size);
    }
}

std::vector<hsize_t> extents_of(hid_t space)
{
    // The rank is 0 for a scalar and negative on failure. Both give an empty list, and the extents
    // are then not asked for.
    const int rank = H5Sget_simple_extent_ndims(space);
    std::vector<hsize_t> extents(rank > 0 ? static_cast<std::size_t>(rank) : 0);
    if (rank > 0)
        H5Sget_simple_extent_dims(space, extents.data(), nullptr);
    return extents;
}

// Keeps the two cases without dimensions apart: a null space gives "null" and a scalar "[]".
// Extents of 3, 1 and 4 give "[3,1,4]".
std::string extents_text(hid_t space)
{
    const H5S_class_t kind = H5Sget_simple_extent_type(space);
    if (kind == H5S_NULL)
        return "null";
    return fmt::format("[{}]", fmt::join(extents_of(space), ","));
}

hsize_t element_count(hid_t space)
{
    const hssize_t count = H5Sget_simple_extent_npoints(space);
    // A scalar counts one element and a null space none. A failure is negative and is brought to 0
    // before the conversion to an unsigned type, where it would become a huge count.
    return count > 0 ? static_cast<hsize_t>(count) : 0;
}

// A region reference as what it designates: the object and the bounds of the selection.
std::string region_text(hid_t file_object, const hdset_reg_ref_t& reference)
{
    // A reference only has meaning within its file, so an object of that file is needed to resolve
    // it. The raw bytes would not do for the digest, as they depend on where things lie in the
    // file.
    const hid_t target = H5Rdereference2(file_object, H5P_DEFAULT, H5R_DATASET_REGION, &reference);
    const hid_t region = H5Rget_region(file_object, H5R_DATASET_REGION, &reference);
    std::string text = "<unresolved>";
    if (target >= 0 && region >= 0)
    {
        char name[1024] = {};
        H5Iget_name(target, name, sizeof name);
        const int rank = H5Sget_simple_extent_ndims(region);
        std::vector<hsize_t> start(static_cast<std::size_t>(std::max(rank, 0)));
        std::vector<hsize_t> end(start.size());
        // The bounds are inclusive. A region that starts at (0, 1, 0) and spans 3 by 1 by 4 is
        // written [0,1,0..2,1,3].
        if (rank > 0)
            H5Sget_select_bounds(region, start.data(), end.data());
        text = fmt::format("{}[{}..{}]", name, fmt::join(start, ","), fmt::join(end, ","));
    }
    // Closed one by one, since either of the two can have been opened without the other.
    if (region >= 0)
        H5Sclose(region);
    if (target >= 0)
        H5Oclose(target);
    return text;
}

// The values, read in the memory form of the stored type: numbers as text (shortest round trip,
// the bits of a NaN), texts quoted, references resolved.
using read_function = std::function<herr_t(hid_t memory_type, void* buffer)>;

// Serves sets and attributes alike: the caller passes the HDF5 read call as a function, and this
// one chooses the memory type and the buffer by the class of the stored type.
std::string values_text(hid_t file_object, hid_t type, hid_t space, const read_function& read)
{
    const hsize_t count = element_count(space);
    if (count == 0)
        return "{}";
    std::vector<std::string> values;
    const H5T_class_t kind = H5Tget_class(type);
    if (kind == H5T_STRING && H5Tis_variable_str(type) > 0)
    {
        const hid_t memory = H5Tcopy(H5T_C_S1);
        H5Tset_size(memory, H5T_VARIABLE);
        // The character set is copied from the stored type, because HDF5 does not convert between
        // ASCII and UTF-8 strings and would refuse the read.
        H5Tset_cset(memory, H5Tget_cset(type));
        std::vector<char*> strings(count, nullptr);
        if (read(memory, strings.data()) >= 0)
            for (char* s : strings)
                values.push_back(s ? quoted(s, std::strlen(s)) : "null");
        // HDF5 allocated the strings during the read. They are given back only after they have
        // been copied into the values, and while the memory type that describes them is still
        // open.
        H5Dvlen_reclaim(memory, space, H5P_DEFAULT, strings.data());
        H5Tclose(memory);
    }
    else if (kind == H5T_STRING)
    {
        // Fixed strings are read in their stored type and quoted at full size, so padding is part
        // of the description: "ab" in a field of 4 zero-padded bytes gives "ab\x00\x00".
        const std::size_t size = H5Tget_size(type);
        std::vector<char> bytes(count * size);
        if (read(type, bytes.data()) >= 0)
            for (hsize_t i = 0; i < count; ++i)
                values.push_back(quoted(bytes.data() + i * size, size));
    }
    else if (kind == H5T_REFERENCE && H5Tequal(type, H5T_STD_REF_DSETREG) > 0)
    {
        std::vector<hdset_reg_ref_t> references(count);
        if (read(H5T_STD_REF_DSETREG, references.data()) >= 0)
            for (const auto& reference : references)
                values.push_back(region_text(file_object, reference));
    }
    else if (kind == H5T_INTEGER || kind == H5T_FLOAT)
    {
        // The native type lets HDF5 turn the byte order around, so the digits do not depend on how
        // the file stores them. The element size is then asked of this type, as it is the one that
        // fills the buffer.
        const hid_t memory = H5Tget_native_type(type, H5T_DIR_ASCEND);
        const std::size_t size = H5Tget_size(memory);
        std::vector<unsigned char> bytes(count * size);
        if (read(memory, bytes.data()) >= 0)
            for (hsize_t i = 0; i < count; ++i)
            {
                const unsigned char* at = bytes.data() + i * size;
                std::uint64_t bits = 0;
                // Copied into a zeroed 64-bit word, so a narrower value leaves the upper bytes at
                // 0 on a little-endian machine. memcpy also spares the buffer any alignment rule.
                std::memcpy(&bits, at, size);
                if (kind == H5T_FLOAT && size == 4)
                {
                    float value = 0;
                    std::memcpy(&value, at, 4);
                    // Every NaN prints alike as a number, so its bits are written instead: the
                    // usual quiet NaN of a float gives nan:7fc00000.
                    values.push_back(std::isnan(value) ? fmt::format("nan:{:08x}", bits) : fmt::format("{}", value));
                }
                else if (kind == H5T_FLOAT)
                {
                    double value = 0;
                    std::memcpy(&value, at, 8);
                    values.push_back(std::isnan(value) ? fmt::format("nan:{:016x}", bits) : fmt::format("{}", value));
                }
                else if (H5Tget_sign(memory) == H5T_SGN_NONE)
                {
                    // The upper bytes are zero, so for an unsigned type the word already is the
                    // value.
                    values.push_back(fmt::format("{}", bits));
                }
                else
                {
                    // Extends the sign of a narrower integer by shifting it to the top and back.
                    // For an int16 of -2 the word is 0xFFFE and the shift 48; moved up and then
                    // down as a signed value, it gives -2. For 8 bytes the shift is 0.
                    const int shift = static_cast<int>(64 - 8 * size);
                    values.push_back(fmt::format("{}", static_cast<std::int64_t>(bits << shift) >> shift));
                }
            }
        H5Tclose(memory);
    }
    else
    {
        // Compounds, arrays and the like are pinned by type and extents only.
        return "<values not described>";
    }
    return fmt::format("{{{}}}", fmt::join(values, ", "));
}

// Called by HDF5 once for each attribute. The untyped pointer is the text that attributes_text
// passes in, and each call appends one line to it.
herr_t add_attribute(hid_t object, const char* name, const H5A_info_t*, void* data)
{
    auto& text = *static_cast<std::string*>(data);
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    const hid_t type = H5Aget_type(attribute);
    const hid_t space = H5Aget_space(attribute);
    text += fmt::format("  attribute {} {} {} = {}\n", name, datatype_text(type), extents_text(space),
                        values_text(object, type, space,
                                    [&](hid_t memory, void* buffer) { return H5Aread(attribute, memory, buffer); }));
    H5Sclose(space);
    H5Tclose(type);
    H5Aclose(attribute);
    // Zero asks the iteration to go on; a positive result would end it after this attribute.
    return 0;
}

// The attributes in the order the store lists them.
std::string attributes_text(hid_t object)
{
    std::string text;
    hsize_t position = 0;
    // The native order is used and not a sorted one, so attributes listed in another order change
    // the digest even when their values are the same.
    H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_NATIVE, &position, add_attribute, &text);
    return text;
}

std::string set_text(hid_t set)
{
    const hid_t type = H5Dget_type(set);
    const hid_t space = H5Dget_space(set);
    std::string text = fmt::format("set {} {}\n", datatype_text(type), extents_text(space));
    // The values by their digest, so that a description stays short enough to print.
    const std::string values = values_text(set, type, space, [&](hid_t memory, void* buffer) {
        // Reads the whole set in one call, in the memory type that values_text has chosen.
        return H5Dread(set, memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer);
    });
    text += "  values " + digest(values) + "\n";
    H5Sclose(space);
    H5Tclose(type);
    // The attributes follow the values' digest, so any change to either gives the set another
    // digest.
    return text + attributes_text(set);
}

using descriptions = std::map<std::string, std::string>; // path -> description

herr_t add_child_name(hid_t, const char* name, const H5L_info_t*, void* data)
{
    static_cast<texts*>(data)->emplace_back(name);
    return 0;
}

// Walks the tree depth first and adds one entry for each group and set. A group's text has its
// attributes and the kind and name of its children, but not their content, so a changed value deep
// down alters one digest and not those of all the groups above it.
void describe_group(hid_t group, const std::string& path, descriptions& out)
{
    texts children;
    hsize_t position = 0;
    // Increasing order of names, so the list does not depend on the order in which the children
    // were made. The names are gathered first and the objects opened afterwards, outside the
    // iteration.
    H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &position, add_child_name, &children);
    std::string text = "group\n" + attributes_text(group);
    for (const auto& name : children)
    {
        H5O_info_t info{};
        H5Oget_info_by_name2(group, name.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT);
        // The root already ends with the separator, so its children would otherwise get a path
        // such as "//Format".
        const std::string child = path == "/" ? "/" + name : path + "/" + name;
        if (info.type == H5O_TYPE_GROUP)
        {
            text += "  group " + name + "\n";
            const hid_t opened = H5Gopen2(group, name.c_str(), H5P_DEFAULT);
            describe_group(opened, child, out);
            H5Gclose(opened);
        }
        else if (info.type == H5O_TYPE_DATASET)
        {
            text += "  set " + name + "\n";
            const hid_t opened = H5Dopen2(group, name.c_str(), H5P_DEFAULT);
            out[child] = set_text(opened);
            H5Dclose(opened);
        }
        else
        {
            // Anything else, such as a named datatype, appears in its parent's text but gets no
            // entry of its own.
            text += "  other " + name + "\n";
        }
    }
    out[path] = text;
}

descriptions describe_store(ostrana::data_store store)
{
    descriptions out;
    // Kept in a variable for the whole walk, because the walk works on the identifier taken from
    // it.
    const ostrana::data_group root = store.root();
    describe_group(static_cast<hid_t>(root.id()), "/", out);
    return out;
}

// ---- Expected digests ---------------------------------------------------------------------------

// case -> path -> digest, from the committed file: lines of the case, the digest and the path.
std::map<std::string, std::map<std::string, std::string>> expected_digests()
{
    std::map<std::string, std::map<std::string, std::string>> out;
    // A file that cannot be opened gives no lines and so an empty table; check_result then fails
    // for want of the case's name.
    std::ifstream in(std::string(OSTRANA_SOURCE_DIR) + "/python/tests/read_result_digests.txt");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line.front() == '#')
            continue;
        // The path, which may hold blanks, ends the line.
        std::istringstream fields(line);
        std::string name;
        std::string hash;
        // Both fields end at a blank, so neither a case name nor a digest may contain one.
        fields >> name >> hash;
        std::string path;
        // Skips the blanks after the digest and takes the rest of the line: "case hash /A/B C"
        // gives the path "/A/B C".
        std::getline(fields >> std::ws, path);
        out[name][path] = hash;
    }
    return out;
}

// Compares the read with the committed digests, or appends its lines to the file named by
// QVT_WRITE_READ_RESULTS.
void check_result(const std::string& name, ostrana::data_store store)
{
    const descriptions read = describe_store(std::move(store));
    // With the variable set, nothing is compared: the case only writes its lines and passes.
    if (const char* output = std::getenv("QVT_WRITE_READ_RESULTS"))
    {
        // Opened for appending, because this function runs once for each case and all cases share
        // the file.
        std::ofstream out(output, std::ios::app);
        for (const auto& [path, text] : read)
            out << name << ' ' << digest(text) << ' ' << path << '\n';
        return;
    }
    const auto expected = expected_digests();
    // Ends the check here, before at() would throw for a case that has no lines in the file.
    ASSERT_TRUE(expected.contains(name)) << "no digests for " << name;
    const auto& paths = expected.at(name);
    // The failures in this loop do not stop it, so one run shows each object that changed, with
    // its new description.
    for (const auto& [path, text] : read)
    {
        const auto found = paths.find(path);
        if (found == paths.end())
            ADD_FAILURE() << name << ": the read made " << path << ", which it did not make before:\n" << text;
        else if (found->second != digest(text))
            ADD_FAILURE() << name << ": " << path << " differs from what the read made before; it is now:\n" << text;
    }
    // The opposite direction. The loop above goes through what was read and cannot notice an
    // object that has gone.
    for (const auto& [path, hash] : paths)
        EXPECT_TRUE(read.contains(path)) << name << ": the read no longer makes " << path;
}

class read_result_of_sample : public reading_plugins_test,
                              public ::testing::WithParamInterface<ostrana_testing::c3d_sample>
{
};

TEST_P(read_result_of_sample, every_object_is_what_the_read_made_before)
{
    // The same function names the cases for the test runner below and builds the key in the
    // digests file here, so both change together. It expects a parameter with an index, hence the
    // pair made by hand.
    check_result(ostrana_testing::c3d_sample_case_name({GetParam(), 0}),
                 qvtReadAcquisition(ostrana_testing::c3d_sample_path(GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(samples, read_result_of_sample, ::testing::ValuesIn(ostrana_testing::c3d_samples),
                         ostrana_testing::c3d_sample_case_name);

// ---- Imports whose lists are edited before the layout -------------------------------------------

void write_texts(ostrana::data_group group, const std::string& name, const texts& values)
{
    // The attribute is made anew and not overwritten, since the old one may have another length or
    // type.
    if (group.exists_attribute(name))
        group.delete_attribute(name);
    ASSERT_TRUE(group.create_attribute(name, ostrana::data_shape{static_cast<std::int64_t>(values.size())},
                                       ostrana::dt_string)
                    .write_values(values));
}

// Works for groups and for sets, as both give their attributes by name.
template <typename Owner>
texts read_texts(const Owner& owner, const std::string& name)
{
    texts values;
    owner.retrieve_attribute(name).read_values(values);
    return values;
}

// The name is both the test's suffix and the key in the digests file, so it is limited to letters,
// digits and underscores.
struct edited_import
{
    const char* name;
    const char* sample;
    std::function<void(ostrana::data_store)> edit;
};

// The 13 markers of sample10_TYPE-2 ("Format/Data/Points" lists them).
void edit_point_lists(ostrana::data_store store, const std::function<void(texts&, texts&)>& edit)
{
    ostrana::data_set points = store.root().retrieve_set("Format/Data/Points");
    texts labels = read_texts(points, "Labels");
    texts types = read_texts(points, "Types");
    // The edit changes the two lists in place and has to keep their lengths, because they are
    // written back into the attributes they came from.
    edit(labels, types);
    ASSERT_TRUE(points.retrieve_attribute("Labels").write_values(labels));
    ASSERT_TRUE(points.retrieve_attribute("Types").write_values(types));
}

const edited_import edited_imports[] = {
    // Labels that several channels share, within a type and across types.
    {"shared_labels", "sample10_TYPE-2.c3d",
     [](ostrana::data_store store) {
         // Points 0 and 1 share a label but not a type, 2 and 3 share both, and 4, 5 and 6 make a
         // group of three. With the types set for 8, 9 and 10, all five point types occur.
         edit_point_lists(store, [](texts& labels, texts& types) {
             labels[1] = labels[0];
             types[1] = "angle";
             labels[3] = labels[2];
             labels[5] = labels[4];
             labels[6] = labels[4];
             types[8] = "force";
             types[9] = "moment";
             types[10] = "power";
         });
     }},
    // Point descriptions continued in DESCRIPTIONS2 and fewer than the points.
    {"continued_descriptions", "sample10_TYPE-2.c3d",
     [](ostrana::data_store store) {
         ostrana::data_group point = store.root().retrieve_group("Format/Metadata/POINT");
         // Three texts here and three in the second list describe 6 of the 13 points. The blanks
         // at the ends and the empty text pin how such descriptions are carried over.
         write_texts(point, "DESCRIPTIONS", {"first", "second ", " third"});
         write_texts(point, "DESCRIPTIONS2", {"fourth", "", "sixth"});
     }},
    // No point descriptions at all.
    {"no_descriptions", "sample03_gait-pig.c3d",
     [](ostrana::data_store store) {
         // The attribute is removed and not emptied, which is a different case from a list with
         // too few texts.
         store.root().retrieve_group("Format/Metadata/POINT").delete_attribute("DESCRIPTIONS");
     }},
    // Point groups that exist before the layout: one empty, one holding a set of its own.
    {"point_groups_made_before", "sample10_TYPE-2.c3d",
     [](ostrana::data_store store) {
         ostrana::data_group data = store.root().retrieve_group("Format/Data");
         data.create_group("Markers");
         // The old set has 2 frames and an index of 4, which lies within the range of the 13
         // imported points, so the digests pin what the layout does with a set that was there
         // first.
         ostrana::data_set old = data.create_set("Markers/Old", ostrana::data_shape{3, 1, 2}, ostrana::dt_float32);
         ASSERT_TRUE(old.create_attribute("RelativeSetIndex", ostrana::data_shape(), ostrana::dt_uint64)
                         .write(std::uint64_t{4}));
         ASSERT_TRUE(old.create_attribute("MetricType", ostrana::data_shape(), ostrana::dt_string)
                         .write(std::string("marker")));
         // The last point becomes an angle, so the empty "Angles" group made next receives a
         // channel too.
         edit_point_lists(store, [](texts&, texts& types) { types[12] = "angle"; });
         data.create_group("Angles");
     }},
};

// GoogleTest finds this function through the argument's type and prints the case's name where it
// would otherwise print the bytes of the structure.
void PrintTo(const edited_import& edit, std::ostream* out)
{
    *out << edit.name;
}

class read_result_of_edited_import : public reading_plugins_test, public ::testing::WithParamInterface<edited_import>
{
};

TEST_P(read_result_of_edited_import, every_object_is_what_the_layout_made_before)
{
    ostrana::data_store store;
    // Only imports the file: the point lists are still lists here and not yet channels. The edits
    // and the layout need them, so a failed import ends the test.
    ASSERT_TRUE(ostrana_testing::import_c3d_file(store.root(), ostrana_testing::c3d_sample_path(GetParam().sample)));
    // Has to come between the import and the layout, because the layout makes the channels from
    // the lists as it finds them.
    GetParam().edit(store);
    qvt::lay_out_imported_acquisition(store);
    check_result(GetParam().name, store);
}

// Names each test after its edit; without this function they would be numbered, and a failure
// would not say which edit it belongs to.
INSTANTIATE_TEST_SUITE_P(edits, read_result_of_edited_import, ::testing::ValuesIn(edited_imports),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
