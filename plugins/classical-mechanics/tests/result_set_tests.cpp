// The result sets' checks on an engine that cannot remove (an older core, without the fourth group
// table): nothing is removed, an attribute a run would leave behind refuses the run, and a set
// where the run gives nothing is left with a warning.
#include "store_support.h"

#include "call_environment.h"
#include "result_sets.h"

#include <ostrana/call_context.h>
#include <ostrana/data_store.h>
#include <ostrana/engine_call.h>
#include <ostrana/flow_operation_builder.h>
#include <ostrana/logger.h>

#include <ostrana_testing/log_capture.h>

#include <gtest/gtest.h>

namespace {

namespace cm = ostrana::classical_mechanics;
using classical_mechanics_testing::write_scalar;
using classical_mechanics_testing::write_set;
using strings = std::vector<std::string>;

class ResultSetsWithoutRemoval : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set_ostrana_logger(core_log.stream());
        const auto made = cm::make_call_environment(&context, &ostrana::engine_call);
        ASSERT_TRUE(made);
        env = *made;
        ASSERT_NE(env.groups_v4, nullptr);
        env.groups_v4 = nullptr;
        root = cm::root_group(env);
    }

    ostrana_testing::log_capture core_log {"ostrana"};
    ostrana::data_store store;
    ostrana::flow_operation_builder builder {"test.classical-mechanics"};
    ostrana::callable_builder_context context {&builder, store.root(), nullptr};
    cm::call_environment env;
    cm::group_handle root = nullptr;
};

TEST_F(ResultSetsWithoutRemoval, AnAttributeTheRunWouldLeaveRefusesItAndNothingIsRemoved)
{
    ostrana::data_set result = write_set(store.root(), "Thigh/omega_SCS", {3, 1, 2}, std::vector<float>(6, 1.0f));
    write_scalar(result, "MetricType", ostrana::data_type::dt_string, "AngularVelocity");
    write_scalar(result, "FillGapType", ostrana::data_type::dt_string, "LinearInterpolation");
    write_set(store.root(), "Thigh/v_COM", {3, 1, 2}, std::vector<float>(6, 1.0f));

    const cm::output_set output {root, "Thigh/omega_SCS", "Thigh/omega_SCS", {3, 1, 4}, {"MetricType"}};
    const cm::absent_output absent {root, "Thigh/v_COM", "Thigh/v_COM", {3, 1}, true, {}};
    EXPECT_FALSE(cm::prepare_outputs(env, std::span(&output, 1), std::span(&absent, 1), {}));
    EXPECT_EQ(context.messages, strings {"The set 'Thigh/omega_SCS' holds the attribute 'FillGapType', which this run "
                                         "does not give it (remove the attribute to run again)"});

    // Without it, the run goes on; the set where it gives nothing stays, with a warning.
    store.root().retrieve_set("Thigh/omega_SCS").delete_attribute("FillGapType");
    context.messages.clear();
    EXPECT_TRUE(cm::prepare_outputs(env, std::span(&output, 1), std::span(&absent, 1), {}));
    EXPECT_EQ(context.messages, strings {});
    EXPECT_TRUE(store.root().exists_set("Thigh/v_COM"));
    EXPECT_EQ(core_log.messages_starting_with("warning: "),
              strings {"warning: The set 'Thigh/v_COM' was left as it is although this run gives it no result: the "
                       "engine cannot remove it (remove it if an earlier run left it)"});
}

} // namespace
