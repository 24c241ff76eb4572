// Parsed property declarations, reused by their text: callables declare the same properties on
// every evaluation, and parsing them again each time costs more than the unit's own work.
#pragma once

#include <ostrana/flow_property.h>

#include <string>
#include <vector>

namespace ostrana::details {

// Parses declaration into record (a fresh one), as flow_property_pimpl::parse does. A parse that
// succeeds depends on the text alone and leaves no message, so its record is kept and copied
// for the same text later; a failed parse runs each time, since its messages name the operation.
bool parse_property_declaration(flow_property_pimpl& record, const std::string& declaration,
                                const std::string& operation, std::vector<std::string>& errors);

} // namespace ostrana::details
