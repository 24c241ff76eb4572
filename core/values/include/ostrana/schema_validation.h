// Validation of a callable's JSON parameters against its declared properties, and their
// conversion into the argument values of the call.
#pragma once

#include <ostrana/export.h>
#include <ostrana/flow_property_value.h>

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace ostrana {

class flow_operation;
class flow_property;

// Checks the instance (the callable's configuration, a JSON object) against every declared
// property, in declaration order, and appends one message per problem; true when none was
// found. Member names match property names without regard to case; members no property
// declares are not looked at. A text holding a NUL character is refused (a callable would read
// it only up to the NUL). A list of fewer items than its declared minimum gets a message
// that says how many are expected. Never throws for any JSON input.
OSTRANA_API bool validate_schema_instance(const flow_operation& operation, const nlohmann::json& instance,
                                          std::vector<std::string>& errors);

// Checks one value against the property's declared type, as validate_schema_instance checks the
// member that gives it: the same kinds, limits, allowed texts and least item counts (texts holding
// a NUL are not looked at here). Appends one message per problem, naming the property; true when
// none was found.
OSTRANA_API bool validate_property_value(const flow_property& property, const nlohmann::json& value,
                                         std::vector<std::string>& errors);

// Adds every member of the instance under its own name, unless values already holds that name:
// booleans and numbers as double, texts as text, non-empty arrays of booleans or numbers as a
// list of doubles, arrays of texts as a list of texts. A member that does not convert (an array
// mixing kinds, nulls, objects) is left out whole; nothing throws.
OSTRANA_API void json_to_arguments(flow_property_value_map& values, const nlohmann::json& instance);

// Records for every declared property whether the instance gives it, and adds the defaults of
// the missing ones to values (integers and booleans, and lists of them, as doubles; an optional
// property without default as the empty value). A default of another kind is logged and left out.
// A property given as an explicit empty list is given without a value: it gets the empty value,
// not its default.
OSTRANA_API void fill_default_arguments(flow_property_value_map& values,
                                        std::unordered_map<std::string, bool>& provided,
                                        const flow_operation& operation, const nlohmann::json& instance);

// Writes the property's default into object under the property's name, unless a member of
// exactly that name is there: texts and lists of texts as such, numbers, integers and booleans
// (and lists of them) as floating-point numbers. A null object becomes an object first; another
// kind of JSON value raises the JSON library's type error when there is a default to add.
OSTRANA_API void insert_default_value(nlohmann::json& object, const flow_property& property);

} // namespace ostrana
