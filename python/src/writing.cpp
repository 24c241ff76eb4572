// Writing acquisitions to C3D files, and the closing functions kept for scripts.
//
// A write goes to a new file beside the target (pembrix::file_replacement), which replaces the
// target only once the export succeeded and its bytes are on disk: a failed write leaves an
// existing file as it was and no partial file behind. A target that is no regular file, or that
// this process may not write, is refused first; a replaced file keeps its owner, permissions and
// attributes as far as this process may give them (a warning says what it could not).
#include "binding.h"
#include "path_text.h"

#include <ostrana/data_exporter.h>

#include <pembrix/ascii_case.h>
#include <pembrix/file_replacement.h>
#include <pembrix/io_file.h>

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace {

const char* const export_format = "org.c3d.c3d";
const char* const export_extension = ".c3d";

// The extension of the file name in lower case ("" for ".c3d", "." and ".." alone).
std::string lower_case_extension(const std::filesystem::path& path)
{
    return pembrix::ascii_lower(qvt::utf8_of_path(path.filename().extension()));
}

// The reason, when one is known, follows the path in parentheses.
[[noreturn]] void could_not_create(const std::filesystem::path& target, const std::string& reason = {})
{
    throw qvt::swig_error(qvt::runtime_error,
                          fmt::format("Export to c3d failed, could not create file at: {}{}", qvt::utf8_of_path(target),
                                      reason.empty() ? std::string() : " (" + reason + ")"));
}

// Exports the store to the file, then gives "Format/Metadata" its device type when it has
// none, whatever the export's outcome.
void export_acquisition(ostrana::data_store acquisition, const std::filesystem::path& path)
{
    const std::filesystem::path target = std::filesystem::absolute(path);
    pembrix::file_replacement replacement(target);
    if (!replacement.create())
        could_not_create(target, replacement.failure());
    pembrix::io_file file;
    // "out" alone would keep the bytes of a file already there until it is closed.
    file.open(replacement.path(), pembrix::io_device::out | pembrix::io_device::trunc);
    if (!file.is_open())
        could_not_create(target);
    const pembrix::status status = ostrana::data_exporter(&file, export_format).write(acquisition.root());
    file.close();
    const bool written = status && !file.has_failure() && replacement.commit();

    const ostrana::data_group metadata = qvt::retrieve_metadata_group(acquisition);
    if (!metadata.exists_attribute(qvt::layout::device_type))
        qvt::create_scalar_attribute(metadata, qvt::layout::device_type, qvt::layout::metadata_device);

    if (!status)
        throw qvt::status_failure(qvt::runtime_error, "Export to c3d failed : ", status);
    if (!written)
        could_not_create(target, replacement.failure());
}

} // namespace

void qvtWriteAcquisition(ostrana::data_store acquisition, std::filesystem::path const& path)
{
    if (lower_case_extension(path) != export_extension)
        throw qvt::swig_error(qvt::runtime_error, "The only supported export format is c3d.");
    // A rate that is not a finite number above 0 makes a file that reads back without one.
    if (const float rate = qvtGetPointFrequency(acquisition); !(std::isfinite(rate) && rate > 0.0F))
        throw qvt::swig_error(qvt::runtime_error, "Frequency is not set, impossible to export to c3d");
    // The file carries the wrenches of the platforms as the metadata and analogs now describe
    // them; a platform that cannot be rebuilt is left out, not a reason to refuse the write.
    qvt::compute_force_platform_wrenches(acquisition.root(), 10.0);
    export_acquisition(acquisition, path);
}

// A store is released with its last Python object: closing and deleting only check their
// argument.
void qvtCloseAcquisition(ostrana::data_store) {}

void qvtDeleteAcquisition(ostrana::data_store) {}
