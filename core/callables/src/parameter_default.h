// Reading a pipeline parameter's default from its YAML value as a step input with the same text
// arrives ("2nd" and 12 for a text parameter are those texts, "5" for a number is 5, 12abc is no
// number), checked against the parameter's declared type as the same value in a callable's
// configuration would be.
#pragma once

#include <ostrana/flow_property.h>

#include <pembrix/yaml.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ostrana {

// Sets the parameter's default from a scalar, or from a sequence of scalars, and returns true;
// refuses (appending messages that name the parameter) a map, a sequence inside the sequence, and
// a value not of the parameter's declared type. A text parameter (string, an enumeration,
// list(string)) takes each scalar's text as written, quoted or plain. Any other reads a plain
// scalar as YAML 1.2's core schema does (a number, a boolean or null only when the whole of it is
// one); a number, an integer or a boolean (and their lists) read a quoted one, or a plain one the
// core schema reads as a text, as a step input reads its text (strict JSON; "nan" for numbers).
// Integers that fit 64 bits stay integers (beyond the signed range, numbers), and a list's items
// are read each as what it is, so [1, 2.5] is a list of numbers and [1, 2] a list of integers. A
// boolean parameter also takes 0 and 1 (0.0 and 1.0), which pipelines pass for booleans. An
// integer parameter takes whole numbers as integers (3.0 is 3) and refuses one that fits no
// 64-bit integer, signed or unsigned; for it context_value receives the exact JSON integers the
// run puts into the context (its property value holds those beyond the signed range as numbers).
// For other types context_value is set to null.
bool read_parameter_default(const pembrix::yaml::ryml_wrapper& node, flow_property_pimpl& parameter,
                            nlohmann::json& context_value, std::vector<std::string>& errors);

} // namespace ostrana
