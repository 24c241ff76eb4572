// Entry point of the C3D plug-in "org.c3d": the format handler "org.c3d.c3d" (import and export)
// and the callables "org.c3d.events-detect", "org.c3d.detect-rotations" and
// "org.c3d.forceplate-detect". Layout and rules: layout.h.
#include "callable_support.h"
#include "callables.h"
#include "export.h"
#include "file.h"
#include "import.h"

#include <ostrana/plugin_api.h>

#include <cstdint>
#include <cstring>
#include <span>

#include <strings.h>

namespace c3d {
namespace {

// Connects the host to the C3D code through tables of function pointers. The host calls
// ostrana_plugin_api with a kind and gets back a static record, or an array of them, with the
// number of entries in count. The format record leads to the detection functions, which look only
// at a name or at leading bytes, and to the import and export functions, which run inside guarded
// with an engine built for that call. Both import stages parse the file anew, so neither relies on
// state left by the other.
const char* format_identifier() { return "org.c3d.c3d"; }

bool detect_extension(const char* device_name, const char** format) noexcept
{
    if (device_name == nullptr)
        return false;
    const std::size_t length = std::strlen(device_name);
    // The length test comes first, since a shorter name would put the pointer before the start of
    // the string. The comparison ignores case, so "WALK.C3D" matches, and so does a bare ".c3d".
    if (length < 4 || strcasecmp(device_name + length - 4, ".c3d") != 0)
        return false;
    // The caller may pass null when it wants only the answer; on a mismatch format is left
    // untouched.
    if (format != nullptr)
        *format = format_identifier();
    return true;
}

// Recognised: the second byte is 0x50 and the parameter section the first byte points to holds a
// known processor byte (its first two bytes are reserved and not looked at). Too short to see
// that far: the extension decides. Anything else is foreign.
std::int32_t detect_signature(const char* data, std::int64_t size, const char** format) noexcept
{
    // A null pointer or a negative size counts as no bytes, which leads to the extension being
    // tried instead of a read.
    const auto length = data == nullptr || size < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(size);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (length < 2)
        return OSTRANA_SIGNATURE_TRY_EXTENSION;
    // A first byte of 0 has to be refused here: blocks are numbered from 1, and the unsigned
    // subtraction below would wrap around.
    if (bytes[1] != 0x50 || bytes[0] == 0)
        return 0;
    // A first byte of 2 gives block_size + 3, the fourth byte of the second block. The sum is made
    // in 64 bits and compared with the length before the byte is read.
    const std::uint64_t processor_at = (static_cast<std::uint64_t>(bytes[0]) - 1) * block_size + 3;
    if (processor_at >= length)
        return OSTRANA_SIGNATURE_TRY_EXTENSION;
    if (!is_processor(bytes[processor_at]))
        return 0;
    if (format != nullptr)
        *format = format_identifier();
    return OSTRANA_SIGNATURE_RECOGNISED;
}

// One stage of an import: the file read again from the device, then written into the store.
template <typename Stage>
bool import_stage(ostrana::data_format_handler_context* context, ostrana::engine_call_function call, Stage stage)
{
    return guarded(context, call, [&] {
        engine e(context, call);
        // content must stay alive until stage returns, because the bytes handed to the stage are
        // taken from it.
        const device_content content(e);
        const file f = read_file(content.bytes());
        stage(e, f, content.bytes());
        return true;
    });
}

bool read_metadata(ostrana::data_format_handler_context* context, ostrana::engine_call_function call) noexcept
{
    // The metadata stage needs only the parsed file, so it ignores the raw bytes.
    return import_stage(context, call, [](engine& e, const file& f, auto) { import_metadata(e, f); });
}

bool read_data(ostrana::data_format_handler_context* context, ostrana::engine_call_function call) noexcept
{
    return import_stage(context, call, [](engine& e, const file& f, std::span<const std::uint8_t> bytes) {
        import_data(e, f, bytes);
        // Notes are logged in this stage alone: both stages parse the file, and logging in each
        // would report the same notes twice. They follow the data import.
        log_notes(e, f);
    });
}

bool write(ostrana::data_format_handler_context* context, ostrana::engine_call_function call) noexcept
{
    // Export has no file to parse first, so it does not go through import_stage.
    return guarded(context, call, [&] {
        engine e(context, call);
        export_acquisition(e);
        return true;
    });
}

const char* plugin_name() { return "org.c3d"; }
const char* plugin_author() { return "Ostrana"; }
const char* plugin_version() { return "1.0.0"; }
const char* plugin_description() { return "Reads and writes C3D files; detects their events, rotations and force platforms"; }
const char* no_text() { return ""; }
const char* handler_version() { return "1.0.0"; }
// Has to equal the number of entries in extension_list, which carries no end marker.
std::int32_t one_extension() { return 1; }
const char* const* extension_list()
{
    // Static, so that the pointer stays valid after the return.
    static const char* const list[] = {"c3d"};
    return list;
}
const char* vendor() { return "C3D.org"; }
std::int32_t capabilities() { return OSTRANA_DATA_FORMAT_CAN_IMPORT | OSTRANA_DATA_FORMAT_CAN_EXPORT; }

const char* events_identifier() { return "org.c3d.events-detect"; }
const char* rotations_identifier() { return "org.c3d.detect-rotations"; }
const char* forceplate_identifier() { return "org.c3d.forceplate-detect"; }
const char* category() { return "Biomechanics"; }
const char* unit_version() { return "1.0.0"; }
const char* events_description() { return "Event sets from the EVENT parameters or the header events of a C3D import"; }
const char* rotations_description() { return "Segment poses (T_SCS) from the ROTATION data of a C3D import"; }
const char* forceplate_description() { return "A force platform group (forces, moments, frame) from the C3D metadata"; }
const char* never() { return "9999-12-30"; }

// These records have static storage because the host receives their addresses. Each request fills
// the same record again, so a repeated call returns the same address with the same contents.
ostrana::plugin_detail_api detail_record;
ostrana::data_format_api format;
ostrana::callable_unit_api units[3];

ostrana::callable_unit_api unit(const char* (*identifier)(), const char* (*description)(),
                                void (*declare_properties)(ostrana::callable_builder_context*, ostrana::engine_call_function),
                                bool (*evaluate)(ostrana::callable_builder_context*, ostrana::engine_call_function))
{
    // Value-initialised, so any field not assigned below is zero or null rather than
    // indeterminate.
    ostrana::callable_unit_api u{};
    u.identifier = identifier;
    u.author = &plugin_author;
    u.category = &category;
    u.declare_properties = declare_properties;
    u.evaluate = evaluate;
    u.version = &unit_version;
    u.description = description;
    u.deprecation_date = &never;
    return u;
}

} // namespace
} // namespace c3d

extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    using namespace c3d;
    // count is written only for the kinds handled here; for any other kind the result is null and
    // count keeps its value.
    switch (kind)
    {
    case ostrana::plugin_api_id::detail:
        // The initialiser goes by position, so the functions must stay in the order of the
        // record's fields; as all of them return text, the compiler would not notice a swap.
        detail_record = {&plugin_name, &plugin_author, &plugin_version, &plugin_description, &no_text};
        *count = 1;
        return &detail_record;
    case ostrana::plugin_api_id::data_format:
        // Cleared first, so that fields not set below are empty.
        format = {};
        format.identifier = &format_identifier;
        format.num_extensions = &one_extension;
        format.extensions = &extension_list;
        format.vendor = &vendor;
        format.capabilities = &capabilities;
        format.detect_extension = &detect_extension;
        format.detect_signature = &detect_signature;
        format.read_metadata = &read_metadata;
        format.read_data = &read_data;
        format.write = &write;
        format.version = &handler_version;
        *count = 1;
        return &format;
    case ostrana::plugin_api_id::callable_unit:
        // A further callable needs a larger units array and a higher count as well as its own line
        // here.
        units[0] = unit(&events_identifier, &events_description, &declare_events_detect, &run_events_detect);
        units[1] = unit(&rotations_identifier, &rotations_description, &declare_detect_rotations, &run_detect_rotations);
        units[2] = unit(&forceplate_identifier, &forceplate_description, &declare_forceplate_detect, &run_forceplate_detect);
        *count = 3;
        return units;
    default:
        return nullptr;
    }
}
