// group-copy through the host: attributes and sets copied as float32, the name filter, recursion,
// the refusal of a destination inside the source, and sets that cannot be copied.
#include "data_modifier_test_support.h"

namespace {

using namespace data_modifier_testing;

class GroupCopy : public DataModifierPlugin
{
protected:
    pembrix::status copy(const std::string& source, const std::string& destination, json arguments = json::object())
    {
        arguments["callable_unit"] = "data-modifier.group-copy";
        arguments["SourceGroup"] = source;
        arguments["DestinationGroup"] = destination;
        return evaluate(arguments);
    }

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
};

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

} // namespace
