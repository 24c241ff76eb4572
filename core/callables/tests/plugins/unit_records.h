// Shared by the callables' test plug-ins: the author and category of their units, and filling a
// unit record from its slots.
#pragma once

#include <ostrana/plugin_api.h>

namespace test_plugins {

inline const char* unit_author() { return "Ostrana tests"; }
inline const char* unit_category() { return "Testing"; }

// A unit of these plug-ins: the given slots, the shared author and category, nothing else.
inline void fill_unit(ostrana::callable_unit_api& unit, const char* (*identifier)(), const char* (*version)(),
                      decltype(unit.declare_properties) declare, decltype(unit.evaluate) evaluate)
{
    unit = {};
    unit.identifier = identifier;
    unit.author = &unit_author;
    unit.category = &unit_category;
    unit.declare_properties = declare;
    unit.evaluate = evaluate;
    unit.version = version;
}

} // namespace test_plugins
