// "classical-mechanics.whole-centre-mass": the body's centre of mass, the sum of the segments'
// centres of mass weighted by their "MassScaleFactor" (used as given, not normalised). The
// declarations are declare_source_destination's.
#include "callables.h"
#include "engine_helpers.h"
#include "result_sets.h"
#include "segment_groups.h"
#include "sequence_sets.h"

#include <ostrana/classical_mechanics/inertial_parameters.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace ostrana::classical_mechanics {

// Adds up factor times position over the source's segment groups and writes the total as "p_COM"
// of the destination. A segment with neither a usable position nor a "MassScaleFactor" is passed
// over, while one that has a factor but no usable position ends the run. The first centre with
// samples fixes the length of the sum. The result is written only after the loop has gone through
// the segments, and the groups visited are handed to prepare_outputs as inputs.
bool run_whole_centre_mass(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, whole_centre_mass_identifier, [](const call_environment& env) {
        const std::optional<segments_of> source = source_segments(env);
        if (!source)
            return false;
        const std::optional<std::vector<std::string>> segment_names = source_segment_names(env, source->segments);
        if (!segment_names)
            return false;
        const std::optional<group_handle> destination = destination_group(env);
        if (!destination)
            return false;

        std::vector<float> sum;
        std::int64_t samples = 0;
        std::vector<group_handle> inputs;
        for (const std::string& name : *segment_names)
        {
            group_handle segment = nullptr;
            env.groups->retrieve_group(&segment, source->segments, name.c_str());
            // Recorded before the checks, so a segment that is passed over still counts as an
            // input.
            inputs.push_back(segment);
            // A weighted segment left out would give the centre of part of the body.
            if (!env.sets->exists_set(segment, "p_COM") && env.groups->exists_attribute(segment, "MassScaleFactor"))
            {
                env.add_message("No 'p_COM' dataset in group '%s', which has a 'MassScaleFactor'", name.c_str());
                return false;
            }
            const std::optional<sequence_set> positions = find_segment_sequence(env, segment, name, "p_COM", 3, 1);
            if (!positions)
            {
                // An absent or wrongly shaped position is tolerated only without a factor, since
                // such a segment has no weight to contribute.
                if (!env.groups->exists_attribute(segment, "MassScaleFactor"))
                    continue;
                env.add_message("The 'p_COM' dataset of group '%s', which has a 'MassScaleFactor', is not (3, 1, N)",
                                name.c_str());
                return false;
            }
            const std::int64_t n = positions->samples;
            const float factor = env.groups->read_attribute_float32(segment, "MassScaleFactor");
            // Zero, negative, NaN and infinite factors all stop the run; written as a negated
            // comparison, the first test is true for NaN too.
            if (!(factor > 0.0f) || !std::isfinite(factor))
            {
                env.add_message("Missing or incompatible attribute '%s' in group '%s'", "MassScaleFactor", name.c_str());
                return false;
            }
            const std::vector<float> p = read_sequence(env, positions->set, 3, n);
            // `samples` stays 0 until a centre with samples has been taken, so 0 means that there
            // is no length to compare with yet.
            if (n != samples && samples != 0)
            {
                env.add_message("Incompatible number of samples between centres of mass");
                return false;
            }
            // Also taken when both counts are 0; the length passed is then 0 and `sum` stays
            // empty.
            if (n == samples)
                add_weighted_sequence(sum.data(), p.data(), factor, 3 * samples);
            else
            {
                // The first centre with samples sizes the sum and is assigned to it. Factors 0.6
                // and 0.4 on x values 10 and 20 give 6 here and 14 after the next segment; 0.3 and
                // 0.2 would give 7, as nothing divides by the total of the factors.
                samples = n;
                sum.resize(p.size());
                for (std::size_t i = 0; i < p.size(); ++i)
                    sum[i] = factor * p[i];
            }
        }
        // No centre with samples: nothing is written, and an earlier centre would pass for this one.
        if (samples == 0)
        {
            const absent_output centre {*destination, "p_COM", "p_COM", false, {}};
            return prepare_outputs(env, {}, std::span(&centre, 1), inputs);
        }
        // `sum` holds 3 * samples floats as x, y and z runs, which is the layout of this shape.
        const output_set output {*destination, "p_COM", "p_COM", {3, 1, samples}, {"MetricType"}};
        if (!prepare_outputs(env, std::span(&output, 1), {}, inputs))
            return false;
        return write_output_set(env, output, sum.data(),
                                [&](set_handle set) { env.sets->create_attribute_string(set, "MetricType", "Position"); });
    });
}

} // namespace ostrana::classical_mechanics
