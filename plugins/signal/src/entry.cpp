// The plug-in's one export: its detail record and its fifteen callable records. Legacy
// identifiers ("signal.set-*") carry a deprecation date; current ones ("zandok.signal.*") a
// version and a description. Each legacy record shares its functions with its current one.
#include "callables.h"

#include <ostrana/plugin_api.h>

#include <array>
#include <cstdint>

namespace {

using namespace ostrana::signal;

// Hands the host its records: the host calls the one exported function with a record kind and gets
// back a pointer to static records and their number. Texts are served through small getters,
// because the records hold function pointers rather than strings. A constant table pairs each
// identifier with its description and its two functions, and a filler copies that table into the
// writable records on each request for callables. The detail record is filled slot by slot in the
// exported function itself.
const char* plugin_name() { return "wqr-ostrai.signal"; }
const char* plugin_author() { return "Zandok Solution inc."; }
const char* plugin_version() { return "0.7.0"; }
const char* plugin_description() { return "Callable units to do signal processing on data"; }
const char* plugin_url() { return "https://www.zandok-solution.example"; }

const char* unit_author() { return "Zandok Solution inc."; }
const char* unit_category() { return "Signal Processing"; }
const char* legacy_deprecation_date() { return "2024-10-15"; }
const char* current_version() { return "0.1.0"; }

const char* set_downsample() { return "signal.set-downsample"; }
const char* set_fill_gap() { return "signal.set-fill-gap"; }
const char* set_butterworth() { return "signal.set-butterworth"; }
const char* set_baseline_offset() { return "signal.set-baseline-offset"; }
const char* set_opposite() { return "signal.set-opposite"; }
const char* set_rectify() { return "signal.set-rectify"; }
const char* extract_maximum_extrema() { return "zandok.signal.extract-set-maximum-extrema"; }
const char* apply_downsample() { return "zandok.signal.apply-set-downsample"; }
const char* apply_fill_gap() { return "zandok.signal.apply-set-fill-gap"; }
const char* apply_butterworth() { return "zandok.signal.apply-set-butterworth"; }
const char* apply_baseline_offset() { return "zandok.signal.apply-set-baseline-offset"; }
const char* apply_opposite() { return "zandok.signal.apply-set-opposite"; }
const char* apply_rectify() { return "zandok.signal.apply-set-rectify"; }
const char* average_set() { return "zandok.signal.average-set"; }
const char* average_set_2() { return "zandok.signal.average-set-2"; }

const char* maximum_extrema_description() { return "Extract the maximum on each component"; }
const char* downsample_description() { return "Downsample the signal in place"; }
const char* fill_gap_description() { return "Fill gap the signal in place"; }
const char* butterworth_description() { return "Apply a Butterworth filter in place on the signal"; }
const char* baseline_offset_description()
{
    return "Compute a baseline offset from the signal and remove it in place";
}
const char* opposite_description() { return "Opposite the signal in place"; }
const char* rectify_description() { return "Rectify the signal in place"; }
const char* average_set_description() { return "Average all samples of the signal"; }
const char* average_set_2_description() { return "Average all samples of the signal and output to a single data set"; }

using text_getter = const char* (*)();

// One row of the table below, holding only what differs between callables. Author, category,
// version and deprecation date are the same wherever they appear, so the filler sets those itself.
struct unit_entry
{
    text_getter identifier;
    text_getter description; // null for a legacy record
    // Both types are taken from the record's own slots, so a function with another signature fails
    // to compile in the table instead of being called wrongly through a record.
    decltype(ostrana::callable_unit_api::declare_properties) declare;
    decltype(ostrana::callable_unit_api::evaluate) evaluate;
};

// Rows 0 to 5 are the legacy records and rows 6 to 14 the current ones; rows 0 and 7, for example,
// run the same downsample functions. The size is written out: a row too many does not compile, but
// a row too few leaves a last entry of null pointers, so change both together.
constexpr std::array<unit_entry, 15> unit_entries{{
    {&set_downsample, nullptr, &declare_downsample_properties, &run_downsample},
    {&set_fill_gap, nullptr, &declare_fill_gap_properties, &run_fill_gap},
    {&set_butterworth, nullptr, &declare_butterworth_properties, &run_butterworth},
    {&set_baseline_offset, nullptr, &declare_baseline_offset_properties, &run_baseline_offset},
    {&set_opposite, nullptr, &declare_opposite_properties, &run_opposite},
    {&set_rectify, nullptr, &declare_rectify_properties, &run_rectify},
    {&extract_maximum_extrema, &maximum_extrema_description, &declare_maximum_extrema_properties,
     &run_maximum_extrema},
    {&apply_downsample, &downsample_description, &declare_downsample_properties, &run_downsample},
    {&apply_fill_gap, &fill_gap_description, &declare_fill_gap_properties, &run_fill_gap},
    {&apply_butterworth, &butterworth_description, &declare_butterworth_properties, &run_butterworth},
    {&apply_baseline_offset, &baseline_offset_description, &declare_baseline_offset_properties,
     &run_baseline_offset},
    {&apply_opposite, &opposite_description, &declare_opposite_properties, &run_opposite},
    {&apply_rectify, &rectify_description, &declare_rectify_properties, &run_rectify},
    {&average_set, &average_set_description, &declare_average_set_properties, &run_average_set},
    {&average_set_2, &average_set_2_description, &declare_average_set_2_properties, &run_average_set_2},
}};

// Static, zeroed at load, and writable: the core writes its default getters into null slots.
ostrana::plugin_detail_api detail_record;
// Sized from the table, so that record i belongs to row i and a new row needs no change here.
ostrana::callable_unit_api unit_records[unit_entries.size()];

// Writes the plug-in's own slots only, so that defaults the core wrote stay in place.
void fill_unit_records()
{
    for (std::size_t i = 0; i < unit_entries.size(); ++i)
    {
        const unit_entry& entry = unit_entries[i];
        ostrana::callable_unit_api& record = unit_records[i];
        record.identifier = entry.identifier;
        record.author = &unit_author;
        record.category = &unit_category;
        record.declare_properties = entry.declare;
        record.evaluate = entry.evaluate;
        // The description alone tells the two kinds apart. A current row gets a version and a
        // description, a legacy row a deprecation date, and the slots of the other kind are not
        // touched: row 0 leaves version and description as they were.
        if (entry.description != nullptr)
        {
            record.version = &current_version;
            record.description = entry.description;
        }
        else
            record.deprecation_date = &legacy_deprecation_date;
    }
}

} // namespace

extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id plugin_api_id)
{
    // Without a place for the count the caller could not learn how many records there are, so
    // nothing is filled.
    if (count == nullptr)
        return nullptr;
    switch (plugin_api_id)
    {
    case ostrana::plugin_api_id::detail:
        detail_record.name = &plugin_name;
        detail_record.author = &plugin_author;
        detail_record.version = &plugin_version;
        detail_record.description = &plugin_description;
        detail_record.url = &plugin_url;
        *count = 1;
        return &detail_record;
    case ostrana::plugin_api_id::callable_unit:
        // A later request writes the same pointers into the same slots again, so the address
        // returned stays the same.
        fill_unit_records();
        *count = static_cast<std::int32_t>(unit_entries.size());
        return unit_records;
    // Any other kind gets null, and count keeps the value it had.
    default: return nullptr;
    }
}
