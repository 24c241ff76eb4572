// "classical-mechanics.body-kinematics": angular rates of the segments from their poses, and the
// velocity and acceleration of their centres of mass, by finite differences over time.
#include "callables.h"
#include "engine_helpers.h"
#include "segment_groups.h"
#include "sequence_sets.h"

#include <ostrana/classical_mechanics/angular_rates.h>
#include <ostrana/classical_mechanics/finite_differences.h>

#include <array>
#include <optional>
#include <string>

namespace ostrana::classical_mechanics {
namespace {

struct sampled_set
{
    set_handle set = nullptr;
    std::int64_t samples = 0;
    float dt = 0.0f;
};

// The set `name` of the segment, of shape (rows, columns, N) with a positive "SampleRate"; none
// after the message that says why (a missing set only traces).
std::optional<sampled_set> find_sampled_set(const call_environment& env, group_handle segment,
                                            const std::string& segment_name, const char* name, std::int64_t rows,
                                            std::int64_t columns)
{
    const std::optional<sequence_set> found = find_segment_sequence(env, segment, segment_name, name, rows, columns);
    if (!found)
        return std::nullopt;
    if (!env.sets->exists_attribute(found->set, "SampleRate"))
    {
        env.add_message("No 'SampleRate' attribute in the dataset '%s/%s'", segment_name.c_str(), name);
        return std::nullopt;
    }
    const float rate = env.sets->read_attribute_float32(found->set, "SampleRate");
    if (rate <= 0.0f)
    {
        env.add_message("Negative or null value for the 'SampleRate' attribute in the dataset '%s/%s'",
                        segment_name.c_str(), name);
        return std::nullopt;
    }
    return sampled_set {found->set, found->samples, 1.0f / rate};
}

// Writes a (3, 1, N) result beside the segment's other results, described by its source set.
bool write_vector_result(const call_environment& env, group_handle target, const std::string& segment_name,
                         const char* name, const std::vector<float>& values, const sampled_set& source,
                         const char* metric)
{
    const std::array<std::int64_t, 3> dimensions {3, 1, source.samples};
    const std::optional<set_handle> set =
        write_output_set(env, target, name, dimensions, values.data(), segment_name + "/" + name);
    if (!set)
        return false;
    describe_output_set(env, *set, source.set, metric);
    return true;
}

// The segment's results; false when a result set could not be written, which ends the run.
bool process_segment(const call_environment& env, group_handle segment, group_handle target,
                     const std::string& name, finite_difference_method method)
{
    const std::optional<sampled_set> pose = find_sampled_set(env, segment, name, "T_SCS", 4, 4);
    if (!pose)
        return true;
    {
        const std::int64_t n = pose->samples;
        const std::vector<float> poses = read_sequence(env, pose->set, 16, n);
        std::vector<float> omega = sequence_buffer(3, n);
        std::vector<float> alpha = sequence_buffer(3, n);
        angular_rates(poses.data(), n, pose->dt, method, omega.data(), alpha.data());
        if (!write_vector_result(env, target, name, "omega_SCS", omega, *pose, "AngularVelocity") ||
            !write_vector_result(env, target, name, "alpha_SCS", alpha, *pose, "AngularAcceleration"))
            return false;
    }

    const std::optional<sampled_set> position = find_sampled_set(env, segment, name, "p_COM", 3, 1);
    if (!position)
        return true;
    const std::int64_t n = position->samples;
    const std::vector<float> p = read_sequence(env, position->set, 3, n);
    std::vector<float> v = sequence_buffer(3, n);
    std::vector<float> a = sequence_buffer(3, n);
    first_derivative(v.data(), p.data(), 3, n, position->dt);
    second_derivative_by(method, a.data(), p.data(), v.data(), 3, n, position->dt);
    return write_vector_result(env, target, name, "v_COM", v, *position, "Velocity") &&
           write_vector_result(env, target, name, "a_COM", a, *position, "Acceleration");
}

} // namespace

void declare_body_kinematics(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"FiniteDifferenceMethod: string = \"Direct\"", true}});
}

bool run_body_kinematics(context_handle context, engine_call_function engine)
{
    return run_guarded(context, engine, body_kinematics_identifier, [](const call_environment& env) {
        const std::optional<segments_of> source = source_segments(env);
        if (!source)
            return false;
        const std::optional<segments_of> destination = destination_segments(env);
        if (!destination)
            return false;

        const std::string method_text = text_argument(env, "FiniteDifferenceMethod");
        finite_difference_method method {};
        if (method_text == "Direct")
            method = finite_difference_method::direct;
        else if (method_text == "Cascade")
            method = finite_difference_method::cascade;
        else
        {
            env.add_message("Invalid finite difference method. Only the methods \"Direct\" and \"Cascade\" are supported.");
            return false;
        }

        for (const std::string& name : child_group_names(env, source->segments))
        {
            group_handle segment = nullptr;
            env.groups->retrieve_group(&segment, source->segments, name.c_str());
            const std::optional<group_handle> target = retrieve_or_create_group(env, destination->segments, name.c_str());
            if (!target)
            {
                env.add_message("Impossible to retrieve or create the group 'Segments/%s' in the destination group",
                                name.c_str());
                continue;
            }
            if (!process_segment(env, segment, *target, name, method))
                return false;
        }
        return true;
    });
}

} // namespace ostrana::classical_mechanics
