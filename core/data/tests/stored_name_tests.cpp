// Names the file format cannot hold: attribute names longer than 65,534 bytes, names holding a NUL
// byte and the empty attribute name are refused before anything is made, so that the object keeps
// every attribute and link it had, in memory and in files (read again and by h5dump). Group and
// set names have no such length limit.
#include "data_test_support.h"

#include <ostrana/data_store.h>

#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace ostrana;
using data_testing::h5dump;
using data_testing::store_test;
using names = std::vector<std::string>;

using StoredNames = store_test;

namespace {

// An HDF5 attribute message stores the length of the name, terminating NUL included, in 16 bits:
// 65534 + 1 = 65535 is the largest value that fits.
constexpr std::size_t longest_attribute_name = 65534;

// A name as the refusals quote it: its first 64 bytes, then "...".
std::string quoted(const std::string& name)
{
    // A name of exactly 64 bytes comes back whole; one of 65 bytes comes back as 64 bytes and the
    // dots.
    return name.size() > 64 ? name.substr(0, 64) + "..." : name;
}

// What each attribute holder of the tests is: the root, a group or a set.
struct holder_case
{
    // Also decides in expected_names whether "api" is expected, and forms part of the test's file
    // name.
    const char* name;
    // Called many times on one store, so it has to find its object again when an earlier call
    // already made it.
    std::function<data_attribute(data_store&, const std::string&)> create;
    std::function<names(data_store&)> list;
    // Gives nullopt when the attribute is missing or does not hold exactly one value, so a
    // comparison with a number then fails instead of reading something undefined.
    std::function<std::optional<std::int32_t>(data_store&, const std::string&)> value;
};

template <typename Object>
std::optional<std::int32_t> int32_of(const Object& object, const std::string& name)
{
    if (!object.exists_attribute(name))
        return std::nullopt;
    std::vector<std::int32_t> values;
    object.retrieve_attribute(name).read_values(values);
    // The size is tested first because values[0] on an empty vector would be undefined.
    return values.size() == 1 ? std::optional(values[0]) : std::nullopt;
}

const holder_case holders[] = {
    {"root",
     [](data_store& store, const std::string& name) {
         return store.root().create_attribute(name, data_shape(), dt_int32);
     },
     [](data_store& store) { return store.root().list_attributes_name(); },
     [](data_store& store, const std::string& name) { return int32_of(store.root(), name); }},
    {"group",
     [](data_store& store, const std::string& name) {
         // Relies on create_group opening "Trial" when it already exists: the second and later
         // attributes go through this same call.
         return store.root().create_group("Trial").create_attribute(name, data_shape(), dt_int32);
     },
     [](data_store& store) { return store.root().retrieve_group("Trial").list_attributes_name(); },
     [](data_store& store, const std::string& name) { return int32_of(store.root().retrieve_group("Trial"), name); }},
    {"set",
     [](data_store& store, const std::string& name) {
         data_group trial = store.root().create_group("Trial");
         // The first call makes the set; later ones retrieve it, so that the attributes gather on
         // one set.
         data_set forces = trial.exists_set("Forces") ? trial.retrieve_set("Forces")
                                                      : trial.create_set("Forces", data_shape{4}, dt_float64);
         return forces.create_attribute(name, data_shape(), dt_int32);
     },
     [](data_store& store) { return store.root().retrieve_set("Trial/Forces").list_attributes_name(); },
     [](data_store& store, const std::string& name) { return int32_of(store.root().retrieve_set("Trial/Forces"), name); }},
};

// Names the object holds before the refusals: the root also carries the store's mark.
names expected_names(const holder_case& holder, std::size_t results)
{
    names expected;
    // Compared as std::string because holder.name is a char pointer, and == on two pointers would
    // compare addresses.
    if (std::string(holder.name) == "root")
        expected.push_back("api");
    for (std::size_t i = 0; i < results; ++i)
        expected.push_back("result" + std::to_string(i));
    return expected;
}

// Every attribute name that h5dump lists, in its order.
names dumped_attribute_names(const std::string& dump)
{
    names found;
    const std::string mark = "ATTRIBUTE \"";
    for (std::size_t at = dump.find(mark); at != std::string::npos; at = dump.find(mark, at + 1))
    {
        // The mark ends with the opening quote, so the name starts right after it. For a mark
        // found at 0, start is 11; in ATTRIBUTE "api" the closing quote is at 14, and substr(11,
        // 3) gives api. A name that itself held a quote would be cut there; the names used here
        // have none.
        const std::size_t start = at + mark.size();
        found.push_back(dump.substr(start, dump.find('"', start) - start));
    }
    return found;
}

struct refused_name
{
    // Label for the trace of a failing case; the name that is tried is text.
    const char* name;
    std::string text;
    std::string message; // after "Unable to create the attribute '<quoted>': "
};

// The first three lengths surround or pass the 16-bit limit: 65535 and its NUL make 65536, which
// would wrap to 0 in 16 bits. The NUL case passes its length, 7, because a string built from the
// bare literal would end at "res". Byte positions in the messages count from 0.
const refused_name refused_attribute_names[] = {
    {"one byte too long", std::string(65535, 'r'),
     "its name has 65535 bytes, more than the 65534 that an attribute name can hold"},
    {"two bytes too long", std::string(65536, 'r'),
     "its name has 65536 bytes, more than the 65534 that an attribute name can hold"},
    {"a mebibyte", std::string(1 << 20, 'r'),
     "its name has 1048576 bytes, more than the 65534 that an attribute name can hold"},
    {"NUL byte", std::string("res\0ult", 7), "a stored name cannot hold a NUL byte (byte 3 of the name)"},
    {"empty", "", "an attribute name cannot be empty"},
};

std::string quoted_for_message(const std::string& name)
{
    std::string shown;
    // The cut comes before the escaping, so the 64 bytes are counted in the raw name. The 7 bytes
    // of the NUL case become the 8 characters res\0ult.
    for (const char c : quoted(name))
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return shown;
}

} // namespace

TEST_F(StoredNames, AttributeNamesTheFormatCannotHoldAreRefusedAndTheObjectKeepsItsAttributes)
{
    for (const bool in_file : {false, true})
    {
        // Counts on both sides of 8, HDF5's default limit for attributes kept in compact form. The
        // root holds one more because of "api": 4, 9 and 21.
        for (const std::size_t results : {std::size_t {3}, std::size_t {8}, std::size_t {20}})
        {
            for (const auto& holder : holders)
            {
                SCOPED_TRACE(std::string(in_file ? "file" : "memory") + ", " + holder.name + " with " +
                             std::to_string(results) + " results");
                // The three counts reuse one path per holder, so each round needs the create mode
                // to start from an empty file and the stores of the round before to be gone.
                const std::string file = path(std::string("names-") + holder.name + ".h5");
                data_store store = in_file ? data_store(file, data_store::openmode::create) : data_store();
                for (std::size_t i = 0; i < results; ++i)
                    ASSERT_TRUE(holder.create(store, "result" + std::to_string(i)).write(std::int32_t(i)));
                const names before = holder.list(store);
                // Listed in the order of the object's attribute index.
                ASSERT_THAT(before, testing::UnorderedElementsAreArray(expected_names(holder, results)));

                for (const auto& refused : refused_attribute_names)
                {
                    SCOPED_TRACE(refused.name);
                    // Taken just before the attempt, so that errors_since returns the messages of
                    // this refusal alone; comparing the whole list also catches a second message.
                    const std::size_t logged = errors().size();
                    EXPECT_FALSE(holder.create(store, refused.text));
                    EXPECT_EQ(errors_since(logged),
                              names {"Unable to create the attribute '" + quoted_for_message(refused.text) +
                                     "': " + refused.message});
                    // Compared in order, unlike the first check: a refusal must not even reorder
                    // the index.
                    EXPECT_EQ(holder.list(store), before);
                }
                for (std::size_t i = 0; i < results; ++i)
                    EXPECT_EQ(holder.value(store, "result" + std::to_string(i)), std::int32_t(i));

                // The longest name the format holds is kept like any other.
                const std::string longest(longest_attribute_name, 'r');
                // -7 lies outside the values 0 to results - 1, so a mix-up with another attribute
                // would show.
                ASSERT_TRUE(holder.create(store, longest).write(std::int32_t {-7}));
                names with_longest = before;
                with_longest.push_back(longest);
                EXPECT_THAT(holder.list(store), testing::UnorderedElementsAreArray(with_longest));
                EXPECT_EQ(holder.value(store, longest), -7);
                if (!in_file)
                    continue;

                // Dropping the writing store first makes the checks below read what reached the
                // file, not what an open store still holds.
                store = data_store();
                data_store again(file, data_store::openmode::read_only);
                EXPECT_THAT(holder.list(again), testing::UnorderedElementsAreArray(with_longest));
                for (std::size_t i = 0; i < results; ++i)
                    EXPECT_EQ(holder.value(again, "result" + std::to_string(i)), std::int32_t(i));
                EXPECT_EQ(holder.value(again, longest), -7);

                // An independent reader finds every attribute.
                const std::string dump = h5dump("-A", file);
                EXPECT_EQ(dump.find("error"), std::string::npos) << dump.substr(0, 2000);
                const names dumped = dumped_attribute_names(dump);
                // Exactly one: a count of 0 means a lost attribute, 2 a duplicated one. The dump
                // covers the whole file, which works because no other object carries these names.
                for (const auto& name : with_longest)
                    EXPECT_EQ(std::count(dumped.begin(), dumped.end(), name), 1) << quoted(name);
            }
        }
    }
}

TEST_F(StoredNames, ANulByteInAGroupSetOrLinkNameIsRefusedAndNothingIsMade)
{
    // 5 + 1 + 3 = 9 bytes; without the length the string would be just "Trial".
    const std::string with_nul("Trial\0Two", 9);
    const std::string message = "a stored name cannot hold a NUL byte (byte 5 of the name)";
    for (const bool in_file : {false, true})
    {
        SCOPED_TRACE(in_file ? "file" : "memory");
        data_store store = in_file ? data_store(path("nul.h5"), data_store::openmode::create) : data_store();
        data_group root = store.root();
        data_group trial = root.create_group("Trial");
        data_set forces = trial.create_set("Forces", data_shape {4}, dt_float64);
        const names before = root.list_object_children_name();
        const std::size_t logged = errors().size();

        // Cut at the NUL, each of these would reach or make "Trial" instead.
        EXPECT_FALSE(root.create_group(with_nul));
        // The position is counted in the whole path: 7 bytes of "Parent/" plus 5 give byte 12.
        // "Parent" itself is a valid name, so the path has to be checked before its first part is
        // made.
        EXPECT_FALSE(root.create_group("Parent/" + with_nul));
        EXPECT_FALSE(root.create_set(with_nul, data_shape {4}, dt_float64));
        EXPECT_FALSE(root.create_set(with_nul, forces.select(data_shape {4}, false)));
        EXPECT_FALSE(root.create_hard_link(with_nul, forces));

        const std::string shown = "Trial\\0Two";
        // One message for each refused call, in the order of the calls above; reordering those
        // means reordering this list.
        EXPECT_EQ(errors_since(logged),
                  (names {"Unable to create the data group '" + shown + "': " + message,
                          "Unable to create the data group 'Parent/" + shown +
                              "': a stored name cannot hold a NUL byte (byte 12 of the name)",
                          "Unable to create the dataset '" + shown + "': " + message,
                          "Impossible to create the dataset '" + shown + "' to store a set reference: " + message,
                          "Unable to create the link '" + shown + "': " + message}));
        EXPECT_EQ(root.list_object_children_name(), before);
        // "Trial" is checked too, since a name cut at the NUL would have led into it.
        EXPECT_EQ(trial.list_object_children_name(), names {"Forces"});
        EXPECT_FALSE(root.exists_group("Parent"));
    }
}

TEST_F(StoredNames, GroupAndSetNamesHaveNoSuchLengthLimit)
{
    const std::string file = path("long-links.h5");
    // One byte more than an attribute name may have, the shortest length refused there.
    const std::string group_name(65535, 'g');
    const std::string set_name(1 << 20, 's');
    {
        // The inner scope closes the writing store, so the names below are read back from the
        // file.
        data_store store(file, data_store::openmode::create);
        data_group group = store.root().create_group(group_name);
        ASSERT_TRUE(group);
        ASSERT_TRUE(group.create_set(set_name, data_shape {2}, dt_float64));
        ASSERT_TRUE(store.root().create_hard_link("Alias", group));
    }
    data_store store(file, data_store::openmode::read_only);
    EXPECT_EQ(store.root().list_object_children_name(), (names {"Alias", group_name}));
    EXPECT_EQ(store.root().retrieve_group(group_name).list_set_children_name(), names {set_name});
    // Reaches the set through the second link to the group, so the long name is also resolved as
    // part of a path.
    EXPECT_TRUE(store.root().exists_set("Alias/" + set_name));
    EXPECT_TRUE(errors().empty());
}
