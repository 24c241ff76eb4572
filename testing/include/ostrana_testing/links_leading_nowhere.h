// Links that lead nowhere, as users' files hold them: a soft link to an object that was removed,
// an external link to a file that is not there, a soft link that leads to itself. HDF5's listings
// of a group holding one fail whole, as if the group were empty. Also an engine entry point
// without the table that names every link, as an earlier host offers it.
#pragma once

#include <ostrana/engine_call.h>

#include <hdf5.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrana_testing {

struct link_leading_nowhere
{
    const char* kind; // for the test's traces
    // Makes the link `name` in the group (an HDF5 identifier); false when it could not be made.
    std::function<bool(hid_t group, const std::string& name)> make;
};

// The three kinds; the external link names missing_file, which must not exist.
inline std::vector<link_leading_nowhere> links_leading_nowhere(const std::string& missing_file)
{
    return {
        {"a soft link to a missing object",
         [](hid_t group, const std::string& name) {
             return H5Lcreate_soft("/nowhere", group, name.c_str(), H5P_DEFAULT, H5P_DEFAULT) >= 0;
         }},
        {"an external link to a missing file",
         [missing_file](hid_t group, const std::string& name) {
             return H5Lcreate_external(missing_file.c_str(), "/x", group, name.c_str(), H5P_DEFAULT, H5P_DEFAULT) >= 0;
         }},
        // A relative soft link is looked up from the group that holds it: this one names itself.
        {"a soft link that leads to itself",
         [](hid_t group, const std::string& name) {
             return H5Lcreate_soft(name.c_str(), group, name.c_str(), H5P_DEFAULT, H5P_DEFAULT) >= 0;
         }},
    };
}

// The host's tables, without the fifth group table (the names of every link).
inline void* host_without_link_names(ostrana::engine_api_id id)
{
    return id == ostrana::engine_api_id::data_group_v5 ? nullptr : ostrana::engine_call(id);
}

} // namespace ostrana_testing
