// The type in which the reducing callables read a source's values: the set's own numeric element
// type, so that float64 samples and wide integers are not rounded through float32 before they are
// reduced.
#pragma once

#include "element_types.h"
#include "engine_tables.h"
#include "set_records.h"

namespace ostrana::signal {

// Calls visit with a value of the C++ type a source's values are read in: its numeric element
// type (for a set of references, that of the values it refers to), uint8 for booleans (0 and 1,
// so that a mean is the share of true values), double for references to sets of different types.
// False, without calling it, for texts and a handle that is not a valid set: they have no mean.
template <typename Visit>
bool with_reduction_type(const engine_tables& tables, data_set_contextualized* set, Visit&& visit)
{
    set_record probe;
    probe.type = tables.typed_sets->set_type(set);
    if (probe.holds_mixed_references())
    {
        visit(double{});
        return true;
    }
    if (probe.element_type() == OSTRANA_ELEMENT_BOOLEAN)
    {
        visit(std::uint8_t{});
        return true;
    }
    return with_numeric_type(probe.element_type(), visit);
}

} // namespace ostrana::signal
