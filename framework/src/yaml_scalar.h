// How the YAML wrapper reads and writes scalar texts: the classification that every wrapper
// caches when it is made, and the texts of assigned doubles.
#pragma once

#include <pembrix/yaml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace pembrix::yaml::details {

// A scalar classified as a string. Only the kind is cached: the text stays in the tree, where
// assignment may replace it.
struct text_scalar
{
};

// Alternatives in the order nothing (not a scalar), bool, integer, double, string.
using scalar_value = std::variant<std::monostate, bool, std::int64_t, double, text_scalar>;

// The class of a scalar's text, whatever its quoting: a text left out or empty is a string;
// otherwise, once trimmed, a text starting with "+" is a string, then an integer (decimal with
// leading zeros allowed, or 0x, 0b, 0o), then a text that starts with a floating-point number
// (the rest is ignored: 2024-01-05 gives 2024), then the six spellings of true and false; the
// rest are strings.
scalar_value classify_scalar(const std::optional<std::string>& text);

// ".nan", ".inf", "-.inf", or the shortest general-format text that reads back to value.
std::string format_double(double value);

// A scalar's value by YAML 1.2's core schema: a text that is not plain is a text whatever it
// holds; a plain one is read by the schema's forms, all of the text or none of it.
core_scalar read_core_scalar(const std::optional<std::string>& text, bool plain);

} // namespace pembrix::yaml::details
