// The callables as the host sees them once the plug-in is loaded: all eight are offered with the
// core's default version and deprecation date.
#include "data_modifier_test_support.h"

#include <ostrana/callable_naming.h>

namespace {

using namespace data_modifier_testing;

TEST_F(DataModifierPlugin, OffersItsEightCallablesWithTheCoresDefaults)
{
    strings units = ostrana::callable_builder::available_units();
    std::sort(units.begin(), units.end());
    EXPECT_EQ(units, (strings{"data-modifier.attribute-copy", "data-modifier.group-copy",
                              "data-modifier.nan-generation", "data-modifier.set-gather", "data-modifier.set-split",
                              "zandok.data-modifier.generate-nan-metrics-if-missing",
                              "zandok.data-modifier.slice-set", "zandok.data-modifier.split-set"}));
    for (const std::string& name : units)
    {
        const ostrana::callable_unit_api* unit = nullptr;
        ASSERT_TRUE(ostrana::find_callable_unit(name, &unit)) << name;
        EXPECT_STREQ(unit->version(), "0.0.0") << name;
        EXPECT_STREQ(unit->deprecation_date(), "9999-12-30") << name;
        const char* description = name == slice_set ? "Splits a set by creating references to its contents" : "";
        EXPECT_STREQ(unit->description(), description) << name;
    }
}

} // namespace
