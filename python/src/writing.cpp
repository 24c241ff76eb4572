// Writing acquisitions to C3D files, and the closing functions kept for scripts.
//
// A write goes to a temporary file beside the target, which replaces the target only once the
// export succeeded and its bytes are on disk: a failed write leaves an existing file as it was
// and no partial file behind. A target this process may not write is refused first, and a
// replaced file keeps its owner and permissions.
#include "binding.h"
#include "file_replacement.h"
#include "path_text.h"

#include <ostrana/data_exporter.h>

#include <pembrix/io_file.h>

#include <fmt/format.h>

#include <cmath>
#include <random>
#include <system_error>

namespace {

const char* const export_format = "org.c3d.c3d";
const char* const export_extension = ".c3d";

// The extension of the file name in lower case ("" for ".c3d", "." and ".." alone).
std::string lower_case_extension(const std::filesystem::path& path)
{
    std::string extension = qvt::utf8_of_path(path.filename().extension());
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

[[noreturn]] void could_not_create(const std::filesystem::path& target)
{
    throw qvt::swig_error(qvt::runtime_error,
                          fmt::format("Export to c3d failed, could not create file at: {}", qvt::utf8_of_path(target)));
}

// A file of a fresh name in the target's folder, removed when it goes unless it was moved onto
// the target.
class temporary_file
{
public:
    explicit temporary_file(const std::filesystem::path& target) : path_(fresh_name(target)) {}
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    ~temporary_file()
    {
        if (!moved_)
        {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }

    const std::filesystem::path& path() const { return path_; }

    // Replaces the target once the file's bytes are on disk, so that a power loss cannot leave
    // an empty file under the old name. An existing target keeps its owner and permissions: when
    // the file cannot be given its owner (another user's file this process may write), its bytes
    // are copied into the target instead. False when a step fails.
    bool move_onto(const std::filesystem::path& target)
    {
        if (!qvt::sync_file(path_))
            return false;
        if (const auto identity = qvt::identity_of(target); identity && !qvt::give_identity(path_, *identity))
            return qvt::copy_into(path_, target);
        std::error_code error;
        std::filesystem::rename(path_, target, error);
        moved_ = !error;
        if (moved_)
            qvt::sync_folder(target.parent_path());
        return moved_;
    }

private:
    static std::filesystem::path fresh_name(const std::filesystem::path& target)
    {
        std::random_device random;
        std::filesystem::path candidate;
        std::error_code error;
        do
            candidate = target.parent_path() / fmt::format(".{}.{:08x}.tmp", target.filename().native(), random());
        while (std::filesystem::exists(std::filesystem::symlink_status(candidate, error)));
        return candidate;
    }

    std::filesystem::path path_;
    bool moved_ = false;
};

// Where the file lands: the target, or the file it links to.
std::filesystem::path destination_of(const std::filesystem::path& target)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error))
        return target;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    return error ? target : resolved;
}

// Exports the store to the file, then gives "Format/Metadata" its device type when it has
// none, whatever the export's outcome.
void export_acquisition(ostrana::data_store acquisition, const std::filesystem::path& path)
{
    const std::filesystem::path target = std::filesystem::absolute(path);
    const std::filesystem::path destination = destination_of(target);
    // The rename would replace a file the user protected against writing.
    if (!qvt::writable_or_absent(destination))
        could_not_create(target);
    temporary_file temporary(destination);
    pembrix::io_file file;
    // "out" alone would keep the bytes of a file already there until it is closed.
    file.open(temporary.path(), pembrix::io_device::out | pembrix::io_device::trunc);
    if (!file.is_open())
        could_not_create(target);
    const pembrix::status status = ostrana::data_exporter(&file, export_format).write(acquisition.root());
    file.close();
    const bool written = status && !file.has_failure() && temporary.move_onto(destination);

    const ostrana::data_group metadata = qvt::retrieve_metadata_group(acquisition);
    if (!metadata.exists_attribute(qvt::layout::device_type))
        qvt::create_scalar_attribute(metadata, qvt::layout::device_type, qvt::layout::metadata_device);

    if (!status)
        throw qvt::swig_error(qvt::runtime_error, fmt::format("Export to c3d failed : {}", status.message("\n\t - ")));
    if (!written)
        could_not_create(target);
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
