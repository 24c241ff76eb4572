// The chain of segment and joint callables run again after its inputs changed, into the source
// group itself and into another group: each re-run must give, set by set and attribute by
// attribute, what a fresh run of the chain on the same inputs gives (a callable that refuses the
// re-run, as the fresh run does, leaves its earlier result as it was).
#include "chain_support.h"
#include "plugin_support.h"

#include <ostrana_testing/group_contents.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace classical_mechanics_testing;
using ostrana_testing::group_contents;
using strings = std::vector<std::string>;

// A change of the inputs between the first run and the re-runs, applied to each segment's inputs.
struct input_change
{
    std::string what;
    std::function<void(const std::string& segment, segment_inputs&)> apply;
};

const std::vector<input_change>& input_changes()
{
    static const std::vector<input_change> changes {
        {"the same inputs", [](const std::string&, segment_inputs&) {}},
        {"other samples, values and rates",
         [](const std::string&, segment_inputs& in) {
             in.n = 9;
             in.phase += 0.5f;
         }},
        {"no start times", [](const std::string&, segment_inputs& in) { in.start_time = false; }},
        {"a segment's poses gone",
         [](const std::string& segment, segment_inputs& in) {
             if (segment == "S1")
                 in.pose = false;
         }},
        {"a segment's centre of mass constant gone",
         [](const std::string& segment, segment_inputs& in) {
             if (segment == "S1")
                 in.centre_constant = false;
         }},
        {"the reference segment's poses gone",
         [](const std::string& segment, segment_inputs& in) {
             if (segment == "S0")
                 in.pose = false;
         }},
        {"a segment's poses of another shape",
         [](const std::string& segment, segment_inputs& in) {
             if (segment == "S1")
                 in.pose_rows_columns = {3, 3};
         }},
        {"a segment's poses without a sample rate",
         [](const std::string& segment, segment_inputs& in) {
             if (segment == "S1")
                 in.pose_rate = false;
         }},
    };
    return changes;
}

const strings segment_names {"S0", "S1", "S2", "S3"};

// The inputs of the four segments, changed or not. With another destination, the source's
// segments hold measured centres of mass, which body kinematics and the whole centre of mass
// read; in place they read the inertial parameters' results.
void put_inputs(ostrana::data_group trial, bool in_place, const input_change* change)
{
    for (std::size_t k = 0; k < segment_names.size(); ++k)
    {
        segment_inputs in {.phase = 1.0f + 0.25f * static_cast<float>(k), .users_centre = !in_place};
        if (change != nullptr)
            change->apply(segment_names[k], in);
        put_chain_segment(trial, segment_names[k], in);
    }
}

class ChainReruns : public ClassicalMechanicsPlugin
{
protected:
    struct fresh_store
    {
        ostrana::data_store store;
        ostrana::data_group trial = store.root().create_group("Trial");
    };

    // Expects the store after a re-run to hold what the fresh store holds. A whole centre of mass
    // that both refused leaves, here, the centre an earlier run gave, as it was before the re-run.
    static void expect_as_fresh(const strings& outcomes, const strings& before, const strings& after,
                                const strings& fresh, const std::string& destination)
    {
        strings here = after;
        strings there = fresh;
        for (const std::string& outcome : outcomes)
        {
            if (outcome.find(": 0") != std::string::npos)
                continue;
            ASSERT_TRUE(outcome.starts_with("classical-mechanics.whole-centre-mass:")) << outcome;
            const std::string centre = destination + "/p_COM";
            EXPECT_EQ(set_lines(after, centre), set_lines(before, centre));
            for (strings* lines : {&here, &there})
                std::erase_if(*lines, [&centre](const std::string& line) {
                    return line.starts_with("/" + centre + " ") || line.starts_with("/" + centre + "@");
                });
        }
        EXPECT_EQ(here, there);
    }
};

TEST_F(ChainReruns, EachRerunGivesWhatAFreshRunGivesInPlaceAndElsewhere)
{
    for (const std::string destination : {"In", "Out"})
        for (const input_change& change : input_changes())
        {
            SCOPED_TRACE(destination + ", " + change.what);
            const bool in_place = destination == "In";
            for (const char* group : {"In", "Out"})
                if (trial.exists_group(group))
                    trial.delete_group(group);
            put_inputs(trial, in_place, nullptr);
            for (const std::string& outcome : run_chain(trial, destination))
                EXPECT_TRUE(outcome.ends_with(": 0")) << outcome;

            put_inputs(trial, in_place, &change);
            fresh_store fresh;
            put_inputs(fresh.trial, in_place, &change);
            const strings fresh_outcomes = run_chain(fresh.trial, destination);
            const strings fresh_contents = group_contents(fresh.trial);
            // Twice: a re-run of a re-run too.
            for (int round = 1; round <= 2; ++round)
            {
                SCOPED_TRACE("re-run " + std::to_string(round));
                const strings before = group_contents(trial);
                const strings outcomes = run_chain(trial, destination);
                EXPECT_EQ(outcomes, fresh_outcomes);
                expect_as_fresh(outcomes, before, group_contents(trial), fresh_contents, destination);
            }
        }
}

// What the whole centre of mass made of a centre of mass that an earlier run left in place.
TEST_F(ChainReruns, InPlaceTheWholeCentreOfMassNeverReadsACentreAnEarlierRunLeft)
{
    put_inputs(trial, true, nullptr);
    run_chain(trial, "In");
    segment_inputs without_poses {.phase = 1.25f, .pose = false};
    put_chain_segment(trial, "S1", without_poses);
    const strings outcomes = run_chain(trial, "In");
    EXPECT_FALSE(trial.exists_set("In/Segments/S1/p_COM"));
    for (const char* result : {"p_COM", "I_COM", "omega_SCS", "alpha_SCS", "v_COM", "a_COM"})
        EXPECT_FALSE(trial.exists_set(std::string("In/Segments/S1/") + result)) << result;
    EXPECT_EQ(outcomes[2], "classical-mechanics.whole-centre-mass: 32 | Failure(s) when evaluating callable "
                           "'classical-mechanics.whole-centre-mass@0.0.0': | No 'p_COM' dataset in group 'S1', which "
                           "has a 'MassScaleFactor'");
}

} // namespace
