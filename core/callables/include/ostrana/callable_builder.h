// callable_builder: runs one callable unit of a loaded plug-in on a data group, as a JSON
// configuration describes it, and turns the outcome into a status of the callable category.
#pragma once

#include <ostrana/callable_errc.h>
#include <ostrana/export.h>

#include <pembrix/status.h>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ostrana {

class data_group;

// Keeps no state between evaluations: one builder may evaluate any number of configurations.
class OSTRANA_API callable_builder
{
public:
    callable_builder();
    ~callable_builder();
    callable_builder(callable_builder&&) noexcept;
    callable_builder& operator=(callable_builder&&) noexcept;
    callable_builder(const callable_builder&) = delete;
    callable_builder& operator=(const callable_builder&) = delete;

    // The configuration is a JSON object: "callable_unit" holds the request ("name" or
    // "name@version"), every other member the value of a declared property of the unit.
    // Finds the unit, lets it declare its properties, checks the configuration against them,
    // fills in declared defaults, then runs the unit on group. Failures come back as
    // unit_identifier_missing (no request, or a configuration that is not an object),
    // unit_not_found, definition_failed, schema_validation_failed (also a configuration nested
    // deeper than max_json_depth, json_depth.h) or evaluation_failed, with
    // the reasons as contextual messages; the unit's own logger (named after its identifier)
    // gets the details. While the history observer records, each call leaves one record of the
    // evaluation, whose id the engine operations of the run carry as their parent. Exceptions
    // thrown by plug-in code are caught and reported as failures.
    pembrix::status evaluate(data_group& group, const nlohmann::json& configuration) const;

    // The identifier of every callable unit of the loaded plug-ins, sorted byte-wise; a unit
    // offered in two versions is listed twice.
    static std::vector<std::string> available_units();

private:
    // Empty: room for state without changing the class's layout.
    struct pimpl;
    std::unique_ptr<pimpl> pimpl_;
};

} // namespace ostrana
