// attribute-copy through the host: named or all attributes between any two of groups and sets,
// attributes the source lacks, and paths that name nothing.
#include "data_modifier_test_support.h"

namespace {

using namespace data_modifier_testing;

class AttributeCopy : public DataModifierPlugin
{
protected:
    void SetUp() override
    {
        DataModifierPlugin::SetUp();
        // A group and a set as sources, each with the same three attributes; an empty group and
        // an empty set as destinations.
        ostrana::data_group source_group = root.create_group("Source");
        // The values are never written, because the tests look at attributes alone.
        ostrana::data_set source_set = root.create_set("Values", ostrana::data_shape{2}, ostrana::dt_float32);
        describe(source_group);
        describe(source_set);
        root.create_group("Target");
        root.create_set("TargetSet", ostrana::data_shape{2}, ostrana::dt_float32);
    }

    // One template serves groups and sets. The object is passed by value, yet the attributes reach
    // the store, because the copy is a handle to the same stored object.
    template <typename Object>
    static void describe(Object object)
    {
        // A float scalar, an integer scalar and a list of texts, so a copy has to carry over both
        // element type and shape. The order of these writes matters as well: a later test expects
        // the names listed in it.
        write_scalar<float>(object, "SampleRate", 100.0f);
        write_scalar<std::int64_t>(object, "NumSamples", 12);
        write_texts(object, "Units", {"mm", "deg"});
    }

    // The arguments are taken by value so that the callable and both paths can be added to them.
    // With the default empty object no "Attributes" key is sent, which asks for every attribute.
    pembrix::status copy(const std::string& source, const std::string& destination, json arguments = json::object())
    {
        arguments["callable_unit"] = "data-modifier.attribute-copy";
        arguments["Source"] = source;
        arguments["Destination"] = destination;
        return evaluate(arguments);
    }

    // A path that is not a group is taken to be a set, so callers must pass one that exists.
    strings attributes_of(const std::string& path) const
    {
        if (root.exists_group(path))
            return root.retrieve_group(path).list_attributes_name();
        return root.retrieve_set(path).list_attributes_name();
    }
};

TEST_F(AttributeCopy, CopiesBetweenGroupsAndSetsInEveryDirection)
{
    // The four cases need four destinations without attributes. Were one used twice, the check for
    // exactly one attribute could not tell which run had written it.
    root.create_group("Target2");
    root.create_set("TargetSet2", ostrana::data_shape{2}, ostrana::dt_float32);
    // In order: group to group, set to group, group to set, set to set.
    const std::pair<const char*, const char*> cases[] = {
        {"Source", "Target"}, {"Values", "Target2"}, {"Source", "TargetSet"}, {"Values", "TargetSet2"}};
    for (const auto& [source, destination] : cases)
    {
        const pembrix::status status = copy(source, destination, {{"Attributes", strings{"SampleRate"}}});
        ASSERT_TRUE(status) << source << " -> " << destination << ": " << status.message("\n - ");
        EXPECT_TRUE(status.contextual_messages().empty());
        // The exact list also proves that NumSamples and Units, which the source has but the run
        // did not name, stay behind.
        EXPECT_EQ(attributes_of(destination), strings{"SampleRate"}) << source << " -> " << destination;
        const float rate = root.exists_group(destination)
                               ? read_scalar<float>(root.retrieve_group(destination), "SampleRate")
                               : read_scalar<float>(root.retrieve_set(destination), "SampleRate");
        EXPECT_EQ(rate, 100.0f);
    }
}

TEST_F(AttributeCopy, WithoutNamesEveryAttributeOfTheSourceIsCopied)
{
    ASSERT_TRUE(copy("Values", "Target"));
    const ostrana::data_group target = root.retrieve_group("Target");
    // The names come back in the order in which describe wrote them, not alphabetically, where
    // NumSamples would be first. The copy therefore has to create them in the source's order.
    EXPECT_EQ(target.list_attributes_name(), (strings{"SampleRate", "NumSamples", "Units"}));
    EXPECT_EQ(read_scalar<std::int64_t>(target, "NumSamples"), 12);
    EXPECT_EQ(target.retrieve_attribute("Units").type(), ostrana::dt_string);
}

TEST_F(AttributeCopy, AnAttributeTheSourceLacksIsLeftOut)
{
    // The absent name comes first, so the run must carry on past it to reach NumSamples.
    const pembrix::status status = copy("Source", "TargetSet", {{"Attributes", strings{"Missing", "NumSamples"}}});
    ASSERT_TRUE(status) << status.message("\n - ");
    // Leaving a name out is silent: the run succeeds and its status holds no message about
    // "Missing".
    EXPECT_TRUE(status.contextual_messages().empty());
    EXPECT_EQ(attributes_of("TargetSet"), strings{"NumSamples"});
}

TEST_F(AttributeCopy, PathsThatNameNothingFailTheRun)
{
    // The empty source path is refused like an unknown one; it does not stand for the root group.
    // The last case has a valid source, so only the destination can fail it.
    const struct
    {
        const char* source;
        const char* destination;
        const char* message;
    } cases[] = {
        {"Nowhere", "Target", "Enable to find source set or group to given source path"},
        {"", "Target", "Enable to find source set or group to given source path"},
        {"Source", "Nowhere", "Enable to find destination set or group to given source path"},
    };
    for (const auto& c : cases)
    {
        // No names are given, so a run that got past its path checks would copy all three
        // attributes and be noticed in the check after the loop.
        const pembrix::status status = copy(c.source, c.destination);
        EXPECT_EQ(status.value(), 32) << c.source << " -> " << c.destination;
        // messages() drops the builder's heading line, which leaves exactly one message for each
        // failed run.
        EXPECT_EQ(messages(status), strings{c.message});
    }
    EXPECT_TRUE(attributes_of("Target").empty());
}

} // namespace
