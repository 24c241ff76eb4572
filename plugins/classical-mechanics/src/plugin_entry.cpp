// The plug-in's one export: its detail record and the records of its thirteen callable units.
// The records are static storage that the host keeps pointers to and writes its defaults into.
#include "callables.h"

#include <ostrana/plugin_api.h>

#include <array>
#include <cstdint>

namespace {

namespace cm = ostrana::classical_mechanics;

// The records hold function pointers rather than text, so each string needs a getter of its own.
// The getters return string literals, whose storage lasts as long as the plug-in is loaded.
const char* plugin_name() { return "wqr-ostrana_classical-mechanics"; }
const char* plugin_author() { return "Zandok Solution inc."; }
const char* plugin_version() { return "0.11.0"; }
const char* plugin_description()
{
    return "Algorithms to compute the body kinematics and dynamics specialized for the human body";
}
const char* plugin_url() { return ""; }

const char* unit_author() { return ""; }
const char* unit_category() { return "Biomechanics"; }
const char* version_1() { return "1.0.0"; }
const char* version_2() { return "2.0.0"; }
const char* body_dynamics_v1_deprecation() { return "2025-03-15"; }
const char* compute_ground_reaction_wrenches_v1_deprecation() { return "2025-02-26"; }

// Turns an identifier constant into a getter with no arguments. The constant is bound by reference
// because a string literal cannot be a template argument, and each one yields a separate function
// whose address fits in the constexpr table.
template <const char* const& identifier>
const char* identifier_of()
{
    return identifier;
}

using text_getter = const char* (*)();

// One row per published unit. The identifier alone is not a unique key: body_dynamics_identifier
// appears in two rows, told apart by versions 1.0.0 and 2.0.0. Rows may also share a declare
// function, as the three with declare_source_destination do.
struct unit_entry
{
    text_getter identifier;
    // Taken from the host's own record, so a function whose signature does not fit fails to
    // compile in the table.
    decltype(ostrana::callable_unit_api::declare_properties) declare;
    decltype(ostrana::callable_unit_api::evaluate) evaluate;
    text_getter version;          // null: the host's "0.0.0"
    text_getter deprecation_date; // null: the host's "9999-12-30"
};

// In publishing order.
constexpr std::array<unit_entry, 13> unit_entries {{
    {&identifier_of<cm::body_kinematics_identifier>, &cm::declare_body_kinematics, &cm::run_body_kinematics, nullptr, nullptr},
    {&identifier_of<cm::inertial_parameters_identifier>, &cm::declare_source_destination, &cm::run_inertial_parameters, nullptr, nullptr},
    {&identifier_of<cm::body_dynamics_identifier>, &cm::declare_body_dynamics_v1, &cm::run_body_dynamics_v1, &version_1, &body_dynamics_v1_deprecation},
    {&identifier_of<cm::ground_reaction_wrench_identifier>, &cm::declare_ground_reaction_wrench, &cm::run_ground_reaction_wrench, nullptr, nullptr},
    {&identifier_of<cm::straight_progression_axis_identifier>, &cm::declare_straight_progression_axis, &cm::run_straight_progression_axis, nullptr, nullptr},
    {&identifier_of<cm::whole_centre_mass_identifier>, &cm::declare_source_destination, &cm::run_whole_centre_mass, nullptr, nullptr},
    {&identifier_of<cm::ground_segment_wrench_identifier>, &cm::declare_ground_segment_wrench, &cm::run_ground_segment_wrench, nullptr, nullptr},
    {&identifier_of<cm::joint_power_identifier>, &cm::declare_source_destination, &cm::run_joint_power, nullptr, nullptr},
    {&identifier_of<cm::euler_angles_identifier>, &cm::declare_euler_angles, &cm::run_euler_angles, nullptr, nullptr},
    {&identifier_of<cm::rotation_vector_identifier>, &cm::declare_rotation_vector, &cm::run_rotation_vector, nullptr, nullptr},
    {&identifier_of<cm::compute_ground_reaction_wrenches_identifier>, &cm::declare_compute_ground_reaction_wrenches_v1, &cm::run_compute_ground_reaction_wrenches_v1, &version_1, &compute_ground_reaction_wrenches_v1_deprecation},
    {&identifier_of<cm::compute_ground_reaction_wrenches_identifier>, &cm::declare_compute_ground_reaction_wrenches_v2, &cm::run_compute_ground_reaction_wrenches_v2, &version_2, nullptr},
    {&identifier_of<cm::body_dynamics_identifier>, &cm::declare_body_dynamics_v2, &cm::run_body_dynamics_v2, &version_2, nullptr},
}};

ostrana::plugin_detail_api detail;
// Sized from the table, so the loop and the reported count follow when a row is added.
std::array<ostrana::callable_unit_api, unit_entries.size()> units;

} // namespace

// Each call fills the same storage again with the same values.
extern "C" OSTRANA_PLUGIN_EXPORT const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    // A kind not handled here gives null and leaves *count untouched.
    switch (kind)
    {
    case ostrana::plugin_api_id::detail:
        // The getters share one type, so their order must follow the fields of plugin_detail_api:
        // the compiler would not notice two swapped.
        detail = {&plugin_name, &plugin_author, &plugin_version, &plugin_description, &plugin_url};
        if (count != nullptr)
            *count = 1;
        return &detail;
    case ostrana::plugin_api_id::callable_unit:
        for (std::size_t i = 0; i < units.size(); ++i)
        {
            const unit_entry& entry = unit_entries[i];
            // Clears what the host wrote during an earlier use. Without this, a field not assigned
            // below would keep its old value.
            units[i] = {};
            units[i].identifier = entry.identifier;
            units[i].author = &unit_author;
            units[i].category = &unit_category;
            units[i].declare_properties = entry.declare;
            units[i].evaluate = entry.evaluate;
            // Copied even when null, so index 0 passes null on while index 2 gives "1.0.0" and
            // index 12 "2.0.0".
            units[i].version = entry.version;
            units[i].deprecation_date = entry.deprecation_date;
        }
        if (count != nullptr)
            *count = static_cast<std::int32_t>(units.size());
        // Points to the first of 13 contiguous records. The return type carries neither type nor
        // length, so the caller relies on the kind it asked for and on the count.
        return units.data();
    default: return nullptr;
    }
}
