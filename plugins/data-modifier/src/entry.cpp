// Entry point of the data modifier plug-in: its detail record and its eight callable records.
// Both live in writable static storage, since the core writes its defaults into the slots left
// null; every request rewrites the slots the plug-in fills, so each answer is the same.
#include "callables.h"

#include <ostrana/plugin_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

namespace dm = ostrana::data_modifier;

struct callable_definition
{
    const char* identifier;
    dm::declare_function declare;
    dm::run_function run;
};

// The order is the one the plug-in has always published.
constexpr std::array<callable_definition, 8> callables = {{
    {dm::set_split_identifier, &dm::declare_set_split_properties, &dm::run_set_split},
    {dm::group_copy_identifier, &dm::declare_group_copy_properties, &dm::run_group_copy},
    {dm::set_gather_identifier, &dm::declare_set_gather_properties, &dm::run_set_gather},
    {dm::nan_generation_identifier, &dm::declare_nan_generation_properties, &dm::run_nan_generation},
    {dm::attribute_copy_identifier, &dm::declare_attribute_copy_properties, &dm::run_attribute_copy},
    {dm::split_set_identifier, &dm::declare_split_set_properties, &dm::run_split_set},
    {dm::slice_set_identifier, &dm::declare_split_set_properties, &dm::run_slice_set},
    {dm::nan_metrics_identifier, &dm::declare_nan_metrics_properties, &dm::run_generate_nan_metrics},
}};
constexpr std::size_t slice_set_record = 6;

const char* plugin_name() { return "wqr-ostrana.data-modifier"; }
const char* plugin_author() { return "Zandok Solution inc."; }
const char* plugin_version() { return "0.8.1"; }
const char* plugin_description() { return "Callable units to modify the structure of the data"; }
const char* plugin_url() { return "https://www.zandok.example/ostrana/plugins/data-modifier"; }

const char* unit_author() { return ""; }
const char* unit_category() { return "Data Modifier"; }
const char* slice_set_description() { return "Splits a set by creating references to its contents"; }

// Record functions take no argument, so each record gets the getter of its own identifier.
template <std::size_t Index>
const char* identifier_of()
{
    return callables[Index].identifier;
}

template <std::size_t... Index>
constexpr std::array<const char* (*)(), sizeof...(Index)> make_identifier_getters(std::index_sequence<Index...>)
{
    return {&identifier_of<Index>...};
}
constexpr auto identifier_getters = make_identifier_getters(std::make_index_sequence<callables.size()>());

ostrana::plugin_detail_api detail_record;
std::array<ostrana::callable_unit_api, callables.size()> unit_records;

const void* fill_detail()
{
    detail_record.name = &plugin_name;
    detail_record.author = &plugin_author;
    detail_record.version = &plugin_version;
    detail_record.description = &plugin_description;
    detail_record.url = &plugin_url;
    return &detail_record;
}

const void* fill_units()
{
    for (std::size_t i = 0; i < callables.size(); ++i)
    {
        ostrana::callable_unit_api& record = unit_records[i];
        record.identifier = identifier_getters[i];
        record.author = &unit_author;
        record.category = &unit_category;
        record.declare_properties = callables[i].declare;
        record.evaluate = callables[i].run;
    }
    unit_records[slice_set_record].description = &slice_set_description;
    return unit_records.data();
}

} // namespace

extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    switch (kind)
    {
    case ostrana::plugin_api_id::detail:
        if (count != nullptr)
            *count = 1;
        return fill_detail();
    case ostrana::plugin_api_id::callable_unit:
        if (count != nullptr)
            *count = static_cast<std::int32_t>(callables.size());
        return fill_units();
    default:
        return nullptr;
    }
}
