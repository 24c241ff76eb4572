// The segment and joint callables run one after the other as a pipeline runs them (inertial
// parameters, body kinematics, whole centre of mass, Euler angles, rotation vectors), from the
// source group "In" into a destination group that is "In" itself or another one, on segments whose
// inputs a test gives and changes between runs.
#pragma once

#include "store_support.h"

#include <ostrana/callable_builder.h>
#include <ostrana/data_group.h>

#include <nlohmann/json.hpp>

#include <pembrix/status.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace classical_mechanics_testing {

// The inputs of one segment group of "In", each given or not.
struct segment_inputs
{
    std::int64_t n = 6;
    float phase = 1.0f;
    bool pose = true;
    std::vector<std::int64_t> pose_rows_columns {4, 4};
    bool pose_rate = true;
    bool start_time = true;
    bool centre_constant = true;
    bool inertia_constant = true;
    bool users_centre = false; // a measured p_COM set, as the whole centre of mass reads it
};

// n poses turning about Z by `phase` + 0.2 k and about X by 0.1 k, moving along every axis.
inline std::vector<float> chain_poses(std::int64_t n, float phase)
{
    std::vector<float> runs(static_cast<std::size_t>(16 * n), 0.0f);
    const auto at = [&runs, n](int r, int c, std::int64_t k) -> float& {
        return runs[static_cast<std::size_t>((4 * r + c) * n + k)];
    };
    for (std::int64_t k = 0; k < n; ++k)
    {
        const float a = phase + 0.2f * static_cast<float>(k);
        const float b = 0.1f * static_cast<float>(k);
        // R = Rz(a) Rx(b)
        at(0, 0, k) = std::cos(a);
        at(0, 1, k) = -std::sin(a) * std::cos(b);
        at(0, 2, k) = std::sin(a) * std::sin(b);
        at(1, 0, k) = std::sin(a);
        at(1, 1, k) = std::cos(a) * std::cos(b);
        at(1, 2, k) = -std::cos(a) * std::sin(b);
        at(2, 1, k) = std::sin(b);
        at(2, 2, k) = std::cos(b);
        for (int r = 0; r < 3; ++r)
            at(r, 3, k) = static_cast<float>((r + 1) * k) * phase + 10.0f * static_cast<float>(r);
        at(3, 3, k) = 1.0f;
    }
    return runs;
}

inline std::vector<float> chain_centres(std::int64_t n, float phase)
{
    std::vector<float> runs;
    for (int c = 1; c <= 3; ++c)
        for (std::int64_t k = 0; k < n; ++k)
            runs.push_back(phase * static_cast<float>(c * k * k) + static_cast<float>(c));
    return runs;
}

// The group of segment `name` in "In" below the trial group (made when missing), without the
// inputs a test puts there: its poses, its constants and mass factor, and its centre of mass when
// a measured one is to be given (a centre there may be a result: only a user's replaces it).
// Whatever else it holds stays.
inline ostrana::data_group cleared_segment(ostrana::data_group trial, const std::string& name, bool users_centre)
{
    const std::string path = "In/Segments/" + name;
    ostrana::data_group segment = trial.exists_group(path) ? trial.retrieve_group(path) : trial.create_group(path);
    if (segment.exists_set("T_SCS"))
        segment.delete_set("T_SCS");
    if (users_centre && segment.exists_set("p_COM"))
        segment.delete_set("p_COM");
    for (const char* attribute : {"p_COM^SCS", "I_COM^SCS", "MassScaleFactor"})
        if (segment.exists_attribute(attribute))
            segment.delete_attribute(attribute);
    return segment;
}

// Puts the inputs of segment `name` into "In" below the trial group, in place of those it held.
inline void put_chain_segment(ostrana::data_group trial, const std::string& name, const segment_inputs& in)
{
    ostrana::data_group segment = cleared_segment(trial, name, in.users_centre);
    if (in.pose)
    {
        const std::int64_t rows = in.pose_rows_columns[0];
        const std::int64_t columns = in.pose_rows_columns[1];
        std::vector<float> values = chain_poses(in.n, in.phase);
        values.resize(static_cast<std::size_t>(rows * columns * in.n));
        ostrana::data_set pose = write_set(segment, "T_SCS", {rows, columns, in.n}, values);
        if (in.pose_rate)
            write_scalar(pose, "SampleRate", ostrana::data_type::dt_float32, 100.0f * in.phase);
        if (in.start_time)
            write_scalar(pose, "StartTime", ostrana::data_type::dt_float64, 0.5 * in.phase);
    }
    if (in.users_centre)
    {
        ostrana::data_set centre = write_set(segment, "p_COM", {3, 1, in.n}, chain_centres(in.n, in.phase));
        write_scalar(centre, "SampleRate", ostrana::data_type::dt_float32, 50.0f * in.phase);
        if (in.start_time)
            write_scalar(centre, "StartTime", ostrana::data_type::dt_float64, 0.25 * in.phase);
    }
    if (in.centre_constant)
        write_floats(segment, "p_COM^SCS", {in.phase, 2.0f, 3.0f});
    if (in.inertia_constant)
        write_floats(segment, "I_COM^SCS", {4, 1, 0, 1, 5, 0, 0, 0, in.phase});
    write_scalar(segment, "MassScaleFactor", ostrana::data_type::dt_float32, 0.25f + 0.125f * in.phase);
}

// The requests of the chain from "In" into the destination: the joint callables take the
// segments S1 to S3 relative to S0.
inline std::vector<nlohmann::json> chain_requests(const std::string& destination)
{
    const auto request = [&destination](const std::string& unit, nlohmann::json more = nlohmann::json::object()) {
        nlohmann::json r {{"callable_unit", "classical-mechanics." + unit}, {"SourceGroup", "In"},
                          {"DestinationGroup", destination}};
        r.update(more);
        return r;
    };
    const nlohmann::json joints {{"SegmentsList", {"S1", "S2", "S3"}}, {"SegmentReference", "S0"}};
    nlohmann::json euler = joints;
    euler.update({{"Sequence", {2, 0, 1}}, {"IntrinsicRotations", true}, {"Degrees", true}});
    return {request("inertial-parameters"), request("body-kinematics"), request("whole-centre-mass"),
            request("euler-angles", euler), request("rotation-vector", joints)};
}

// The outcome of each callable of the chain, its value and messages, as lines.
inline std::vector<std::string> run_chain(ostrana::data_group trial, const std::string& destination)
{
    std::vector<std::string> outcomes;
    for (const nlohmann::json& request : chain_requests(destination))
    {
        const pembrix::status status = ostrana::callable_builder().evaluate(trial, request);
        std::string line = request["callable_unit"].get<std::string>() + ": " + std::to_string(status.value());
        for (const std::string& message : status.contextual_messages())
            line += " | " + message;
        outcomes.push_back(line);
    }
    return outcomes;
}

// The lines of group_contents (of the group holding `path`'s first link) that describe the set at
// `path` below the group: its values and its attributes.
inline std::vector<std::string> set_lines(const std::vector<std::string>& contents, const std::string& path)
{
    std::vector<std::string> out;
    for (const std::string& line : contents)
        if (line.starts_with("/" + path + " ") || line.starts_with("/" + path + "@"))
            out.push_back(line);
    return out;
}

} // namespace classical_mechanics_testing
