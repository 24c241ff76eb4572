// "classical-mechanics.body-kinematics": angular rates of the segments from their poses, and the
// velocity and acceleration of their centres of mass, by finite differences over time.
#include "callables.h"
#include "engine_helpers.h"
#include "result_sets.h"
#include "segment_groups.h"
#include "sequence_sets.h"

#include <ostrana/classical_mechanics/angular_rates.h>
#include <ostrana/classical_mechanics/finite_differences.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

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

// A (3, 1, N) result beside the segment's other results, described by its source set.
output_set vector_result(const call_environment& env, group_handle target, const std::string& segment_name,
                         const char* name, const sampled_set& source)
{
    output_set output {target, name, segment_name + "/" + name, {3, 1, source.samples}, {}};
    output.attributes = attributes_present(env, source.set, time_attributes);
    output.attributes.emplace_back("MetricType");
    return output;
}

bool write_vector_result(const call_environment& env, const output_set& output, const float* values,
                         const sampled_set& source, const char* metric)
{
    return write_output_set(env, output, values,
                            [&](set_handle set) { describe_output_set(env, set, source.set, metric); });
}

// What the run writes for one segment: the rates of its poses, and the derivatives of its centre
// of mass, each when its source can be used.
struct segment_work
{
    struct part
    {
        sampled_set source;
        std::array<output_set, 2> outputs;
    };
    std::optional<part> pose;     // omega_SCS, alpha_SCS
    std::optional<part> position; // v_COM, a_COM
};

// The segment's usable sources, after the messages about the others; the result names it leaves
// unmade are added to absent.
segment_work plan_segment(const call_environment& env, group_handle segment, group_handle target,
                          const std::string& name, std::vector<absent_output>& absent)
{
    segment_work work;
    // The run makes the segment's group in any case: emptied, it stays.
    const auto leave = [&](std::initializer_list<const char*> results) {
        for (const char* result : results)
            absent.push_back({target, result, name + "/" + result, false, {}});
    };
    const std::optional<sampled_set> pose = find_sampled_set(env, segment, name, "T_SCS", 4, 4);
    if (!pose)
    {
        leave({"omega_SCS", "alpha_SCS", "v_COM", "a_COM"});
        return work;
    }
    work.pose = segment_work::part {*pose,
                                    {vector_result(env, target, name, "omega_SCS", *pose),
                                     vector_result(env, target, name, "alpha_SCS", *pose)}};
    const std::optional<sampled_set> position = find_sampled_set(env, segment, name, "p_COM", 3, 1);
    if (!position)
    {
        leave({"v_COM", "a_COM"});
        return work;
    }
    work.position = segment_work::part {*position,
                                        {vector_result(env, target, name, "v_COM", *position),
                                         vector_result(env, target, name, "a_COM", *position)}};
    return work;
}

// The working buffers of a run, kept from one segment to the next: a run over many long segments
// then asks the allocator for them once, rather than returning them and faulting them in again
// segment after segment. Every use overwrites what it reads back.
struct kinematics_buffers
{
    std::vector<float> poses;
    std::vector<float> rates;
    std::vector<float> first;
    std::vector<float> second;
    std::vector<float> centres;

    // The buffer, holding at least `size` floats.
    static float* sized(std::vector<float>& buffer, std::size_t size)
    {
        if (buffer.size() < size)
            buffer.resize(size);
        return buffer.data();
    }
};

// The whole set's c runs of n samples, read into the buffer.
const float* read_into(const call_environment& env, std::vector<float>& buffer, set_handle set, std::int64_t c,
                       std::int64_t n)
{
    float* values = kinematics_buffers::sized(buffer, sample_floats(c, n));
    if (n > 0)
        read_whole_set(env.sets, set, values);
    return values;
}

// The segment's results; false when a result set could not be written, which ends the run.
bool process_segment(const call_environment& env, const segment_work& work, finite_difference_method method,
                     kinematics_buffers& buffers)
{
    if (work.pose)
    {
        const sampled_set& pose = work.pose->source;
        const std::int64_t n = pose.samples;
        const float* poses = read_into(env, buffers.poses, pose.set, 16, n);
        float* omega = kinematics_buffers::sized(buffers.first, sample_floats(3, n));
        float* alpha = kinematics_buffers::sized(buffers.second, sample_floats(3, n));
        angular_rates(poses, n, pose.dt, method, omega, alpha,
                      kinematics_buffers::sized(buffers.rates, angular_rates_workspace(n)));
        if (!write_vector_result(env, work.pose->outputs[0], omega, pose, "AngularVelocity") ||
            !write_vector_result(env, work.pose->outputs[1], alpha, pose, "AngularAcceleration"))
            return false;
    }
    if (!work.position)
        return true;
    const sampled_set& position = work.position->source;
    const std::int64_t n = position.samples;
    const float* p = read_into(env, buffers.centres, position.set, 3, n);
    float* v = kinematics_buffers::sized(buffers.first, sample_floats(3, n));
    float* a = kinematics_buffers::sized(buffers.second, sample_floats(3, n));
    first_derivative(v, p, 3, n, position.dt);
    second_derivative_by(method, a, p, v, 3, n, position.dt);
    return write_vector_result(env, work.position->outputs[0], v, position, "Velocity") &&
           write_vector_result(env, work.position->outputs[1], a, position, "Acceleration");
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
        const std::optional<std::vector<std::string>> segment_names = source_segment_names(env, source->segments);
        if (!segment_names)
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

        // Every segment is looked at and every result set checked before the first is written, so
        // that a refused run changes none.
        std::vector<segment_work> plan;
        std::vector<absent_output> absent;
        std::vector<group_handle> inputs;
        for (const std::string& name : *segment_names)
        {
            group_handle segment = nullptr;
            env.groups->retrieve_group(&segment, source->segments, name.c_str());
            inputs.push_back(segment);
            const std::optional<group_handle> target = retrieve_or_create_group(env, destination->segments, name.c_str());
            if (!target)
            {
                env.add_message("Impossible to retrieve or create the group 'Segments/%s' in the destination group",
                                name.c_str());
                continue;
            }
            plan.push_back(plan_segment(env, segment, *target, name, absent));
        }
        std::vector<output_set> outputs;
        for (const segment_work& work : plan)
            for (const auto* part : {&work.pose, &work.position})
                if (*part)
                    outputs.insert(outputs.end(), (*part)->outputs.begin(), (*part)->outputs.end());
        if (!prepare_outputs(env, outputs, absent, inputs))
            return false;

        kinematics_buffers buffers;
        for (const segment_work& work : plan)
            if (!process_segment(env, work, method, buffers))
                return false;
        return true;
    });
}

} // namespace ostrana::classical_mechanics
