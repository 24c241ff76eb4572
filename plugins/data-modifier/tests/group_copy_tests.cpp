// group-copy through the host: attributes and sets copied as float32, the name filter, recursion,
// the refusal of a destination inside the source (by path or through a hard link), groups that
// hard links join, and sets that cannot be copied. The walks of linked groups run with the host's
// engine, which names stored objects by keys, and with one that offers no keys, as an earlier host.
#include "data_modifier_test_support.h"

#include <ostrana/engine_call.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/callable_through.h>
#include <ostrana_testing/h5py_reader.h>
#include <ostrana_testing/links_leading_nowhere.h>
#include <ostrana_testing/temp_dir.h>

#include <hdf5.h>

#include <functional>
#include <ostream>

namespace {

using namespace data_modifier_testing;

constexpr const char* group_copy = "data-modifier.group-copy";

// Calls of same_object made through the engines below.
std::size_t comparisons = 0;

bool counted_same_object(void* a, void* b)
{
    ++comparisons;
    const auto* host = static_cast<const ostrana::data_group_api_v3*>(
        ostrana::engine_call(ostrana::engine_api_id::data_group_v3));
    return host->same_object(a, b);
}

// A copy of the host's table whose same_object counts its calls.
template <typename Table>
Table counting_table(ostrana::engine_api_id id)
{
    Table table = *static_cast<const Table*>(ostrana::engine_call(id));
    table.same_object = counted_same_object;
    return table;
}

// The host's engine, same_object counted.
void* engine_with_keys(ostrana::engine_api_id id)
{
    static ostrana::data_group_api_v3 v3 = counting_table<ostrana::data_group_api_v3>(ostrana::engine_api_id::data_group_v3);
    static ostrana::data_group_api_v4 v4 = counting_table<ostrana::data_group_api_v4>(ostrana::engine_api_id::data_group_v4);
    if (id == ostrana::engine_api_id::data_group_v3)
        return &v3;
    if (id == ostrana::engine_api_id::data_group_v4)
        return &v4;
    return ostrana::engine_call(id);
}

// An engine whose newest group table is the third, as an earlier host's: no keys.
void* engine_without_keys(ostrana::engine_api_id id)
{
    return id == ostrana::engine_api_id::data_group_v4 ? nullptr : engine_with_keys(id);
}

class GroupCopy : public DataModifierPlugin
{
protected:
    pembrix::status copy(const std::string& source, const std::string& destination, json arguments = json::object())
    {
        arguments["SourceGroup"] = source;
        arguments["DestinationGroup"] = destination;
        if (engine != nullptr)
            return copy_through(engine, arguments);
        arguments["callable_unit"] = group_copy;
        return evaluate(arguments);
    }

    // The copy run as the callable builder runs it, with another engine.
    pembrix::status copy_through(ostrana_engine_call_function through, const json& configuration)
    {
        return ostrana_testing::evaluate_through(group_copy, through, configuration, root, core_log.stream());
    }

    // The engine the copies run with; null for the host's own, through the callable builder.
    ostrana_engine_call_function engine = nullptr;

    // A float32 set of 2 x 3 values 0, 1, ... plus offset, with a "Unit" attribute.
    ostrana::data_set make_values(ostrana::data_group group, const std::string& name, float offset)
    {
        ostrana::data_set set = group.create_set(name, ostrana::data_shape{2, 3}, ostrana::dt_float32);
        std::vector<float> values(6);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = offset + static_cast<float>(i);
        EXPECT_TRUE(set.select(ostrana::data_shape{2, 3}, false).write(values.data()));
        write_texts(set, "Unit", {"mm"});
        return set;
    }

    static std::vector<float> values_from(float offset)
    {
        std::vector<float> values(6);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = offset + static_cast<float>(i);
        return values;
    }

    // Trial: attribute SampleRate; sets a, b; child groups Child (set c) and Other (set d).
    void make_trial()
    {
        ostrana::data_group trial = root.create_group("Trial");
        write_scalar<float>(trial, "SampleRate", 100.0f);
        make_values(trial, "a", 0.0f);
        make_values(trial, "b", 10.0f);
        make_values(trial.create_group("Child"), "c", 20.0f);
        make_values(trial.create_group("Other"), "d", 30.0f);
    }

    strings sets_of(const std::string& group) const { return root.retrieve_group(group).list_set_children_name(); }

    // Runs the copy first in a child process with a time and a memory limit, so that a copy that
    // never ends fails the test rather than stalling it or eating the machine's memory; the child
    // answers the status value, which must be the expected one. Then runs it here.
    pembrix::status bounded_copy(const std::string& source, const std::string& destination, json arguments,
                                 int expected_value)
    {
        const ostrana_testing::child_outcome outcome =
            ostrana_testing::run_in_child(60, std::size_t{1} << 30, [&] { return copy(source, destination, arguments).value(); });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == expected_value)
            << source << " -> " << destination << ": " << outcome.describe();
        if (!outcome.exited)
            return pembrix::status(-1, std::generic_category(), {"the copy did not end in the child"});
        return copy(source, destination, std::move(arguments));
    }

    bool same(const std::string& a, const std::string& b) const { return root.retrieve_group(a) == root.retrieve_group(b); }
};

// The walks of linked groups with each engine: by keys, and by comparisons without them.
struct engine_case
{
    const char* name;
    ostrana_engine_call_function engine;
};

void PrintTo(const engine_case& c, std::ostream* out)
{
    *out << c.name;
}

class GroupCopyThroughEngines : public GroupCopy, public ::testing::WithParamInterface<engine_case>
{
protected:
    void SetUp() override
    {
        GroupCopy::SetUp();
        engine = GetParam().engine;
        comparisons = 0;
    }

    bool with_keys() const { return GetParam().engine == engine_with_keys; }
};

INSTANTIATE_TEST_SUITE_P(Engines, GroupCopyThroughEngines,
                         ::testing::Values(engine_case{"Keys", engine_with_keys},
                                           engine_case{"Comparisons", engine_without_keys}),
                         [](const ::testing::TestParamInfo<engine_case>& info) { return std::string(info.param.name); });

TEST_F(GroupCopy, CopiesAttributesAndSetsAsFloat32)
{
    ostrana::data_group trial = root.create_group("Trial");
    write_scalar<float>(trial, "SampleRate", 100.0f);
    ostrana::data_set counts = trial.create_set("Counts", ostrana::data_shape{2, 3}, ostrana::dt_int32);
    const std::vector<std::int32_t> stored = {1, -2, 3, 40000, 5, -6};
    ASSERT_TRUE(counts.select(ostrana::data_shape{2, 3}, false).write(stored.data()));
    write_scalar<std::int64_t>(counts, "Offset", 7);

    const pembrix::status status = copy("Trial", "Copy");
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_TRUE(status.contextual_messages().empty());
    const ostrana::data_group copied = root.retrieve_group("Copy");
    EXPECT_EQ(read_scalar<float>(copied, "SampleRate"), 100.0f);
    const ostrana::data_set set = copied.retrieve_set("Counts");
    EXPECT_EQ(set.type(), ostrana::dt_float32);
    EXPECT_EQ(extents(set), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(read_all(set), (std::vector<float>{1.0f, -2.0f, 3.0f, 40000.0f, 5.0f, -6.0f}));
    EXPECT_EQ(read_scalar<std::int64_t>(set, "Offset"), 7);
    EXPECT_TRUE(copied.list_group_children_name().empty()) << "child groups are copied only with ScanRecursive";
}

TEST_F(GroupCopy, TheNameFilterAppliesToSetsAndChildGroups)
{
    make_trial();
    const struct
    {
        const char* destination;
        json arguments;
        strings top_sets;
        strings groups;
    } cases[] = {
        {"All", {{"ScanRecursive", true}}, {"a", "b"}, {"Child", "Other"}},
        {"OnlySets", {{"ScanRecursive", true}, {"NameFilter", strings{"a"}}}, {"a"}, {}},
        {"SetsAndChild", {{"ScanRecursive", true}, {"NameFilter", strings{"a", "Child", "c"}}}, {"a"}, {"Child"}},
        {"Flat", {{"NameFilter", strings{"b", "Child"}}}, {"b"}, {}},
    };
    for (const auto& c : cases)
    {
        const pembrix::status status = copy("Trial", c.destination, c.arguments);
        ASSERT_TRUE(status) << c.destination << ": " << status.message("\n - ");
        EXPECT_EQ(sets_of(c.destination), c.top_sets) << c.destination;
        EXPECT_EQ(root.retrieve_group(c.destination).list_group_children_name(), c.groups) << c.destination;
    }
    EXPECT_EQ(read_all(root.retrieve_set("All/Other/d")), values_from(30.0f));
    EXPECT_EQ(sets_of("SetsAndChild/Child"), strings{"c"});
    EXPECT_EQ(read_all(root.retrieve_set("SetsAndChild/Child/c")), values_from(20.0f));
    EXPECT_EQ(read_scalar<std::string>(root.retrieve_set("SetsAndChild/Child/c"), "Unit"), "mm");
}

TEST_F(GroupCopy, CopiesIntoAnExistingChildGroup)
{
    make_trial();
    make_values(root.create_group("Copy/Child"), "kept", 50.0f);
    ASSERT_TRUE(copy("Trial", "Copy", {{"ScanRecursive", true}}));
    EXPECT_EQ(sets_of("Copy/Child"), (strings{"c", "kept"}));
    EXPECT_EQ(read_all(root.retrieve_set("Copy/Child/kept")), values_from(50.0f));
}

TEST_F(GroupCopy, RefusesARecursiveCopyIntoTheSourceOrBelowIt)
{
    make_trial();
    root.create_group("Trial/Child/Deep");
    const std::pair<const char*, const char*> refused[] = {
        {"Trial", "Trial"},          {"Trial", "Trial/Copy"}, {"Trial", "Trial/Child"},
        {"Trial", "Trial/Child/New"}, {"Trial/", "./Trial//Copy/"}, {".", "Elsewhere"},
        {"Trial/Child", "Trial/Child/Deep/Copy"},
    };
    for (const auto& [source, destination] : refused)
    {
        const pembrix::status status = copy(source, destination, {{"ScanRecursive", true}});
        EXPECT_EQ(status.value(), 32) << source << " -> " << destination;
        EXPECT_EQ(messages(status), strings{std::string("Destination group '") + destination +
                                            "' lies inside source group '" + source + "'"});
    }
    EXPECT_EQ(root.list_group_children_name(), strings{"Trial"}) << "nothing is created";
    EXPECT_EQ(root.retrieve_group("Trial").list_group_children_name(), (strings{"Child", "Other"}));
    EXPECT_EQ(root.retrieve_group("Trial/Child").list_group_children_name(), strings{"Deep"});
    EXPECT_TRUE(root.retrieve_group("Trial/Child/Deep").list_group_children_name().empty());
}

TEST_P(GroupCopyThroughEngines, RefusesADestinationThatAHardLinkPutsInsideTheSource)
{
    make_trial();
    // /Alias is a second name of /Trial, /Other/Up one of the root itself.
    ASSERT_TRUE(root.create_hard_link("Alias", root.retrieve_group("Trial")));
    ASSERT_TRUE(root.create_hard_link("Other/Up", root));
    const std::pair<const char*, const char*> refused[] = {
        {"Trial", "Alias"},          {"Trial", "Alias/Copy"}, {"Alias", "Trial/Copy"},
        {"Trial", "Alias/Child/New"}, {"Trial/Child", "Alias/Child/Deep"},
        {"Other", "Elsewhere"},      {"Other", "Trial/Copy"},
    };
    for (const auto& [source, destination] : refused)
    {
        const pembrix::status status = bounded_copy(source, destination, {{"ScanRecursive", true}}, 32);
        EXPECT_EQ(status.value(), 32) << source << " -> " << destination;
        EXPECT_EQ(messages(status), strings{std::string("Destination group '") + destination +
                                            "' lies inside source group '" + source + "'"});
    }
    EXPECT_EQ(root.list_group_children_name(), (strings{"Alias", "Other", "Trial"})) << "nothing is created";
    EXPECT_EQ(root.retrieve_group("Trial").list_group_children_name(), (strings{"Child", "Other"}));
    EXPECT_TRUE(root.retrieve_group("Trial/Child").list_group_children_name().empty());
    EXPECT_EQ(sets_of("Trial"), (strings{"a", "b"}));
}

TEST_P(GroupCopyThroughEngines, CopiesEachLinkedGroupOnceAndLinksItsOtherNamesToTheCopy)
{
    make_trial();
    ostrana::data_group trial = root.retrieve_group("Trial");
    // Trial/Self leads back to Trial, Trial/Child/Up to Trial too, and Trial/Other/Twin is a
    // second name of Trial/Child: without care each would be walked again without end.
    ASSERT_TRUE(trial.create_hard_link("Self", trial));
    ASSERT_TRUE(trial.create_hard_link("Child/Up", trial));
    ASSERT_TRUE(trial.create_hard_link("Other/Twin", trial.retrieve_group("Child")));

    const pembrix::status status = bounded_copy("Trial", "Copy", {{"ScanRecursive", true}}, 0);
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(root.retrieve_group("Copy").list_group_children_name(), (strings{"Child", "Other", "Self"}));
    EXPECT_EQ(sets_of("Copy"), (strings{"a", "b"}));
    EXPECT_EQ(sets_of("Copy/Child"), strings{"c"});
    EXPECT_EQ(sets_of("Copy/Other"), strings{"d"});
    EXPECT_EQ(read_all(root.retrieve_set("Copy/Child/c")), values_from(20.0f));
    EXPECT_EQ(read_scalar<float>(root.retrieve_group("Copy"), "SampleRate"), 100.0f);
    // The copy has the source's shape: its links lead to the copies, never back into the source.
    EXPECT_TRUE(same("Copy/Self", "Copy"));
    EXPECT_TRUE(same("Copy/Child/Up", "Copy"));
    EXPECT_TRUE(same("Copy/Other/Twin", "Copy/Child"));
    EXPECT_FALSE(same("Copy/Self", "Trial"));
    EXPECT_EQ(sets_of("Trial"), (strings{"a", "b"})) << "the source is left as it was";
    EXPECT_EQ(trial.list_group_children_name(), (strings{"Child", "Other", "Self"}));

    // Again into the same destination: the links are there already, the sets' names are taken.
    const pembrix::status again = bounded_copy("Trial", "Copy", {{"ScanRecursive", true}}, 32);
    EXPECT_EQ(messages(again), (strings{"The set 'Trial/a' was not copied: the name 'Copy/a' is taken in the destination",
                                        "The set 'Trial/b' was not copied: the name 'Copy/b' is taken in the destination",
                                        "The set 'Trial/Child/c' was not copied: the name 'Copy/Child/c' is taken in "
                                        "the destination",
                                        "The set 'Trial/Other/d' was not copied: the name 'Copy/Other/d' is taken in "
                                        "the destination"}));
    EXPECT_TRUE(same("Copy/Self", "Copy"));

    // A link whose name holds another group in the destination is reported, the rest copied.
    make_values(root.create_group("Taken/Self"), "kept", 50.0f);
    const pembrix::status taken = bounded_copy("Trial", "Taken", {{"ScanRecursive", true}}, 32);
    EXPECT_EQ(messages(taken),
              strings{"The link 'Trial/Self' was not copied: the name 'Taken/Self' is taken in the destination"});
    EXPECT_EQ(sets_of("Taken/Self"), strings{"kept"});
    EXPECT_TRUE(same("Taken/Child/Up", "Taken"));
}

TEST_P(GroupCopyThroughEngines, ManyNamesOfOneGroupAreWalkedOnce)
{
    // Each level holds two names of the next one: 2^40 paths lead to the deepest level.
    ostrana::data_group level = root.create_group("Deep");
    make_values(level, "v", 0.0f);
    for (int i = 0; i < 40; ++i)
    {
        ostrana::data_group next = level.create_group("L");
        ASSERT_TRUE(level.create_hard_link("R", next));
        level = next;
    }
    make_values(level, "w", 1.0f);
    const pembrix::status status = bounded_copy("Deep", "Copy", {{"ScanRecursive", true}}, 0);
    ASSERT_TRUE(status) << status.message("\n - ");
    std::string path = "Copy";
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_TRUE(same(path + "/L", path + "/R")) << path;
        path += "/L";
    }
    EXPECT_EQ(read_all(root.retrieve_set(path + "/w")), values_from(1.0f));
}

TEST_P(GroupCopyThroughEngines, AGroupMetAgainIsFoundByItsKeyWithoutComparingPairsOfGroups)
{
    // 300 sibling groups, the last name leading to the first of them again.
    ostrana::data_group trial = root.create_group("Trial");
    for (int i = 0; i < 300; ++i)
        make_values(trial.create_group("G" + std::to_string(1000 + i)), "v", static_cast<float>(i));
    ASSERT_TRUE(trial.create_hard_link("Z", trial.retrieve_group("G1000")));

    const pembrix::status status = copy("Trial", "Copy", {{"ScanRecursive", true}});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(root.retrieve_group("Copy").list_group_children_name().size(), 301u);
    EXPECT_TRUE(same("Copy/Z", "Copy/G1000"));
    EXPECT_EQ(read_all(root.retrieve_set("Copy/G1299/v")), values_from(299.0f));
    if (with_keys())
        EXPECT_EQ(comparisons, 0u) << "each group is found by its key";
    else
        EXPECT_GE(comparisons, 300u * 301u / 2) << "without keys each group is compared with those before it";
}

TEST_F(GroupCopy, ANeighbourWhoseNameStartsLikeTheSourceIsNotInsideIt)
{
    make_trial();
    ASSERT_TRUE(copy("Trial", "TrialCopy", {{"ScanRecursive", true}}));
    EXPECT_EQ(root.retrieve_group("TrialCopy").list_group_children_name(), (strings{"Child", "Other"}));
    // Without recursion a destination below the source receives only the source's own sets.
    ASSERT_TRUE(copy("Trial", "Trial/Flat"));
    EXPECT_EQ(sets_of("Trial/Flat"), (strings{"a", "b"}));
    // A source below the destination is copied as any other.
    ASSERT_TRUE(copy("Trial/Child", "Trial", {{"ScanRecursive", true}}));
    EXPECT_EQ(sets_of("Trial"), (strings{"a", "b", "c"}));
}

TEST_F(GroupCopy, ASetThatCannotBeReadLeavesNoCopyAndFailsTheRun)
{
    ostrana::data_group trial = root.create_group("Trial");
    make_values(trial, "a", 0.0f);
    write_texts(trial.create_set("Names", ostrana::data_shape{2}, ostrana::dt_string), "Unit", {"none"});
    make_values(trial, "z", 5.0f);

    const pembrix::status status = copy("Trial", "Copy");
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status),
              strings{"The set 'Trial/Names' could not be read as float32 values; it was not copied"});
    EXPECT_EQ(sets_of("Copy"), (strings{"a", "z"})) << "the other sets are still copied";
    EXPECT_EQ(read_all(root.retrieve_set("Copy/z")), values_from(5.0f));
}

TEST_F(GroupCopy, ASetOfReferencesToBlocksOfDifferentExtentsIsRefused)
{
    ostrana::data_group trial = root.create_group("Trial");
    const ostrana::data_set source = make_values(trial, "a", 0.0f);
    const std::uint64_t wide[] = {0, 0, 1, 3};
    const std::uint64_t narrow[] = {1, 0, 1, 2};
    trial.create_set("Mixed", std::vector<ostrana::data_selection>{source.select(wide, 4, true),
                                                                   source.select(narrow, 4, true)});
    ASSERT_EQ(extents(trial.retrieve_set("Mixed")), (std::vector<std::int64_t>{2, 1, -1}));

    const pembrix::status status = copy("Trial", "Copy");
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status), strings{"The extents (2, 1, -1) of the set 'Trial/Mixed' hold a negative value"});
    EXPECT_EQ(sets_of("Copy"), strings{"a"});
}

TEST_F(GroupCopy, ASetOfReferencesIsCopiedAsTheValuesItDesignates)
{
    ostrana::data_group trial = root.create_group("Trial");
    const ostrana::data_set source = make_values(trial, "a", 0.0f);
    const std::uint64_t row[] = {1, 0, 1, 3};
    trial.create_set("Row", source.select(row, 4, true));

    ASSERT_TRUE(copy("Trial", "Copy", {{"NameFilter", strings{"Row"}}}));
    const ostrana::data_set copied = root.retrieve_set("Copy/Row");
    EXPECT_EQ(copied.type(), ostrana::dt_float32);
    EXPECT_EQ(extents(copied), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(read_all(copied), (std::vector<float>{3.0f, 4.0f, 5.0f}));
}

TEST_F(GroupCopy, ANameTakenInTheDestinationFailsTheRunAndKeepsWhatIsThere)
{
    make_trial();
    make_values(root.create_group("Copy"), "a", 90.0f);
    root.create_group("Copy/b");
    const pembrix::status status = copy("Trial", "Copy");
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status), (strings{"The set 'Trial/a' was not copied: the name 'Copy/a' is taken in the "
                                         "destination",
                                         "The set 'Trial/b' was not copied: the name 'Copy/b' is taken in the "
                                         "destination"}));
    EXPECT_EQ(read_all(root.retrieve_set("Copy/a")), values_from(90.0f));
    EXPECT_EQ(read_scalar<float>(root.retrieve_group("Copy"), "SampleRate"), 100.0f) << "attributes are replaced";
}

TEST_F(GroupCopy, AChildGroupThatCannotBeCreatedFailsTheRun)
{
    make_trial();
    make_values(root.create_group("Copy"), "Child", 90.0f);
    const pembrix::status status = copy("Trial", "Copy", {{"ScanRecursive", true}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(messages(status), strings{"Error to create the group 'Copy/Child'"});
    EXPECT_EQ(read_all(root.retrieve_set("Copy/Other/d")), values_from(30.0f)) << "the other children are copied";
}

TEST_F(GroupCopy, ReportsAMissingSourceOrAnImpossibleDestination)
{
    make_trial();
    make_values(root, "Taken", 0.0f);
    const struct
    {
        const char* source;
        const char* destination;
        const char* message;
    } cases[] = {
        {"Missing", "Copy", "Invalid source group"},
        {"", "Copy", "Invalid source group"},
        {"Trial/a", "Copy", "Invalid source group"},
        {"Trial", "Taken", "Error to create the group 'Taken'"},
        {"Trial", "", "No 'DestinationGroup' argument found"},
    };
    for (const auto& c : cases)
    {
        const pembrix::status status = copy(c.source, c.destination);
        EXPECT_EQ(status.value(), 32) << c.source << " -> " << c.destination;
        EXPECT_EQ(messages(status), strings{c.message});
    }
    EXPECT_FALSE(root.exists_group("Copy"));
}

// Soft and external links may lead nowhere (a target removed, a file missing): such a link holds
// nothing to copy and is left out with a warning, and every member that exists is copied, below
// it and beside it. The copies are made in a file that h5py then reads.
TEST_F(GroupCopy, LinksThatLeadNowhereAreLeftOutWithAWarningAndEveryMemberIsCopied)
{
    const ostrana_testing::temp_dir dir;
    const std::string missing_file = (dir.path() / "missing.h5").string();
    const struct
    {
        const char* name;
        std::function<bool(ostrana::data_group& a, ostrana::data_group& sub)> add_link;
        const char* link; // the link that leads nowhere, as the warning names it
        // What the copy holds besides v (and with recursion sub), as h5py lists it below.
        const char* also = "";
    } cases[] = {
        {"a soft link to a missing object",
         [](ostrana::data_group& a, ostrana::data_group&) {
             return H5Lcreate_soft("/nowhere", a.id(), "dangling", H5P_DEFAULT, H5P_DEFAULT) >= 0;
         },
         "A/dangling"},
        {"a soft link to a missing member deeper down",
         [](ostrana::data_group&, ostrana::data_group& sub) {
             return H5Lcreate_soft("/A/sub/removed", sub.id(), "gone", H5P_DEFAULT, H5P_DEFAULT) >= 0;
         },
         "A/sub/gone"},
        {"an external link to a missing file",
         [&](ostrana::data_group& a, ostrana::data_group&) {
             return H5Lcreate_external(missing_file.c_str(), "/x", a.id(), "outside", H5P_DEFAULT, H5P_DEFAULT) >= 0;
         },
         "A/outside"},
        {"a soft link that leads to itself",
         [](ostrana::data_group& a, ostrana::data_group&) {
             return H5Lcreate_soft("/A/loop", a.id(), "loop", H5P_DEFAULT, H5P_DEFAULT) >= 0;
         },
         "A/loop"},
        {"soft links that lead to a set and to a group beside one that leads nowhere",
         [](ostrana::data_group& a, ostrana::data_group&) {
             return H5Lcreate_soft("/nowhere", a.id(), "dangling", H5P_DEFAULT, H5P_DEFAULT) >= 0 &&
                    H5Lcreate_soft("/A/v", a.id(), "alias", H5P_DEFAULT, H5P_DEFAULT) >= 0 &&
                    H5Lcreate_soft("/A/sub", a.id(), "shortcut", H5P_DEFAULT, H5P_DEFAULT) >= 0;
         },
         "A/dangling", "alias=0.0,1.0,2.0,3.0,4.0,5.0"},
    };
    // Every link below Copy: groups with a "/", sets with their values, other links by kind.
    const std::string listing = R"(out = []
def walk(group, prefix):
    for name in sorted(group.keys()):
        link = group.get(name, getlink=True)
        if not isinstance(link, h5py.HardLink):
            out.append(prefix + name + "->" + type(link).__name__)
        elif isinstance(group[name], h5py.Group):
            out.append(prefix + name + "/")
            walk(group[name], prefix + name + "/")
        else:
            out.append(prefix + name + "=" + ",".join(str(v) for v in group[name][()].flat))
walk(f["Copy"], "")
print(" ".join(out)))";
    const std::string v = "v=0.0,1.0,2.0,3.0,4.0,5.0";
    const std::string sub = "sub/ sub/w=10.0,11.0,12.0,13.0,14.0,15.0";
    // A soft link to a group is that group: the copy's two names of one copied group.
    const std::string shortcut = "shortcut/ shortcut/w=10.0,11.0,12.0,13.0,14.0,15.0";
    for (const auto& c : cases)
        for (const bool recursive : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (recursive ? ", recursive" : ", flat"));
            const std::string file = (dir.path() / "links.h5").string();
            const std::size_t warnings_before = logged("warning").size();
            {
                ostrana::data_store stored(file, ostrana::data_store::openmode::create);
                ostrana::data_group top = stored.root();
                ostrana::data_group a = top.create_group("A");
                make_values(a, "v", 0.0f);
                ostrana::data_group sub_group = a.create_group("sub");
                make_values(sub_group, "w", 10.0f);
                ASSERT_TRUE(c.add_link(a, sub_group));
                const pembrix::status status = ostrana::callable_builder().evaluate(
                    top, {{"callable_unit", group_copy},
                                    {"SourceGroup", "A"},
                                    {"DestinationGroup", "Copy"},
                                    {"ScanRecursive", recursive}});
                ASSERT_TRUE(status) << status.message("\n - ");
                EXPECT_TRUE(status.contextual_messages().empty());
            }
            const std::string also = c.also;
            const bool shortcut_made = !also.empty() && recursive;
            const std::string expected = (also.empty() ? "" : also + " ") + (shortcut_made ? shortcut + " " : "") +
                                         (recursive ? sub + " " : "") + v;
            EXPECT_EQ(ostrana_testing::h5py_print(OSTRANA_PYTHON, file, listing), expected);
            // The link is named once, where the group holding it is copied.
            strings warnings = logged("warning");
            warnings.erase(warnings.begin(), warnings.begin() + static_cast<std::ptrdiff_t>(warnings_before));
            const bool copied_group = recursive || std::string(c.link).rfind("A/sub/", 0) != 0;
            const std::string warning =
                std::string("The link '") + c.link + "' leads to no group or set: it was not copied";
            EXPECT_EQ(warnings, copied_group ? strings{warning} : strings{});
        }
}

// A host without the table that names every link cannot tell a group whose listings come back
// empty from one whose members a link that leads nowhere hides: the copy is refused, naming that
// group, before anything is made.
TEST_F(GroupCopy, AnEarlierHostRefusesAGroupItCannotListBeforeMakingAnything)
{
    ostrana::data_group a = root.create_group("A");
    make_values(a, "v", 0.0f);
    ostrana::data_group sub = a.create_group("sub");
    make_values(sub, "w", 10.0f);
    ASSERT_TRUE(H5Lcreate_soft("/nowhere", sub.id(), "gone", H5P_DEFAULT, H5P_DEFAULT) >= 0);
    const json cases[] = {
        {{"SourceGroup", "A"}, {"DestinationGroup", "Copy"}, {"ScanRecursive", true}},
        {{"SourceGroup", "A/sub"}, {"DestinationGroup", "Copy"}},
    };
    for (const json& arguments : cases)
    {
        SCOPED_TRACE(arguments.dump());
        const pembrix::status status = copy_through(ostrana_testing::host_without_link_names, arguments);
        EXPECT_EQ(status.value(), 32);
        EXPECT_EQ(status.contextual_messages(),
                  strings{"Impossible to list the group 'A/sub': it lists nothing, and this engine cannot name its "
                          "links to tell an empty group from one whose members a link that leads nowhere hides"});
        EXPECT_FALSE(root.exists_group("Copy"));
    }
}

} // namespace
