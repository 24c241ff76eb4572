// Test plug-in with the callable units that the callable builder and the demonstration program
// run: "test.threshold.detect" reads its arguments through the callable-argument table, logs
// through the log table and writes the threshold it used as an attribute of its group, or fails
// on request with contextual messages; "test.threshold.legacy" is past its deprecation date.
#include "unit_records.h"

#include <ostrana/plugin_api.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using test_plugins::fill_unit;

// Offers two callable units through one entry point: one exercises arguments, logging, messages
// and attributes, the other only logs a line and succeeds. The entry point fills static records
// with function pointers. For the detect unit, declare_detect states the properties and their
// defaults, which evaluate_detect then relies on when it reads them by the same names. Its
// evaluation reads and logs first, then handles a requested failure, and touches the data group
// last.
const char* plugin_name() { return "test.threshold"; }
const char* plugin_author() { return "Ostrana tests"; }
const char* plugin_version() { return "1.0.0"; }
const char* plugin_description() { return "Callable units for testing the callable builder"; }
const char* plugin_url() { return "https://plugins.invalid/threshold"; }

const char* detect_identifier() { return "test.threshold.detect"; }
const char* detect_version() { return "1.2.0"; }
const char* detect_description() { return "Writes the vertical force threshold it used on its group"; }
const char* legacy_identifier() { return "test.threshold.legacy"; }
const char* legacy_version() { return "0.9.0"; }
const char* legacy_deprecation() { return "2001-01-01"; }

// Needs an engine that offers the argument table, since the result is dereferenced without further
// checks.
const ostrana::callable_argument_api& arguments_of(ostrana::engine_call_function engine)
{
    return *static_cast<const ostrana::callable_argument_api*>(engine(ostrana::engine_api_id::callable_argument_v1));
}

// A text argument as a string; the engine's copy is released here.
std::string text_argument(const ostrana::callable_argument_api& arguments, ostrana::callable_builder_context* context,
                          const char* name)
{
    ostrana::engine_array record {};
    arguments.get_string(&record, context, name);
    // The characters are copied into the string before the record's blocks are freed; a null data
    // pointer gives an empty text.
    std::string text = record.data ? static_cast<const char*>(record.data) : "";
    std::free(record.data);
    std::free(record.dimensions);
    return text;
}

void declare_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    const auto& arguments = arguments_of(engine);
    // The default in the declaration lets evaluate_detect read the number without first asking
    // whether it was given.
    arguments.add_property(context, "FzThreshold: number = 10", false);
    // The one property here without a default, and the only one declared with true.
    arguments.add_property(context, "ResultName: string", true);
    arguments.add_property(context, "Fail: boolean = false", false);
    arguments.add_property(context, "Remark: string = \"\"", false);
}

bool evaluate_detect(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    const auto& arguments = arguments_of(engine);
    const auto* log = static_cast<const ostrana::log_api*>(engine(ostrana::engine_api_id::log_v1));
    const auto* groups = static_cast<const ostrana::data_group_api*>(engine(ostrana::engine_api_id::data_group_v1));

    const double threshold = arguments.get_number(context, "FzThreshold");
    // Only the log line depends on this. With nothing given it reads "FzThreshold 10 (default)";
    // an explicit 10 has the same effect but is logged as "(given)".
    const bool given = arguments.is_provided(context, "FzThreshold");
    const std::string result_name = text_argument(arguments, context, "ResultName");
    const std::string remark = text_argument(arguments, context, "Remark");
    log->info("FzThreshold %g (%s)", threshold, given ? "given" : "default");

    // Added before the outcome is decided, so a remark accompanies both a success and a failure.
    if (!remark.empty())
        arguments.add_contextual_message(context, "Remark: %s", remark.c_str());
    // Returns before the group is touched, so the second message holds true. Coming ahead of the
    // table check, a requested failure gives the same messages even when the engine has no data
    // group table.
    if (arguments.get_boolean(context, "Fail"))
    {
        arguments.add_contextual_message(context, "Failure requested with FzThreshold %g", threshold);
        arguments.add_contextual_message(context, "Nothing was written as '%s'", result_name.c_str());
        return false;
    }
    if (!groups)
    {
        arguments.add_contextual_message(context, "The engine offers no data group table");
        return false;
    }

    ostrana::data_group_contextualized* group = nullptr;
    arguments.get_root_group(&group, context);
    // The attribute's name is the ResultName argument, so a pipeline decides where the threshold
    // appears.
    groups->create_attribute_float64(group, result_name.c_str(), threshold);
    // The outcome is judged by asking the group for the attribute, and a missing one turns the run
    // into a failure with a message.
    if (!groups->exists_attribute(group, result_name.c_str()))
    {
        arguments.add_contextual_message(context, "Could not write the attribute '%s'", result_name.c_str());
        return false;
    }
    return true;
}

// Fills the declaration slot of a unit that has no properties, so that the slot still holds a
// function to call.
void declare_nothing(ostrana::callable_builder_context*, ostrana::engine_call_function) {}

// Takes no arguments and writes no data; the log line is the only sign that it ran.
bool evaluate_legacy(ostrana::callable_builder_context*, ostrana::engine_call_function engine)
{
    static_cast<const ostrana::log_api*>(engine(ostrana::engine_api_id::log_v1))->info("The legacy unit ran");
    return true;
}

ostrana::plugin_detail_api detail;
// Both records lie side by side because the entry point returns a pointer to the first together
// with a count of 2. A further unit needs a larger array and a higher count.
ostrana::callable_unit_api units[2];

} // namespace

// Like the shipped plug-ins, refills the records of the kind asked for on every call.
extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    switch (kind)
    {
    case ostrana::plugin_api_id::detail:
        detail = {&plugin_name, &plugin_author, &plugin_version, &plugin_description, &plugin_url};
        *count = 1;
        return &detail;
    case ostrana::plugin_api_id::callable_unit:
        // fill_unit resets the record, so optional slots such as the description and the
        // deprecation date must be set after it, on each refill.
        fill_unit(units[0], &detect_identifier, &detect_version, &declare_detect, &evaluate_detect);
        units[0].description = &detect_description;
        fill_unit(units[1], &legacy_identifier, &legacy_version, &declare_nothing, &evaluate_legacy);
        // Only this unit gets a deprecation date; the slot of the detect unit stays empty from the
        // reset.
        units[1].deprecation_date = &legacy_deprecation;
        *count = 2;
        return units;
    default: return nullptr;
    }
}
