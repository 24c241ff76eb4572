// Groups of the acquisition by path.
#include "binding.h"

#include <fmt/format.h>

namespace qvt {

// The joining overloads and the store lookups below all end here, so the failure has one wording.
// The message quotes the path exactly as given, relative to parent; it reads as a path from the
// root only because the store lookups pass the root.
ostrana::data_group retrieve_group_path(ostrana::data_group parent, const std::string& path)
{
    if (!parent.exists_group(path))
        throw swig_error(runtime_error, "Impossible to retrieve group with path : '" + path + "'");
    return parent.retrieve_group(path);
}

ostrana::data_group retrieve_group_path(ostrana::data_group parent, const std::string& first,
                                        const std::string& second)
{
    // Parts are joined as they are: "Format/Data" and "Markers" give "Format/Data/Markers", and an
    // empty second part would leave a trailing "/".
    return retrieve_group_path(std::move(parent), fmt::format("{}/{}", first, second));
}

ostrana::data_group retrieve_group_path(ostrana::data_group parent, const std::string& first,
                                        const std::string& second, const std::string& third)
{
    return retrieve_group_path(std::move(parent), fmt::format("{}/{}/{}", first, second, third));
}

ostrana::data_group retrieve_group_path(ostrana::data_group parent, const std::string& first,
                                        const std::string& second, const std::string& third,
                                        const std::string& fourth)
{
    return retrieve_group_path(std::move(parent), fmt::format("{}/{}/{}/{}", first, second, third, fourth));
}

ostrana::data_group retrieve_or_create_group_path(ostrana::data_group parent, const std::string& path)
{
    // An existing group is returned with what it holds; create_group is reached only when nothing
    // is at the path.
    if (parent.exists_group(path))
        return parent.retrieve_group(path);
    return parent.create_group(path);
}

ostrana::data_group retrieve_data_group(ostrana::data_store store)
{
    return retrieve_group_path(store.root(), layout::data_group);
}

ostrana::data_group retrieve_analogs_export_group(ostrana::data_store store)
{
    return retrieve_group_path(store.root(), layout::analogs_export_group);
}

ostrana::data_group analogs_export_group_if_any(const ostrana::data_group& root)
{
    // The default-constructed group stands for "missing", so a caller can test the result where
    // retrieve_analogs_export_group would throw. It takes the root group, not the store, so a
    // caller already holding the root can pass it directly.
    return root.exists_group(layout::analogs_export_group) ? root.retrieve_group(layout::analogs_export_group)
                                                            : ostrana::data_group();
}

ostrana::data_group retrieve_metadata_group(ostrana::data_store store)
{
    return retrieve_group_path(store.root(), layout::metadata_group);
}

ostrana::data_group retrieve_segments_group(ostrana::data_store store)
{
    return retrieve_group_path(store.root(), layout::segments_group);
}

} // namespace qvt
