// The segment callables of the classical mechanics plug-in run through the host on an in-memory
// store of 15 segments of 10,000 samples (a gait capture tiled, as its users run them): a re-run
// into a destination that holds the previous run's results (checked, taken over whole), timed
// beside a first run into an empty destination on the same inputs (a fixed count of iterations:
// the store keeps the space of every destination removed).
#include "bench_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_store.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t segment_count = 15;
constexpr std::int64_t sample_count = 10'000;

void write_floats(ostrana::data_set set, const std::vector<float>& values)
{
    // Only a pointer is handed over, so values must hold as many floats as the set has elements.
    set.select(set.shape(false), false).write(values.data());
}

// Segment k turns about Z and moves along X at its own pace; every pose is a rotation.
void add_segment(ostrana::data_group segments, std::int64_t k)
{
    ostrana::data_group segment = segments.create_group("S" + std::to_string(k));
    const std::int64_t n = sample_count;
    // Zero-filled, so the loop below sets only the entries of each 4 by 4 matrix that can differ
    // from zero.
    std::vector<float> poses(static_cast<std::size_t>(16 * n), 0.0f);
    std::vector<float> centres(static_cast<std::size_t>(3 * n), 0.0f);
    for (std::int64_t i = 0; i < n; ++i)
    {
        // Segment 0 turns by 0.01 radians per sample, segment 14 by 0.15, so no two segments carry
        // the same motion.
        const double angle = 0.01 * static_cast<double>((k + 1) * i);
        // The sample index runs fastest: all n values of one matrix entry lie side by side,
        // entries following row by row. With n = 10,000, entry (0, 3) of sample 5 is at 3 * 10,000
        // + 5 = 30,005. This is the order of the shape {4, 4, n} given to the set below, and both
        // have to change together.
        const auto at = [&](int r, int c) -> float& { return poses[static_cast<std::size_t>((4 * r + c) * n + i)]; };
        at(0, 0) = static_cast<float>(std::cos(angle));
        at(0, 1) = static_cast<float>(-std::sin(angle));
        at(1, 0) = static_cast<float>(std::sin(angle));
        at(1, 1) = static_cast<float>(std::cos(angle));
        at(2, 2) = 1.0f;
        at(0, 3) = static_cast<float>(i);
        at(3, 3) = 1.0f;
        for (std::int64_t c = 0; c < 3; ++c)
            centres[static_cast<std::size_t>(c * n + i)] = static_cast<float>((c + 1) * i + k);
    }
    ostrana::data_set pose = segment.create_set("T_SCS", ostrana::data_shape{4, 4, n}, ostrana::dt_float32);
    write_floats(pose, poses);
    pose.create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32).write(100.0f);
    pose.create_attribute("StartTime", ostrana::data_shape(), ostrana::dt_float64).write(0.0);
    ostrana::data_set centre = segment.create_set("p_COM", ostrana::data_shape{3, 1, n}, ostrana::dt_float32);
    write_floats(centre, centres);
    centre.create_attribute("SampleRate", ostrana::data_shape(), ostrana::dt_float32).write(100.0f);
    segment.create_attribute("p_COM^SCS", ostrana::data_shape{3}, ostrana::dt_float32)
        .write_values(std::vector<float>{1.0f, 2.0f, 3.0f});
    // Read as a 3 by 3 matrix the nine values are symmetric, so row order and column order mean
    // the same.
    segment.create_attribute("I_COM^SCS", ostrana::data_shape{9}, ostrana::dt_float32)
        .write_values(std::vector<float>{4, 1, 0, 1, 5, 0, 0, 0, 6});
}

// Builds the configuration for one run. Only the destination differs between the two sides of a
// pair, so both read the same inputs under "In".
nlohmann::json request(const std::string& unit, const std::string& destination)
{
    nlohmann::json configuration{{"callable_unit", "classical-mechanics." + unit},
                                 {"SourceGroup", "In"},
                                 {"DestinationGroup", destination}};
    if (unit == "euler-angles")
    {
        std::vector<std::string> segments;
        // These names must match the groups add_segment creates, S0 to S14.
        for (std::int64_t k = 0; k < segment_count; ++k)
            segments.push_back("S" + std::to_string(k));
        // The outer braces become a JSON object because each element is a pair starting with a
        // string; {2, 0, 1} does not have that form and stays an array. update adds these members
        // beside the three set above.
        configuration.update({{"SegmentsList", segments}, {"Sequence", {2, 0, 1}}, {"IntrinsicRotations", true}});
    }
    return configuration;
}

void classical_mechanics_rerun(benchmark::State& state, const std::string& unit)
{
    // Checked before the store is filled, so a missing plug-in costs no setup. After the skip the
    // function has to return by itself.
    if (!bench::load_plugin_once(CLASSICAL_MECHANICS_PLUGIN))
    {
        state.SkipWithError("the classical mechanics plug-in did not load");
        return;
    }
    ostrana::data_store store;
    ostrana::data_group trial = store.root().create_group("Trial");
    ostrana::data_group segments = trial.create_group("In/Segments");
    for (std::int64_t k = 0; k < segment_count; ++k)
        add_segment(segments, k);
    // An untimed run fills "Out" before the loop, so that even the first timed run into it meets
    // earlier results. Its outcome starts the flag that both sides carry on.
    bool succeeded = static_cast<bool>(ostrana::callable_builder().evaluate(trial, request(unit, "Out")));
    bench::run_paired(
        state,
        [&] {
            return bench::seconds_of([&] {
                // The evaluation stands left of the && so that it runs even after an earlier
                // failure; the other way round, a failed run would turn all later ones into empty
                // timings. One failure still keeps the flag false to the end.
                succeeded = static_cast<bool>(ostrana::callable_builder().evaluate(trial, request(unit, "Out"))) &&
                            succeeded;
            });
        },
        [&] {
            // Removing the previous iteration's results stays outside seconds_of, so the baseline
            // counts the run alone. In the first iteration there is no such group yet.
            if (trial.exists_group("Fresh"))
                trial.delete_group("Fresh");
            return bench::seconds_of([&] {
                succeeded = static_cast<bool>(ostrana::callable_builder().evaluate(trial, request(unit, "Fresh"))) &&
                            succeeded;
            });
        });
    // Reported once after the loop, for a failure in the untimed run or on either side.
    if (!succeeded)
        state.SkipWithError("a run failed");
}

// The second argument names the case in the output, the third is the callable's name without its
// prefix. Manual time is required because run_paired sets each iteration's time itself. Twenty
// iterations make 21 runs into "Out", counting the untimed one, and 20 into "Fresh".
BENCHMARK_CAPTURE(classical_mechanics_rerun, body_kinematics, std::string("body-kinematics"))
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(classical_mechanics_rerun, inertial_parameters, std::string("inertial-parameters"))
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
// The one case for which request adds the segment list and the sequence.
BENCHMARK_CAPTURE(classical_mechanics_rerun, euler_angles, std::string("euler-angles"))
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace
