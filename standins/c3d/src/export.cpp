// An export from the layout to the device.
#include "export.h"

#include "device_writer.h"
#include "export_layout.h"
#include "file_writer.h"
#include "frame_source.h"
#include "metadata_parameters.h"
#include "parameter_regeneration.h"

#include <system_error>

namespace c3d {
namespace {

// While it lives, a write the device refuses (no room, not open for writing) throws out of the
// table slot at once instead of leaving the device failed for the rest of the file.
class device_exceptions
{
public:
    explicit device_exceptions(engine& e) : e_(e), device_(e.device())
    {
        if (device_ == nullptr)
            throw failure("No device to write the C3D file to");
        try
        {
            e_.bytes_table().set_exceptions(device_, true, true, false);
        }
        catch (...)
        {
            // The mask stays when the device fails already and setting it throws.
            e_.bytes_table().set_exceptions(device_, false, false, false);
            throw;
        }
    }
    device_exceptions(const device_exceptions&) = delete;
    device_exceptions& operator=(const device_exceptions&) = delete;
    // An empty mask never throws.
    ~device_exceptions() { e_.bytes_table().set_exceptions(device_, false, false, false); }

private:
    engine& e_;
    ostrana_io_device* device_;
};

} // namespace

void export_acquisition(engine& e)
{
    const export_layout layout = read_export_layout(e);
    parameter_set parameters = read_metadata_parameters(e);
    frame_source frames(e, layout);
    const float scale = floating_point_scale(frames, layout);
    regenerate_parameters(e, parameters, layout, scale);
    std::uint64_t written = 0;
    try
    {
        const device_exceptions guard(e);
        device_writer out(e);
        try
        {
            write_file(out, layout, parameters, scale, frames);
        }
        catch (const std::system_error&)
        {
            written = out.position();
            throw;
        }
    }
    catch (const std::system_error& error)
    {
        throw failure("The device refused the C3D file after " + std::to_string(written) + " bytes: " + error.what());
    }
}

} // namespace c3d
