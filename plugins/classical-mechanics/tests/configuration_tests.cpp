// How the units take what their configurations give: explicit empty lists and lists shorter than
// their declarations ask for.
#include "plugin_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using nlohmann::json;
using strings = std::vector<std::string>;

// A list that is present but holds no items, as opposed to a property left out of the
// configuration.
const json none = json::array();

// The unit's configuration on the groups In and Out below the trial.
json with_unit(const char* unit, json properties)
{
    // The properties are taken by value, so these keys are set on a private copy. They replace any
    // entry of the same name that the caller gave.
    properties["callable_unit"] = unit;
    properties["SourceGroup"] = "In";
    properties["DestinationGroup"] = "Out";
    return properties;
}

TEST_F(ClassicalMechanicsPlugin, AnExplicitEmptyListIsAnEmptyListWithoutAnErrorLine)
{
    // Each entry gives its list properties as empty, next to whatever other properties it sets,
    // such as a sequence or a vertical axis.
    const json runs[] = {
        with_unit("classical-mechanics.euler-angles", {{"SegmentsList", none}, {"Sequence", {0, 1, 2}},
                                                       {"IntrinsicRotations", true}, {"Offsets", none}, {"Opposites", none}}),
        with_unit("classical-mechanics.rotation-vector", {{"SegmentsList", none}}),
        with_unit("classical-mechanics.compute-ground-reaction-wrenches@1", {{"Locations", none}}),
        with_unit("classical-mechanics.compute-ground-reaction-wrenches@2", {{"Locations", none}}),
        with_unit("classical-mechanics.body-dynamics@1", {{"GravityDirection", {0, 0, -1}}, {"Chains", none}}),
        with_unit("classical-mechanics.body-dynamics@2", {{"GlobalVerticalAxis", "+Z"}, {"Chains", none}}),
        with_unit("classical-mechanics.ground-segment-wrench",
                  {{"GroundName", "Ground"}, {"ReferenceSets", none}, {"UnreferenceSets", none}, {"WrenchNames", none}}),
    };
    // The configuration is copied for each pass because its two groups are rewritten below.
    for (json configuration : runs)
    {
        SCOPED_TRACE(configuration.dump());
        // Each on groups of its own: a run may add groups to its source, which the platform
        // callables would take for platforms.
        const std::string unit = configuration["callable_unit"];
        configuration["SourceGroup"] = unit + "/In";
        configuration["DestinationGroup"] = unit + "/Out";
        // The source group exists but is empty: the units have neither items to handle nor data to
        // read, and must still succeed.
        trial.create_group(unit + "/In");
        const pembrix::status status = evaluate(configuration);
        EXPECT_TRUE(status) << status.message("\n - ");
    }
    // A successful status does not rule out an error line, so both logs are searched as well, once
    // for all the runs above.
    EXPECT_EQ(unit_log.messages_starting_with("error: "), strings {});
    EXPECT_EQ(core_log.messages_starting_with("error: "), strings {});

    // A run that fails for want of items says only that.
    trial.create_group("In/Segments");
    // This unit cannot work without at least one hint. The empty list is thus read correctly and
    // refused by the unit's own rule, with the header and one reason and no complaint about the
    // list itself.
    const pembrix::status hints = evaluate(with_unit("classical-mechanics.straight-progression-axis",
                                                     {{"SegmentReferenceHints", none}}));
    EXPECT_EQ(hints.contextual_messages(),
              (strings {"Failure(s) when evaluating callable 'classical-mechanics.straight-progression-axis@0.0.0':",
                        "It is required to give as least one reference segment to detect the progression axis"}));
}

// The size is checked against the declaration for each unit that takes the property. Valid
// neighbours do not make up for it: the second configuration also gives a vertical axis and is
// refused just the same.
TEST_F(ClassicalMechanicsPlugin, AGravityDirectionOfTwoNumbersIsRefusedAsTooShort)
{
    trial.create_group("In/Segments");
    const json configurations[] = {
        with_unit("classical-mechanics.body-dynamics@1", {{"GravityDirection", {0, -9.81}}, {"Chains", {"Left"}}}),
        with_unit("classical-mechanics.body-dynamics@2",
                  {{"GravityDirection", {0, -9.81}}, {"GlobalVerticalAxis", "+Z"}, {"Chains", {"Left"}}}),
        with_unit("classical-mechanics.straight-progression-axis",
                  {{"GravityDirection", {0, -9.81}}, {"SegmentReferenceHints", {"Pelvis"}}}),
    };
    for (const json& configuration : configurations)
    {
        SCOPED_TRACE(configuration.dump());
        const pembrix::status status = evaluate(configuration);
        EXPECT_EQ(status.value(), 128);
        // There is exactly one message, without the "Failure(s) when evaluating" header that
        // failures of a run carry. The assertion also protects the access to the first message
        // below.
        ASSERT_EQ(status.contextual_messages().size(), 1u);
        EXPECT_EQ(status.contextual_messages()[0],
                  "In the fragment 'GravityDirection', at least 3 number values are expected, 2 given");
    }
}

} // namespace
