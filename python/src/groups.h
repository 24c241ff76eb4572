// Groups of the acquisition by path: lookups that fail with the module's group message, and the
// fixed groups every family starts from.
#pragma once

#include <ostrana/data_group.h>
#include <ostrana/data_store.h>

#include <string>

namespace qvt {

// The group at the parts joined with "/" under parent (a part may itself hold "/"). Throws
// swig_error(runtime_error, "Impossible to retrieve group with path : '<path>'") when parent
// has no group there.
ostrana::data_group retrieve_group_path(ostrana::data_group parent, const std::string& path);
ostrana::data_group retrieve_group_path(ostrana::data_group parent, const std::string& first,
                                        const std::string& second);
ostrana::data_group retrieve_group_path(ostrana::data_group parent, const std::string& first,
                                        const std::string& second, const std::string& third);
ostrana::data_group retrieve_group_path(ostrana::data_group parent, const std::string& first,
                                        const std::string& second, const std::string& third,
                                        const std::string& fourth);

// The group at path under parent, created with its missing intermediate groups when absent.
ostrana::data_group retrieve_or_create_group_path(ostrana::data_group parent, const std::string& path);

// "Format/Data", "Format/Data/AnalogsExport", "Format/Metadata" and
// "Format/Data/Skeleton/Segments" of the store; each throws the group message of
// retrieve_group_path (with the path from the root) when missing.
ostrana::data_group retrieve_data_group(ostrana::data_store store);
ostrana::data_group retrieve_analogs_export_group(ostrana::data_store store);
ostrana::data_group retrieve_metadata_group(ostrana::data_store store);
ostrana::data_group retrieve_segments_group(ostrana::data_store store);

// "Format/Data/AnalogsExport" under the root group, or an invalid group when it is missing.
ostrana::data_group analogs_export_group_if_any(const ostrana::data_group& root);

} // namespace qvt
