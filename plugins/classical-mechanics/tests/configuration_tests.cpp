// How the units take what their configurations give: lists shorter than their declarations ask
// for.
#include "plugin_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using nlohmann::json;
using strings = std::vector<std::string>;

// The unit's configuration on the groups In and Out below the trial.
json with_unit(const char* unit, json properties)
{
    properties["callable_unit"] = unit;
    properties["SourceGroup"] = "In";
    properties["DestinationGroup"] = "Out";
    return properties;
}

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
        ASSERT_EQ(status.contextual_messages().size(), 1u);
        EXPECT_EQ(status.contextual_messages()[0],
                  "In the fragment 'GravityDirection', at least 3 number values are expected, 2 given");
    }
}

} // namespace
