// The helpers the callables share, run against the real engine tables on an in-memory store:
// whole-set reads, groups found or made, attribute copies, record release, the run guard, the
// platform-group checks and the result-set checks.
#include "store_support.h"

#include "call_environment.h"
#include "engine_helpers.h"
#include "force_platform.h"
#include "result_sets.h"

#include <ostrana/call_context.h>
#include <ostrana/data_store.h>
#include <ostrana/engine_call.h>
#include <ostrana/flow_operation_builder.h>
#include <ostrana/logger.h>
#include <ostrana/plugins/engine_arrays.h>

#include <ostrana_testing/log_capture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

namespace {

namespace cm = ostrana::classical_mechanics;
using classical_mechanics_testing::read_set;
using classical_mechanics_testing::write_floats;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using strings = std::vector<std::string>;

// Tests prepare data through the C++ store and then call the helpers through env, the table-based
// view of the same store, so each result can be checked from the other side. What a helper reports
// to the user arrives in context.messages, while warnings of the engine arrive in core_log. Both
// accumulate during a test, and checks on them usually compare the whole list.
class EngineHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The logger is redirected before anything else, so that warnings raised from here on are
        // captured.
        set_ostrana_logger(core_log.stream());
        const auto made = cm::make_call_environment(&context, &ostrana::engine_call);
        // The environment is dereferenced on the next line, so the test must stop here if none was
        // made.
        ASSERT_TRUE(made);
        env = *made;
        root = cm::root_group(env);
    }

    cm::set_handle set_of(const char* path)
    {
        // The handle starts as null, so a retrieval that writes nothing gives null, not an
        // indeterminate pointer.
        cm::set_handle set = nullptr;
        env.sets->retrieve_set(&set, root, path);
        return set;
    }

    // The order of these members matters: context is built from the builder and the store's root,
    // so both must be declared before it. They are destroyed in reverse order, which keeps the log
    // alive longest.
    ostrana_testing::log_capture core_log {"ostrana"};
    ostrana::data_store store;
    ostrana::flow_operation_builder builder {"test.classical-mechanics"};
    ostrana::callable_builder_context context {&builder, store.root(), nullptr};
    cm::call_environment env;
    cm::group_handle root = nullptr;
};

TEST_F(EngineHelpers, ReadWholeSetGivesEachComponentsRunInTurn)
{
    // Three components of four samples. The decades tell them apart: 1 to 4, 10 to 40 and 100 to
    // 400 must come out as three consecutive runs.
    write_set(store.root(), "p", {3, 1, 4}, {1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400});
    // Filled with -1, a value absent from the data, so that an element left unwritten would show.
    std::vector<float> buffer(12, -1.0f);
    cm::read_whole_set(env.sets, set_of("p"), buffer.data());
    EXPECT_EQ(buffer, (std::vector<float> {1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400}));
}

TEST_F(EngineHelpers, AnExistingGroupIsRetrievedNotMadeAgain)
{
    ostrana::data_group existing = store.root().create_group("Devices/ForcePlate");
    // The attribute marks this very group: one made anew under the same path would not have it.
    write_scalar(existing, "Kept", ostrana::data_type::dt_int64, std::int64_t {7});
    const auto group = cm::retrieve_or_create_group(env, root, "Devices/ForcePlate");
    ASSERT_TRUE(group);
    EXPECT_TRUE(env.groups->exists_attribute(*group, "Kept"));
    EXPECT_TRUE(context.messages.empty());
}

TEST_F(EngineHelpers, AMissingGroupIsMadeWithItsParents)
{
    // Neither Out nor Wrenches exists yet, so a single call has to create three levels.
    const auto group = cm::retrieve_or_create_group(env, root, "Out/Wrenches/FP1");
    ASSERT_TRUE(group);
    EXPECT_TRUE(store.root().exists_group("Out/Wrenches/FP1"));
    EXPECT_TRUE(context.messages.empty());
}

TEST_F(EngineHelpers, AnEmptyNameIsTheParentItself)
{
    const auto group = cm::retrieve_or_create_group(env, root, "");
    ASSERT_TRUE(group);
    // The same handle shows that the parent itself came back, and the empty list of children that
    // nothing was made below it.
    EXPECT_EQ(*group, root);
    EXPECT_EQ(store.root().list_group_children_name(), strings {});
    EXPECT_TRUE(context.messages.empty());
}

TEST_F(EngineHelpers, AGroupThatCannotBeMadeGivesNoneAndOneMessage)
{
    // A set takes the name first, so no group can be created under it. The helper must then return
    // no value and report the failure exactly once.
    write_set(store.root(), "Taken", {1}, {1.0f});
    EXPECT_FALSE(cm::retrieve_or_create_group(env, root, "Taken"));
    EXPECT_EQ(context.messages, (strings {"Error to create the group 'Taken'"}));
}

TEST_F(EngineHelpers, CopiesGoPastANullDestinationWithOneWarning)
{
    ostrana::data_set source = write_set(store.root(), "source", {1}, {1.0f});
    write_scalar(source, "SampleRate", ostrana::data_type::dt_float64, 1000.0);
    write_scalar(source, "StartTime", ostrana::data_type::dt_float64, 0.5);
    write_set(store.root(), "first", {1}, {1.0f});
    write_set(store.root(), "last", {1}, {1.0f});
    // The null stands in the middle on purpose: the set after it receives its attributes only if
    // the copy skips the null and continues.
    const cm::set_handle destinations[] = {set_of("first"), nullptr, set_of("last")};

    cm::copy_attributes(set_of("source"), destinations, env.engine, cm::time_attributes);

    for (const char* name : {"first", "last"})
    {
        const ostrana::data_set set = store.root().retrieve_set(name);
        EXPECT_EQ(set.retrieve_attribute("SampleRate").read<double>(), 1000.0) << name;
        EXPECT_EQ(set.retrieve_attribute("StartTime").read<double>(), 0.5) << name;
    }
    // Two attributes are copied but one warning is expected, so it is given for the destination
    // and not again for each attribute.
    EXPECT_EQ(core_log.messages(), (strings {"warning: A leat one destination is null when copying attribute(s)"}));
}

TEST_F(EngineHelpers, GroupAttributesAreCopiedOntoSetsAndANullSourceOnlyWarns)
{
    ostrana::data_group platform = store.root().create_group("FP1");
    // Only one of the time attributes is present on the platform; a missing one must be passed
    // over without a warning.
    write_scalar(platform, "NumSamples", ostrana::data_type::dt_int64, std::int64_t {12});
    write_set(store.root(), "W", {1}, {1.0f});
    cm::group_handle source = nullptr;
    env.groups->retrieve_group(&source, root, "FP1");
    const cm::set_handle destination[] = {set_of("W")};

    cm::copy_group_attributes(source, destination, env.engine, cm::platform_time_attributes);
    // The second call has no source. It must leave what the first one copied, so NumSamples still
    // reads 12 below.
    cm::copy_group_attributes(nullptr, destination, env.engine, cm::platform_time_attributes);

    const ostrana::data_set set = store.root().retrieve_set("W");
    EXPECT_EQ(set.retrieve_attribute("NumSamples").read<std::int64_t>(), 12);
    EXPECT_FALSE(set.exists_attribute("StartTime")); // the source lacks it: nothing copied
    EXPECT_EQ(core_log.messages(), (strings {"warning: Null source used to copy attribute(s)"}));
}

TEST(EngineArrays, ReleasingAListOfThreeTextsFreesEveryBlockAndZeroesTheRecord)
{
    // The record owns five blocks: the dimensions, the array of pointers and the three texts. All
    // come from malloc or strdup, because memory handed to the release function must match the way
    // it frees.
    ostrana::engine_array list {};
    list.num_elements = 3;
    list.num_dimensions = 1;
    list.dimensions = static_cast<std::int64_t*>(std::malloc(sizeof(std::int64_t)));
    list.dimensions[0] = 3;
    char** texts = static_cast<char**>(std::malloc(3 * sizeof(char*)));
    for (int i = 0; i < 3; ++i)
        texts[i] = strdup("FP");
    list.data = texts;

    ostrana::plugins::release_engine_string_array(&list); // LeakSanitizer checks every block
    // Zeroing the counts and pointers is what allows the second call below: it finds nothing left
    // to free.
    EXPECT_EQ(list.num_elements, 0u);
    EXPECT_EQ(list.num_dimensions, 0u);
    EXPECT_EQ(list.dimensions, nullptr);
    EXPECT_EQ(list.data, nullptr);
    ostrana::plugins::release_engine_string_array(&list); // twice is harmless
}

TEST_F(EngineHelpers, MessagesKeepTheTextsUsersGaveAsTheyAre)
{
    // The user's text is an argument and not the format, so its percent signs must come through as
    // written. Were the finished message formatted a second time, %s, %d and %n would be taken as
    // conversions without arguments.
    env.add_message("Unknown location '%s'", "50%s%d%n");
    EXPECT_EQ(context.messages, (strings {"Unknown location '50%s%d%n'"}));
}

TEST_F(EngineHelpers, TheRunGuardTurnsExceptionsIntoMessages)
{
    // An exception must not leave the guard: each kind becomes a false return and one message.
    // std::bad_alloc is itself a std::exception, so it has to be recognised before the general
    // case to get its own text.
    EXPECT_FALSE(cm::run_guarded(&context, &ostrana::engine_call, "test.unit",
                                 [](const cm::call_environment&) -> bool { throw std::bad_alloc(); }));
    EXPECT_FALSE(cm::run_guarded(&context, &ostrana::engine_call, "test.unit",
                                 [](const cm::call_environment&) -> bool { throw std::length_error("vector"); }));
    // A thrown int has no what(), so the message can only name the callable.
    EXPECT_FALSE(cm::run_guarded(&context, &ostrana::engine_call, "test.unit",
                                 [](const cm::call_environment&) -> bool { throw 3; }));
    // Without an exception the guard returns the function's own result and adds no message, hence
    // three messages for four calls. The function also receives a usable environment.
    EXPECT_TRUE(cm::run_guarded(&context, &ostrana::engine_call, "test.unit",
                                [](const cm::call_environment& e) { return e.groups != nullptr; }));
    EXPECT_EQ(context.messages, (strings {"Not enough memory to run the callable 'test.unit'",
                                          "The callable 'test.unit' stopped on an error: vector",
                                          "The callable 'test.unit' stopped on an unknown error"}));
}

// The optional separates two answers that a plain number would confuse: {3, 1, 0} is a valid
// sequence of zero samples, while a wrong shape has no sample count at all.
TEST(PlatformShape, OnlyThreeByOneByAnyNonNegativeCountIsAVectorSequence)
{
    struct shape_case
    {
        std::vector<std::int64_t> dimensions;
        std::optional<std::int64_t> samples;
    };
    // The refused shapes vary the rule one way at a time: a negative count, a missing middle
    // dimension, an extra leading one, nine or three by three components, and no dimensions.
    const shape_case cases[] = {
        {{3, 1, 100}, 100},  {{3, 1, 0}, 0},   {{3, 1, -5}, std::nullopt}, {{3, 100}, std::nullopt},
        {{1, 3, 1, 100}, std::nullopt}, {{9, 1, 100}, std::nullopt}, {{3, 3, 100}, std::nullopt}, {{}, std::nullopt},
    };
    for (const shape_case& c : cases)
    {
        std::vector<std::int64_t> data = c.dimensions;
        std::int64_t count = static_cast<std::int64_t>(data.size());
        // The shape is itself passed as a one-dimensional array of integers: {3, 1, 100} becomes
        // three elements whose only dimension is 3. The record points into local variables, so it
        // is valid within this pass only.
        const ostrana::engine_array shape {data.size(), 1, &count, data.empty() ? nullptr : data.data()};
        EXPECT_EQ(cm::vector_sequence_samples(shape), c.samples) << ::testing::PrintToString(c.dimensions);
    }
}

// On an engine that cannot remove (an older core, without the fourth group table), nothing is
// removed: an attribute a run would leave behind on its own earlier result refuses the run, and
// so does an earlier result of its own where the run gives nothing; a set without its mark there
// is left with a warning. The marks are those of the callable running.
TEST_F(EngineHelpers, WithoutRemovalWhatTheRunWouldLeaveOfItsOwnRefusesItAndNothingIsRemoved)
{
    env.identifier = "test.classical-mechanics";
    // The table must exist beforehand; otherwise setting it to null would change nothing and the
    // test would not show the effect of its absence.
    ASSERT_NE(env.groups_v4, nullptr);
    env.groups_v4 = nullptr;
    // The earlier result has 2 samples and the run announces 4, but the different size is not what
    // refuses the run: the attribute is.
    ostrana::data_set result = write_set(store.root(), "Thigh/omega_SCS", {3, 1, 2}, std::vector<float>(6, 1.0f));
    write_scalar(result, "MetricType", ostrana::data_type::dt_string, "AngularVelocity");
    write_scalar(result, "FillGapType", ostrana::data_type::dt_string, "LinearInterpolation");
    write_scalar(result, "WrittenBy", ostrana::data_type::dt_string, "test.classical-mechanics");
    ostrana::data_set users = write_set(store.root(), "Thigh/v_COM", {3, 1, 2}, std::vector<float>(6, 1.0f));
    write_scalar(users, "WrittenBy", ostrana::data_type::dt_string, "another.callable");

    // The output declares MetricType only. FillGapType would therefore survive from the earlier
    // result and describe data it does not belong to. WrittenBy is not declared either, yet the
    // mark is not reported as a leftover.
    const cm::output_set output {root, "Thigh/omega_SCS", "Thigh/omega_SCS", {3, 1, 4}, {"MetricType"}};
    const cm::absent_output absent {root, "Thigh/v_COM", "Thigh/v_COM", true, {}};
    EXPECT_FALSE(cm::prepare_outputs(env, std::span(&output, 1), std::span(&absent, 1), {}));
    EXPECT_EQ(context.messages, strings {"The set 'Thigh/omega_SCS' holds the attribute 'FillGapType', which this run "
                                         "does not give it (remove the attribute to run again)"});

    // Without it, the run goes on; the set where it gives nothing, which it did not write, stays,
    // with a warning.
    store.root().retrieve_set("Thigh/omega_SCS").delete_attribute("FillGapType");
    // Messages accumulate in the context, so the refusal above is cleared before the next check.
    context.messages.clear();
    EXPECT_TRUE(cm::prepare_outputs(env, std::span(&output, 1), std::span(&absent, 1), {}));
    EXPECT_EQ(context.messages, strings {});
    EXPECT_TRUE(store.root().exists_set("Thigh/v_COM"));
    EXPECT_EQ(core_log.messages_starting_with("warning: "),
              strings {"The set 'Thigh/v_COM' was left as it is although this run gives it no result: it does not "
                       "bear the mark of this callable (the attribute 'WrittenBy' = 'test.classical-mechanics'), so it "
                       "may be a user's (remove it if an earlier run left it; results of versions of the plug-in "
                       "before the mark bear none)"});

    // Of its own, it cannot be removed: the run is refused.
    users.delete_attribute("WrittenBy");
    // The same set now bears the mark of the running callable. What was left with a warning
    // becomes a stale result of its own, and that refuses the run.
    write_scalar(users, "WrittenBy", ostrana::data_type::dt_string, "test.classical-mechanics");
    EXPECT_FALSE(cm::prepare_outputs(env, std::span(&output, 1), std::span(&absent, 1), {}));
    EXPECT_EQ(context.messages, strings {"Impossible to remove the set 'Thigh/v_COM', which an earlier run of this "
                                         "callable wrote and this run gives no result: the engine cannot remove a set "
                                         "(remove it to run again)"});
    // Even when the run is refused, the set stays in the store.
    EXPECT_TRUE(store.root().exists_set("Thigh/v_COM"));
}

// The mark is the running callable's identifier, as a text.
TEST_F(EngineHelpers, OnlyTheRunningCallablesIdentifierAsATextMarksItsResult)
{
    env.identifier = "classical-mechanics.body-kinematics";
    struct mark_case
    {
        // The text is printed when a case fails, put() writes the mark or nothing, and marked is
        // the answer expected.
        std::string what;
        std::function<void(ostrana::data_set&)> put;
        bool marked;
    };
    // The comparison is exact: a difference in case alone is no match, and an attribute of another
    // type must give false and not an error.
    const std::vector<mark_case> cases {
        {"no mark", [](ostrana::data_set&) {}, false},
        {"its identifier", [](ostrana::data_set& s) { write_scalar(s, "WrittenBy", ostrana::data_type::dt_string, "classical-mechanics.body-kinematics"); }, true},
        {"another callable's", [](ostrana::data_set& s) { write_scalar(s, "WrittenBy", ostrana::data_type::dt_string, "classical-mechanics.inertial-parameters"); }, false},
        {"its identifier in another case", [](ostrana::data_set& s) { write_scalar(s, "WrittenBy", ostrana::data_type::dt_string, "Classical-Mechanics.Body-Kinematics"); }, false},
        {"a number", [](ostrana::data_set& s) { write_scalar(s, "WrittenBy", ostrana::data_type::dt_int32, 1); }, false},
    };
    for (const mark_case& c : cases)
    {
        // Each case gets a new set, deleted at the end of the pass, so a mark from one case cannot
        // decide the next.
        ostrana::data_set set = write_set(store.root(), "Set", {3, 1, 2}, std::vector<float>(6, 1.0f));
        c.put(set);
        EXPECT_EQ(cm::bears_result_mark(env, set_of("Set")), c.marked) << c.what;
        store.root().delete_set("Set");
    }
}

} // namespace
