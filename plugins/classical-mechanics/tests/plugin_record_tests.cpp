// What the plug-in publishes: its detail record, its thirteen callable units in order, and how
// the host selects among versions of one identifier.
#include "plugin_support.h"

#include <ostrana/plugin_registry.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using classical_mechanics_testing::ClassicalMechanicsPlugin;
using nlohmann::json;
using strings = std::vector<std::string>;

struct published_unit
{
    const char* identifier;
    std::optional<std::string> version;
    std::optional<std::string> deprecation_date;
};

// In publishing order; nullopt where the record leaves the slot to the host's default.
const published_unit published[] = {
    {"classical-mechanics.body-kinematics", std::nullopt, std::nullopt},
    {"classical-mechanics.inertial-parameters", std::nullopt, std::nullopt},
    {"classical-mechanics.body-dynamics", "1.0.0", "2025-03-15"},
    {"classical-mechanics.ground-reaction-wrench", std::nullopt, std::nullopt},
    {"classical-mechanics.straight-progression-axis", std::nullopt, std::nullopt},
    {"classical-mechanics.whole-centre-mass", std::nullopt, std::nullopt},
    {"classical-mechanics.ground-segment-wrench", std::nullopt, std::nullopt},
    {"classical-mechanics.joint-power", std::nullopt, std::nullopt},
    {"classical-mechanics.euler-angles", std::nullopt, std::nullopt},
    {"classical-mechanics.rotation-vector", std::nullopt, std::nullopt},
    {"classical-mechanics.compute-ground-reaction-wrenches", "1.0.0", "2025-02-26"},
    {"classical-mechanics.compute-ground-reaction-wrenches", "2.0.0", std::nullopt},
    {"classical-mechanics.body-dynamics", "2.0.0", std::nullopt},
};

// Valid only after the fixture's SetUp has loaded the plug-in, as front() on an empty registry is
// undefined. It takes the first entry without looking at its name, which is enough while this
// plug-in is the one entry, as LoadsWithoutAWarning checks.
const ostrana::plugin_registration& registration()
{
    return ostrana::get_plugin_registry().front();
}

ostrana::plugin_api_function entry_point()
{
    // The symbol is looked up by its plain name in the module the host opened, so the tests that
    // use it read the raw records, before the host fills in defaults. dlsym gives null when the
    // name is not exported.
    return reinterpret_cast<ostrana::plugin_api_function>(dlsym(registration().module, "ostrana_plugin_api"));
}

TEST_F(ClassicalMechanicsPlugin, LoadsWithoutAWarning)
{
    ASSERT_EQ(ostrana::get_plugin_registry().size(), 1u);
    EXPECT_EQ(core_problems(), strings {});
}

TEST_F(ClassicalMechanicsPlugin, DetailRecord)
{
    const ostrana::plugin_detail_api& detail = *registration().detail;
    EXPECT_STREQ(detail.name(), "wqr-ostrana_classical-mechanics");
    EXPECT_STREQ(detail.author(), "Zandok Solution inc.");
    EXPECT_STREQ(detail.version(), "0.11.0");
    EXPECT_STREQ(detail.description(), "Algorithms to compute the body kinematics and dynamics specialized for the human body");
    EXPECT_STREQ(detail.url(), "");
}

TEST_F(ClassicalMechanicsPlugin, ThirteenCallableUnitsInPublishingOrder)
{
    const auto& units = registration().callable_units;
    // This has to stop the test on a mismatch, because the loop below indexes the published table
    // once for each unit without a bound of its own.
    ASSERT_EQ(units.size(), std::size(published));
    std::size_t i = 0;
    for (const auto& [number, unit] : units)
    {
        // The index is recorded before it is advanced on the next line, so a failure names the
        // entry being compared.
        SCOPED_TRACE(i);
        const published_unit& expected = published[i++];
        EXPECT_STREQ(unit->identifier(), expected.identifier);
        EXPECT_STREQ(unit->author(), "");
        EXPECT_STREQ(unit->category(), "Biomechanics");
        EXPECT_STREQ(unit->description(), "");
        // Seen through the host, an omitted slot reads as its default: version 0.0.0 and
        // deprecation date 9999-12-30. Body dynamics 1.0.0 gives both itself and so must show
        // 2025-03-15.
        EXPECT_STREQ(unit->version(), expected.version.value_or("0.0.0").c_str());
        EXPECT_STREQ(unit->deprecation_date(), expected.deprecation_date.value_or("9999-12-30").c_str());
    }
}

TEST_F(ClassicalMechanicsPlugin, TheRecordsLeaveOptionalSlotsToTheHostAndShareOneSourceDestinationDeclaration)
{
    std::int32_t count = 0;
    // Here the records come straight from the entry point, so an omitted slot is still a null
    // pointer; through the registry the same slot would already read as a default text.
    const auto* units = static_cast<const ostrana::callable_unit_api*>(entry_point()(&count, ostrana::plugin_api_id::callable_unit));
    ASSERT_EQ(count, 13);
    for (std::int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(units[i].description, nullptr) << i;
        // Presence is compared in both directions: a version that the table lacks fails just as a
        // missing one does. The text itself is compared in the test of the publishing order.
        EXPECT_EQ(units[i].version == nullptr, !published[i].version) << i;
        EXPECT_EQ(units[i].deprecation_date == nullptr, !published[i].deprecation_date) << i;
        for (const ostrana::reserved_slot slot : units[i].reserved)
            EXPECT_EQ(slot, nullptr) << i;
    }
    // Units 1, 5 and 7 are inertial-parameters, whole-centre-mass and joint-power, which take a
    // source and a destination group. Equal pointers show that they use the same declaration
    // function, while the differing evaluate pointers show that units 1 and 5 are still separate
    // callables. Inserting a unit before these shifts the indices.
    EXPECT_EQ(units[1].declare_properties, units[5].declare_properties);
    EXPECT_EQ(units[1].declare_properties, units[7].declare_properties);
    EXPECT_NE(units[1].evaluate, units[5].evaluate);
}

TEST_F(ClassicalMechanicsPlugin, OtherKindsAreRefusedAndRepeatedCallsAnswerTheSameRecords)
{
    const ostrana::plugin_api_function entry = entry_point();
    ASSERT_NE(entry, nullptr);
    for (const int kind : {1, 2, 4, -1, 99})
    {
        // A refused kind must return null and leave the count alone; 42 is a value the entry point
        // would not write by chance, so an overwrite with 0 shows up too.
        std::int32_t count = 42;
        EXPECT_EQ(entry(&count, static_cast<ostrana::plugin_api_id>(kind)), nullptr) << kind;
        EXPECT_EQ(count, 42) << kind;
    }
    std::int32_t count = 0;
    const void* first = entry(&count, ostrana::plugin_api_id::callable_unit);
    // The same address has to come back, so a host that keeps the pointer from an earlier call
    // sees the same records as one that asks again.
    EXPECT_EQ(entry(&count, ostrana::plugin_api_id::callable_unit), first);
    const void* detail = entry(&count, ostrana::plugin_api_id::detail);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(entry(&count, ostrana::plugin_api_id::detail), detail);
}

// Minimal configurations that every unit's declarations accept: the core parses each declaration
// and validates the configuration before the run, which then fails on the missing groups.
const std::pair<const char*, json> configurations[] = {
    {"classical-mechanics.ground-segment-wrench", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}, {"GroundName", "Ground"}}},
    {"classical-mechanics.euler-angles", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}, {"SegmentsList", {"Thigh"}}, {"Sequence", {0, 1, 2}}, {"IntrinsicRotations", true}}},
    {"classical-mechanics.rotation-vector", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}, {"SegmentsList", {"Thigh"}}}},
    {"classical-mechanics.compute-ground-reaction-wrenches@1", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}, {"Locations", {"COP"}}}},
    {"classical-mechanics.compute-ground-reaction-wrenches@2", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}, {"Locations", {"COP"}}}},
    {"classical-mechanics.body-kinematics", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}}},
    {"classical-mechanics.inertial-parameters", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}}},
    {"classical-mechanics.body-dynamics@1", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}, {"GravityDirection", {0, 0, -1}}, {"Chains", {"Left"}}}},
    {"classical-mechanics.body-dynamics@2", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}, {"GlobalVerticalAxis", "+Z"}, {"Chains", {"Left"}}}},
    {"classical-mechanics.straight-progression-axis", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}, {"SegmentReferenceHints", {"Pelvis"}}}},
    {"classical-mechanics.whole-centre-mass", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}}},
    {"classical-mechanics.joint-power", {{"SourceGroup", "In"}, {"DestinationGroup", "Out"}}},
};

TEST_F(ClassicalMechanicsPlugin, EveryUnitsDeclarationsAreAcceptedByTheCore)
{
    for (const auto& [unit, properties] : configurations)
    {
        SCOPED_TRACE(unit);
        // The table is const, so the unit's name is added to a copy. It may carry a version, as in
        // body-dynamics@1, which picks the declarations the properties are checked against.
        json configuration = properties;
        configuration["callable_unit"] = unit;
        const pembrix::status status = evaluate(configuration);
        // 64 would be a declaration the core cannot parse, 128 a configuration it refuses.
        EXPECT_EQ(status.value(), 32) << status.message("\n - ");
    }
}

TEST_F(ClassicalMechanicsPlugin, BodyDynamicsWithoutAVersionIsTheCurrentOne)
{
    // No version is asked for, and the properties are those of version 2: it takes
    // GlobalVerticalAxis where version 1 takes GravityDirection. The group "In" does not exist, so
    // the run fails, and the first line of that failure tells which version the host selected.
    const pembrix::status status = evaluate({{"callable_unit", "classical-mechanics.body-dynamics"},
                                             {"SourceGroup", "In"},
                                             {"DestinationGroup", "Out"},
                                             {"GlobalVerticalAxis", "+Z"},
                                             {"Chains", {"Left"}}});
    // Both messages must be there before the first is read: the heading with the full version,
    // then the reason of the failure.
    ASSERT_EQ(status.contextual_messages().size(), 2u);
    EXPECT_EQ(status.contextual_messages()[0], "Failure(s) when evaluating callable 'classical-mechanics.body-dynamics@2.0.0':");
    // Version 2.0.0 has no deprecation date of its own, so selecting it must not log the warning
    // that version 1 causes.
    EXPECT_EQ(core_problems(), strings {});
}

TEST_F(ClassicalMechanicsPlugin, BodyDynamicsAtOneIsTheDeprecatedVersionWithAWarning)
{
    // "@1" names just the major version; the heading below shows that it was resolved to 1.0.0.
    // The properties have to change with it, hence GravityDirection here.
    const pembrix::status status = evaluate({{"callable_unit", "classical-mechanics.body-dynamics@1"},
                                             {"SourceGroup", "In"},
                                             {"DestinationGroup", "Out"},
                                             {"GravityDirection", {0, 0, -1}},
                                             {"Chains", {"Left"}}});
    ASSERT_EQ(status.contextual_messages().size(), 2u);
    EXPECT_EQ(status.contextual_messages()[0], "Failure(s) when evaluating callable 'classical-mechanics.body-dynamics@1.0.0':");
    // The whole list is compared, so the deprecation is reported once and no other warning or
    // error comes with it. The run's own failure is carried by the status and does not appear
    // here.
    EXPECT_EQ(core_problems(), (strings {"warning: Callable found with name classical-mechanics.body-dynamics and version "
                                         "1.0.0 is currently deprecated."}));
}

} // namespace
