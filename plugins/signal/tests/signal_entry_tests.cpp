// The plug-in's entry point and records, as the host loads them: the detail record, fifteen
// callable records with their registration data, and the legacy records sharing the functions
// of the current ones.
#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>
#include <ostrana/logger.h>
#include <ostrana/plugin_manager.h>
#include <ostrana/plugin_registry.h>

#include <ostrana_testing/log_capture.h>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>

namespace {

using strings = std::vector<std::string>;

// Each test loads the built plug-in through a fresh manager and then reads what the host
// registered. The tests look at the registration rather than at plug-in sources, so they see the
// records after the host has filled in its defaults.
class SignalEntry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capture is connected before the load, because LoadsWithoutAWarning judges the
        // messages written while loading.
        set_ostrana_logger(log.stream());
        ASSERT_TRUE(manager.load(&handle, SIGNAL_PLUGIN));
        // registration() takes the front of the registry without a check, so exactly one entry
        // must be there. A registration left over from an earlier test in the same process would
        // also fail here.
        ASSERT_EQ(ostrana::get_plugin_registry().size(), 1u);
    }

    const ostrana::plugin_registration& registration() const { return ostrana::get_plugin_registry().front(); }

    // Looks the entry point up by its exported name in the loaded module. dlsym gives null when
    // the symbol is not found, so callers check the result before calling it.
    ostrana::plugin_api_function entry() const
    {
        return reinterpret_cast<ostrana::plugin_api_function>(dlsym(registration().module, "ostrana_plugin_api"));
    }

    // Keyed by identifier for lookups, which loses the registration order and folds duplicate
    // identifiers into one. Tests of order or number must walk callable_units instead. The
    // pointers still refer to the host's records.
    std::map<std::string, const ostrana::callable_unit_api*> units() const
    {
        std::map<std::string, const ostrana::callable_unit_api*> out;
        for (const auto& [number, unit] : registration().callable_units)
            out[unit->identifier()] = unit;
        return out;
    }

    // Members are destroyed in reverse order, so the capture declared first outlives the handle
    // and the manager.
    ostrana_testing::log_capture log{"ostrana"};
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
};

TEST_F(SignalEntry, LoadsWithoutAWarning)
{
    // SetUp has already done the load. Only the start of a message counts, so "warning:" further
    // along a line passes.
    for (const std::string& line : log.messages())
    {
        EXPECT_THAT(line, testing::Not(testing::StartsWith("warning:"))) << line;
        EXPECT_THAT(line, testing::Not(testing::StartsWith("error:"))) << line;
    }
}

TEST_F(SignalEntry, DetailRecord)
{
    const ostrana::plugin_detail_api* detail = registration().detail;
    ASSERT_NE(detail, nullptr);
    EXPECT_STREQ(detail->name(), "wqr-ostrai.signal");
    EXPECT_STREQ(detail->author(), "Zandok Solution inc.");
    EXPECT_STREQ(detail->version(), "0.7.0");
    EXPECT_STREQ(detail->description(), "Callable units to do signal processing on data");
    EXPECT_THAT(detail->url(), testing::StartsWith("https://"));
}

TEST_F(SignalEntry, FifteenCallableRecordsInOrder)
{
    strings identifiers;
    // The sequence compared is the iteration order of callable_units; the number beside each unit
    // is not checked. The six "signal.set-" records come first.
    for (const auto& [number, unit] : registration().callable_units)
        identifiers.push_back(unit->identifier());
    EXPECT_EQ(identifiers,
              (strings{"signal.set-downsample", "signal.set-fill-gap", "signal.set-butterworth",
                       "signal.set-baseline-offset", "signal.set-opposite", "signal.set-rectify",
                       "zandok.signal.extract-set-maximum-extrema", "zandok.signal.apply-set-downsample",
                       "zandok.signal.apply-set-fill-gap", "zandok.signal.apply-set-butterworth",
                       "zandok.signal.apply-set-baseline-offset", "zandok.signal.apply-set-opposite",
                       "zandok.signal.apply-set-rectify", "zandok.signal.average-set", "zandok.signal.average-set-2"}));
}

TEST_F(SignalEntry, RegistrationDataOfLegacyAndCurrentRecords)
{
    const std::map<std::string, std::string> descriptions{
        {"zandok.signal.extract-set-maximum-extrema", "Extract the maximum on each component"},
        {"zandok.signal.apply-set-downsample", "Downsample the signal in place"},
        {"zandok.signal.apply-set-fill-gap", "Fill gap the signal in place"},
        {"zandok.signal.apply-set-butterworth", "Apply a Butterworth filter in place on the signal"},
        {"zandok.signal.apply-set-baseline-offset", "Compute a baseline offset from the signal and remove it in place"},
        {"zandok.signal.apply-set-opposite", "Opposite the signal in place"},
        {"zandok.signal.apply-set-rectify", "Rectify the signal in place"},
        {"zandok.signal.average-set", "Average all samples of the signal"},
        {"zandok.signal.average-set-2", "Average all samples of the signal and output to a single data set"},
    };
    // A record outside the "signal.set-" prefix must be listed in descriptions, since at() throws
    // for an unknown identifier and so fails the test.
    for (const auto& [identifier, unit] : units())
    {
        EXPECT_STREQ(unit->author(), "Zandok Solution inc.") << identifier;
        EXPECT_STREQ(unit->category(), "Signal Processing") << identifier;
        for (std::size_t slot = 0; slot < std::size(unit->reserved); ++slot)
            EXPECT_EQ(unit->reserved[slot], nullptr) << identifier << " reserved slot " << slot;
        if (identifier.starts_with("signal.set-"))
        {
            // Defaults of the host in the null slots.
            EXPECT_STREQ(unit->version(), "0.0.0") << identifier;
            EXPECT_STREQ(unit->description(), "") << identifier;
            EXPECT_STREQ(unit->deprecation_date(), "2024-10-15") << identifier;
        }
        else
        {
            EXPECT_STREQ(unit->version(), "0.1.0") << identifier;
            // The std::string on the right makes this a comparison of text, not of pointers.
            EXPECT_EQ(unit->description(), descriptions.at(identifier)) << identifier;
            EXPECT_STREQ(unit->deprecation_date(), "9999-12-30") << identifier;
        }
    }
}

TEST_F(SignalEntry, LegacyRecordsShareTheFunctionsOfTheCurrentOnes)
{
    const auto all = units();
    for (const char* operation : {"downsample", "fill-gap", "butterworth", "baseline-offset", "opposite", "rectify"})
    {
        const auto* legacy = all.at(std::string("signal.set-") + operation);
        const auto* current = all.at(std::string("zandok.signal.apply-set-") + operation);
        // Compares function addresses, so no callable has to run to show that both identifiers
        // lead to the same code.
        EXPECT_EQ(legacy->declare_properties, current->declare_properties) << operation;
        EXPECT_EQ(legacy->evaluate, current->evaluate) << operation;
    }
    // Without this, the loop would also pass if every record held one and the same function.
    EXPECT_NE(all.at("signal.set-butterworth")->evaluate, all.at("signal.set-rectify")->evaluate);
}

TEST_F(SignalEntry, AnswersOnlyDetailAndCallableKinds)
{
    const ostrana::plugin_api_function api = entry();
    ASSERT_NE(api, nullptr);
    // An arbitrary non-zero start value shows that a kind answered with null leaves the count
    // untouched.
    std::int32_t count = 42;
    EXPECT_EQ(api(&count, ostrana::plugin_api_id::data_format), nullptr);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(api(&count, static_cast<ostrana::plugin_api_id>(2)), nullptr);
    EXPECT_EQ(count, 42);

    count = 0;
    const void* first = api(&count, ostrana::plugin_api_id::callable_unit);
    EXPECT_EQ(count, 15);
    // Reset so that the second 15 must come from the second call. The equal pointer shows that
    // both calls hand out the same table.
    count = 0;
    EXPECT_EQ(api(&count, ostrana::plugin_api_id::callable_unit), first);
    EXPECT_EQ(count, 15);
    // Asking again keeps the defaults the host wrote into the null slots.
    const auto* records = static_cast<const ostrana::callable_unit_api*>(first);
    // Record 0 is "signal.set-downsample", one of those whose version is a host default. A table
    // rebuilt on each request would have lost it.
    EXPECT_NE(records[0].version, nullptr);
    EXPECT_STREQ(records[0].version(), "0.0.0");
    count = 0;
    EXPECT_EQ(api(&count, ostrana::plugin_api_id::detail), registration().detail);
    EXPECT_EQ(count, 1);
}

} // namespace
