// The parameter section of a C3D file as a model: groups of typed, dimensioned parameters, with
// the look-ups the import and the callables need. The reader fills it; a writer can take it
// back to bytes, since it keeps every parameter's type, dimensions, values, lock and description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace c3d {

enum class parameter_type : std::int8_t
{
    character = -1,
    byte = 1,
    integer = 2,
    real = 4,
};

struct parameter
{
    std::string name;
    parameter_type type = parameter_type::integer;
    bool locked = false;
    // In the file's order: the first index varies fastest in the values.
    std::vector<std::uint8_t> dimensions;
    // byte and integer values.
    std::vector<std::int16_t> integers;
    // real values.
    std::vector<float> reals;
    // character values: the first dimension is the text length, each text cut at its first NUL;
    // one text per element of the other dimensions (one text when there are none).
    std::vector<std::string> texts;
    std::string description;

    // Number of values (texts for a character parameter).
    std::size_t size() const;
    // Value i of a numeric parameter as a double; nullopt for texts or i out of range.
    std::optional<double> number(std::size_t i) const;
    // The first value as a 16-bit count: integers read unsigned, bytes unsigned, reals truncated
    // when they are finite and within 0..65535. nullopt otherwise.
    std::optional<std::uint32_t> count() const;
    // The dimensions the value has in the store: the file's, without the text length for a
    // character parameter.
    std::vector<std::int64_t> store_dimensions() const;
};

// The most dimensions a store attribute can have (those of HDF5's data spaces); a parameter with
// more is not read.
inline constexpr std::size_t store_max_rank = 32;

struct group
{
    std::string name;
    std::int8_t id = 0;
    bool locked = false;
    std::string description;
    // False for a group that only its parameters name (no group record in the file).
    bool has_record = true;
    std::vector<parameter> parameters;

    const parameter* find(const std::string& name) const;
};

// Removes ASCII blanks (space, tab, line feed, carriage return, form feed, vertical tab) at both ends.
std::string trim(const std::string& text);

class parameter_set
{
public:
    std::vector<group>& groups() { return groups_; }
    const std::vector<group>& groups() const { return groups_; }

    const group* find_group(const std::string& name) const;
    const parameter* find(const std::string& group_name, const std::string& name) const;

    // NAME, then NAME2, NAME3, ... while they exist, as one list (lists of more than 255
    // entries continue in the numbered parameters).
    std::vector<std::string> merged_texts(const std::string& group_name, const std::string& name) const;
    std::vector<double> merged_numbers(const std::string& group_name, const std::string& name) const;

    std::optional<double> number(const std::string& group_name, const std::string& name) const;
    std::optional<std::uint32_t> count(const std::string& group_name, const std::string& name) const;
    // The first text, trimmed; "" when the parameter is missing or not a text.
    std::string text(const std::string& group_name, const std::string& name) const;

private:
    std::vector<group> groups_;
};

} // namespace c3d
