// Engine history records through the process-wide observer over a memory storage. Each test runs
// in its own process, so the observer starts inactive in every one.
#include <ostrana/engine_errc.h>
#include <ostrana/engine_record.h>
#include <ostrana/history_observer.h>
#include <ostrana/history_storage_buffer.h>

#include <ostrana_testing/bounded_child.h>
#include <ostrana_testing/history_recording.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using ostrana::history_observer;

std::uint64_t now_ns()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

class EngineRecord : public ::testing::Test
{
protected:
    static void start_recording() { ostrana_testing::start_recording(); }

    static history_observer& observer() { return history_observer::instance(); }

    static std::vector<ostrana::history_operation> records() { return ostrana_testing::recorded_operations(); }

    static void record(const pembrix::status& status, const std::string& options = "{}")
    {
        ostrana::record_engine_operation(parent, "create_group", options, status, 11, 22);
    }

    static inline const pembrix::uuid parent{};
};

TEST_F(EngineRecord, SuccessIsStoredWithEveryFieldAndAnEmptyStatus)
{
    start_recording();
    const std::uint64_t before = now_ns();
    record(pembrix::status::ok(), R"({"GroupName":"/a"})");
    const std::uint64_t after = now_ns();

    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    const auto& op = stored[0];
    EXPECT_EQ(op.name(), "create_group");
    EXPECT_EQ(op.parent_id(), parent);
    EXPECT_NE(op.id(), parent);
    EXPECT_FALSE(op.id().is_nil());
    EXPECT_EQ(op.source(), 11u);
    EXPECT_EQ(op.destination(), 22u);
    EXPECT_EQ(op.options(), R"({"GroupName":"/a"})");
    EXPECT_EQ(op.status(), "");
    EXPECT_EQ(op.environment(), "");
    EXPECT_EQ(op.time() % 100, 0u);
    EXPECT_GE(op.time() + 100, before);
    EXPECT_LE(op.time(), after);
}

TEST_F(EngineRecord, FailureIsStoredAsCompactStatusJson)
{
    start_recording();
    record(ostrana::make_status(ostrana::engine_impl_errc::create_set_failed, {}));
    record(ostrana::make_status(ostrana::engine_impl_errc::create_attribute_failed, {"first", "sec\"ond"}));
    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].status(), R"({"CategoryMessage":"Failure to create data set","ContextualMessages":[],"Value":32})");
    EXPECT_EQ(stored[1].status(),
              R"({"CategoryMessage":"Failure to create attribute","ContextualMessages":["first","sec\"ond"],"Value":1})");
}

TEST_F(EngineRecord, StatusOfAnotherCategoryKeepsItsValueAndMessage)
{
    start_recording();
    record(pembrix::status(-5, std::generic_category(), {"é"}));
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    const auto status = nlohmann::json::parse(stored[0].status());
    EXPECT_EQ(status["Value"], -5);
    EXPECT_EQ(status["CategoryMessage"], std::generic_category().message(-5));
    EXPECT_EQ(stored[0].status().find("\\u"), std::string::npos); // UTF-8 written as it is
}

TEST_F(EngineRecord, InvalidUtf8IsReplacedNotThrown)
{
    start_recording();
    EXPECT_NO_THROW(record(ostrana::make_status(ostrana::engine_impl_errc::group_not_found, {"bad \xff name"})));
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].status().find("bad \xEF\xBF\xBD name"), std::string::npos);
    EXPECT_EQ(ostrana::engine_options_text({{"GroupName", "\xc3"}}), "{\"GroupName\":\"\xEF\xBF\xBD\"}");
}

TEST_F(EngineRecord, EachRecordHasItsOwnIdentifier)
{
    start_recording();
    record(pembrix::status::ok());
    record(pembrix::status::ok());
    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored[0].id(), stored[1].id());
    EXPECT_LE(stored[0].time(), stored[1].time());
}

TEST_F(EngineRecord, NothingWhileInactiveOrMuted)
{
    EXPECT_FALSE(ostrana::engine_recording());
    record(pembrix::status::ok()); // inactive, null storage
    ASSERT_TRUE(observer().set_storage(std::make_unique<ostrana::history_storage_buffer>()));
    record(pembrix::status::ok()); // storage set, still inactive
    observer().activate();
    observer().mute();
    EXPECT_FALSE(ostrana::engine_recording());
    record(pembrix::status::ok());
    EXPECT_TRUE(records().empty());
    observer().unmute();
    EXPECT_TRUE(ostrana::engine_recording());
    record(pembrix::status::ok());
    EXPECT_EQ(records().size(), 1u);
}

TEST(EngineOptionsText, KeysInAscendingOrderWithoutBlanks)
{
    nlohmann::json options;
    options["Type"] = "dt_float64";
    options["Source"] = "/Format/Data";
    options["Dimensions"] = std::vector<std::int64_t>{3, -1};
    options["Attribute"] = "Unit";
    EXPECT_EQ(ostrana::engine_options_text(options),
              R"({"Attribute":"Unit","Dimensions":[3,-1],"Source":"/Format/Data","Type":"dt_float64"})");
}

// `levels` arrays one inside another around the number 1, read from text (the parser keeps its own
// stack) so that any depth can be made.
nlohmann::json nested_arrays(std::size_t levels)
{
    return nlohmann::json::parse(std::string(levels, '[') + "1" + std::string(levels, ']'));
}

std::string repeated(std::size_t count, const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

TEST(EngineOptionsText, ValuesPastTheDepthLimitAreWrittenAsNull)
{
    // 256 levels in all are written whole.
    const nlohmann::json whole = {{"Extra", nested_arrays(255)}, {"Name", "a"}};
    EXPECT_EQ(ostrana::engine_options_text(whole),
              "{\"Extra\":" + repeated(255, "[") + "1" + repeated(255, "]") + ",\"Name\":\"a\"}");

    // Past them, each array or object at level 257 is null; the rest is kept.
    const nlohmann::json deep = {{"Extra", nested_arrays(300)}, {"Name", "a"}, {"Shallow", {1, {{"k", {}}}}}};
    EXPECT_EQ(ostrana::engine_options_text(deep), "{\"Extra\":" + repeated(255, "[") + "null" + repeated(255, "]") +
                                                       ",\"Name\":\"a\",\"Shallow\":[1,{\"k\":null}]}");
    const nlohmann::json objects = nlohmann::json::parse(repeated(257, R"({"k":)") + "2" + repeated(257, "}"));
    EXPECT_EQ(ostrana::engine_options_text(objects), repeated(256, R"({"k":)") + "null" + repeated(256, "}"));
}

TEST(EngineOptionsText, ValuesFarPastTheDepthLimitDoNotTakeTheStackDown)
{
    const ostrana_testing::child_outcome outcome = ostrana_testing::run_in_child(120, [] {
        const std::string text = ostrana::engine_options_text({{"Extra", nested_arrays(100'000)}});
        return text == "{\"Extra\":" + repeated(255, "[") + "null" + repeated(255, "]") + "}" ? 0 : 2;
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
}

} // namespace
