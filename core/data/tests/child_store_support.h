// Shared by the tests that run stores in child processes: a child's failure told on its standard
// error as its exit code, and a small set of known values written and read back.
#pragma once

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>

#include <cstdio>
#include <string>
#include <vector>

namespace data_testing {

// The exit code of a child that saw something wrong, after saying what.
inline int failed(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

// Makes the set of three values 1, 2 and 3 under the group.
inline bool filled_values(ostrana::data_group group, const std::string& name)
{
    ostrana::data_set set = group.create_set(name, ostrana::data_shape{3}, ostrana::dt_float64);
    return set && set.select(ostrana::data_shape{3}, false).write_values(std::vector<double>{1.0, 2.0, 3.0});
}

// Whether the store's set under the name holds 1, 2 and 3.
inline bool reads_values(ostrana::data_store& store, const std::string& name)
{
    std::vector<double> values(3, 0.0);
    return store.root().retrieve_set(name).select(ostrana::data_shape{3}, false).read_values(values) &&
           values == std::vector<double>{1.0, 2.0, 3.0};
}

} // namespace data_testing
