// Benchmark plug-in: one callable unit shaped like a typical small unit. It declares a few
// properties, reads its arguments, logs one line through the context's stream and writes one
// float64 attribute on its group: the call overhead of the core is everything around that write.
#include <ostrana/plugin_api.h>
#include <ostrana/plugins/engine_arrays.h>

#include <cstdint>
#include <string>

namespace {

// The host enters through ostrana_plugin_api, which hands out one record of function pointers for
// each kind it is asked for. The callable unit's record leads to declare, which names the
// arguments, and to evaluate, which reads them by the same names and does the write. Both reach
// the engine only through the function passed to them, asking it for a table by id.
const char* plugin_name() { return "bench.store"; }
const char* plugin_author() { return "Ostrana benchmarks"; }
const char* plugin_version() { return "1.0.0"; }
const char* plugin_description() { return "A callable unit for measuring evaluation overhead"; }
const char* plugin_url() { return "https://plugins.invalid/bench"; }

const char* unit_identifier() { return "bench.store.write-attribute"; }
const char* unit_version() { return "1.0.0"; }
const char* unit_description() { return "Writes one float64 attribute on its group"; }
const char* unit_author() { return "Ostrana benchmarks"; }
const char* unit_category() { return "Benchmarks"; }

const ostrana::callable_argument_api_v2& arguments_of(ostrana::engine_call_function engine)
{
    // The engine returns an untyped pointer, so the id and the type in the cast must change
    // together; the compiler cannot catch a mismatch.
    return *static_cast<const ostrana::callable_argument_api_v2*>(engine(ostrana::engine_api_id::callable_argument_v2));
}

void declare(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    const auto& arguments = arguments_of(engine);
    // These names must match the strings evaluate asks for. The flag is true only for Name, the
    // one property without a default.
    arguments.add_property(context, "Name: string", true);
    arguments.add_property(context, "Value: number = 1", false);
    arguments.add_property(context, "Unit: {'N', 'kN'} = 'N'", false);
}

bool evaluate(ostrana::callable_builder_context* context, ostrana::engine_call_function engine)
{
    const auto& arguments = arguments_of(engine);
    const auto* log = static_cast<const ostrana::log_api_v2*>(engine(ostrana::engine_api_id::log_v2));
    const auto* groups = static_cast<const ostrana::data_group_api_v2*>(engine(ostrana::engine_api_id::data_group_v2));

    ostrana::engine_array name_record {};
    arguments.get_string(&name_record, context, "Name");
    // Copied into a string of its own because the record is released on the next line, while the
    // name is still needed for the log, the attribute and the error message. Null data becomes an
    // empty name, as a std::string must not be built from a null pointer.
    const std::string name = name_record.data ? static_cast<const char*>(name_record.data) : "";
    ostrana::plugins::release_engine_array(&name_record);
    const double value = arguments.get_number(context, "Value");

    ostrana::log_stream_contextualized* stream = nullptr;
    arguments.get_log_stream(&stream, context);
    log->debug_v2(stream, "Writing %s = %g", name.c_str(), value);

    ostrana::data_group_contextualized* group = nullptr;
    arguments.get_root_group(&group, context);
    // The value goes in by address, so the element type must match the double it points to. With
    // Name "Load" and Value 2.5, the group gets a float64 attribute "Load" holding 2.5.
    if (!groups->create_attribute(OSTRANA_ELEMENT_FLOAT64, group, name.c_str(), &value))
    {
        arguments.add_contextual_message(context, "Could not write the attribute '%s'", name.c_str());
        return false;
    }
    return true;
}

// Both records have static storage, so the pointers returned below stay valid after the call. Each
// request fills its record anew, overwriting what was there.
ostrana::plugin_detail_api detail;
ostrana::callable_unit_api unit;

} // namespace

extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    switch (kind)
    {
    case ostrana::plugin_api_id::detail:
        // Filled by position: these functions share one signature, so two swapped entries would
        // still compile.
        detail = {&plugin_name, &plugin_author, &plugin_version, &plugin_description, &plugin_url};
        *count = 1;
        return &detail;
    case ostrana::plugin_api_id::callable_unit:
        // Reset first, so that slots not assigned below hold their initial values and nothing from
        // an earlier request.
        unit = {};
        unit.identifier = &unit_identifier;
        unit.author = &unit_author;
        unit.category = &unit_category;
        unit.declare_properties = &declare;
        unit.evaluate = &evaluate;
        unit.version = &unit_version;
        unit.description = &unit_description;
        *count = 1;
        return &unit;
    default: return nullptr;
    }
}
