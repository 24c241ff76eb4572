// Writing and reading the sets and attributes of force-platform groups in an in-memory store.
#pragma once

#include <ostrana/data_attribute.h>
#include <ostrana/data_group.h>
#include <ostrana/data_selection.h>
#include <ostrana/data_set.h>

#include <ostrana_testing/group_contents.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace classical_mechanics_testing {

// A float32 set of those dimensions holding the values in row-major order.
inline ostrana::data_set write_set(ostrana::data_group group, const std::string& name,
                                   const std::vector<std::int64_t>& dimensions, const std::vector<float>& values)
{
    ostrana::data_set set = group.create_set(name, ostrana::data_shape(dimensions), ostrana::data_type::dt_float32);
    EXPECT_TRUE(set) << name;
    if (!values.empty())
    {
        EXPECT_TRUE(set.select(set.shape(false), false).write(values.data())) << name;
    }
    return set;
}

// A float32 attribute of one dimension.
template <typename Object>
void write_floats(Object object, const std::string& name, const std::vector<float>& values)
{
    ostrana::data_attribute attribute = object.create_attribute(
        name, ostrana::data_shape{static_cast<std::int64_t>(values.size())}, ostrana::data_type::dt_float32);
    EXPECT_TRUE(attribute.write_values(values)) << name;
}

template <typename Object, typename T>
void write_scalar(Object object, const std::string& name, ostrana::data_type type, T value)
{
    EXPECT_TRUE(object.create_attribute(name, ostrana::data_shape(), type).write(value)) << name;
}

// What a force-platform group holds: force and moment at the hardware origin in the platform
// frame (3n values each, x run, y run, z run), the surface origin and the platform's transform.
struct platform_data
{
    std::vector<float> force;
    std::vector<float> moment;
    std::vector<float> p_so {0, 0, 0};
    std::vector<float> transform {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// A force-platform group at the path below the parent, laid out as the C3D plug-in's platform
// detection writes one.
inline ostrana::data_group write_platform(ostrana::data_group parent, const std::string& path, const platform_data& p)
{
    ostrana::data_group group = parent.create_group(path);
    const auto n = static_cast<std::int64_t>(p.force.size() / 3);
    write_set(group, "F_HO^LCS", {3, 1, n}, p.force);
    write_set(group, "M_HO^LCS", {3, 1, n}, p.moment);
    write_floats(group, "p_SO^LCS", p.p_so);
    write_floats(group, "T_LCS", p.transform);
    write_scalar(group, "StartTime", ostrana::data_type::dt_float64, 0.125);
    write_scalar(group, "NumSamples", ostrana::data_type::dt_int64, n);
    write_scalar(group, "SampleRate", ostrana::data_type::dt_float64, 1000.0);
    return group;
}

// Every value of a set, row-major, as float32.
inline std::vector<float> read_set(const ostrana::data_group& group, const std::string& name)
{
    std::vector<float> values;
    const ostrana::data_set set = group.retrieve_set(name);
    EXPECT_TRUE(set) << name;
    if (set)
        set.read_values(values);
    return values;
}

// Every group, set and attribute below the group with their values: equal lists before and after
// a run mean the run changed nothing there.
inline std::vector<std::string> store_contents(const ostrana::data_group& group)
{
    return ostrana_testing::group_contents(group);
}

} // namespace classical_mechanics_testing
