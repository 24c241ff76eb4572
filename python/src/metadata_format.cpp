// Metadata: changing the format (element type) and the dimensions of a parameter in place.
// Only the four element types of the format names are handled: int8, int16, float32, string.
#include "binding.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

template <typename T>
concept parameter_element = std::same_as<T, std::int8_t> || std::same_as<T, std::int16_t> ||
                            std::same_as<T, float> || std::same_as<T, std::string>;

[[noreturn]] void unsupported_type()
{
    throw qvt::swig_error(qvt::runtime_error, "Unsupported type");
}

// Calls visit with a value of the C++ type of a parameter's element type.
template <typename Visit>
decltype(auto) visit_parameter_type(ostrana::data_type type, Visit&& visit)
{
    switch (type)
    {
    case ostrana::dt_int8: return visit(std::int8_t{});
    case ostrana::dt_int16: return visit(std::int16_t{});
    case ostrana::dt_float32: return visit(float{});
    case ostrana::dt_string: return visit(std::string{});
    default: unsupported_type();
    }
}

// A text that gives no number of the target type; the conversion of the parameter reports it.
struct unreadable_number
{
    std::string text;
    const char* problem;
};

// Integers as std::stoi reads them: blanks, a sign and decimal digits up to the first other
// character, within the signed 32-bit range.
std::int32_t parse_integer(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin)
        throw unreadable_number{text, "does not start with a whole number"};
    if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw unreadable_number{text, "is out of the range -2147483648 to 2147483647"};
    return static_cast<std::int32_t>(value);
}

// Floats as std::stof reads them (C strtof).
float parse_real(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(begin, &end);
    if (end == begin)
        throw unreadable_number{text, "does not start with a number"};
    if (errno == ERANGE)
        throw unreadable_number{text, "is out of the range of a single-precision real"};
    return value;
}


// printf's "%f" of the value widened to double.
std::string printf_real(float value)
{
    const double widened = static_cast<double>(value);
    const int length = std::snprintf(nullptr, 0, "%f", widened);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", widened);
    text.resize(text.size() - 1);
    return text;
}

template <parameter_element T>
constexpr ostrana::data_type element_type_of()
{
    if constexpr (std::is_same_v<T, std::int8_t>)
        return ostrana::dt_int8;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return ostrana::dt_int16;
    else if constexpr (std::is_same_v<T, float>)
        return ostrana::dt_float32;
    else
        return ostrana::dt_string;
}

// A number of another type as the target type holds it: refused when out of its range (no
// wrapping, no clamping), fractions dropped toward zero.
template <parameter_element To, typename Number>
To in_range(Number value)
{
    qvt::check_format_range(static_cast<double>(value), element_type_of<To>());
    return static_cast<To>(value);
}

// One element converted from a parameter type to another; a number the target cannot hold
// throws the range message of check_format_range.
template <parameter_element From, parameter_element To>
To convert_element(const From& value)
{
    if constexpr (std::is_same_v<From, To>)
        return value;
    else if constexpr (std::is_same_v<To, std::string>)
    {
        if constexpr (std::is_same_v<From, float>)
            return printf_real(value);
        else
            return std::to_string(static_cast<int>(value));
    }
    else if constexpr (std::is_same_v<From, std::string>)
    {
        if constexpr (std::is_same_v<To, float>)
            return in_range<To>(parse_real(value));
        else
            return in_range<To>(parse_integer(value));
    }
    else
        return in_range<To>(value);
}

template <parameter_element From, parameter_element To>
std::vector<To> convert_elements(const std::vector<From>& values)
{
    std::vector<To> converted;
    converted.reserve(values.size());
    for (const auto& value : values)
        converted.push_back(convert_element<From, To>(value));
    return converted;
}

template <parameter_element T>
std::vector<T> read_parameter_values(const ostrana::data_attribute& attribute)
{
    std::vector<T> values;
    attribute.read_values(values);
    return values;
}

template <parameter_element T>
std::function<bool(ostrana::data_attribute&)> writer_of(const std::vector<T>& values)
{
    return [&values](ostrana::data_attribute& attribute) { return values.empty() || attribute.write_values(values); };
}

std::string refusal(const char* change, const std::string& name)
{
    return fmt::format("Impossible to {} of the parameter '{}': the store refused the new parameter, which keeps "
                       "its former values",
                       change, name);
}

// Every value converted to the target type, the shape kept. A value that does not convert, or
// that the target type cannot hold, throws, naming it, before anything changes.
template <parameter_element From>
void convert_metadata_parameter(ostrana::data_group group, const std::string& name, ostrana::data_type target)
{
    const ostrana::data_attribute attribute = group.retrieve_attribute(name);
    const ostrana::data_shape shape = attribute.shape();
    const std::vector<From> values = read_parameter_values<From>(attribute);
    visit_parameter_type(target, [&]<typename To>(To) {
        std::vector<To> converted;
        try
        {
            converted = convert_elements<From, To>(values);
        }
        catch (const unreadable_number& unreadable)
        {
            throw qvt::swig_error(qvt::runtime_error,
                                  fmt::format("Impossible to change the format of the parameter '{}' to \"{}\": its "
                                              "text '{}' {}",
                                              name, qvt::layout::format_name_of(target), unreadable.text,
                                              unreadable.problem));
        }
        qvt::replace_metadata_parameter(group, name, shape, target, writer_of(converted),
                                        refusal("change the format", name));
    });
}

// The product of the dimensions, refused beyond what a parameter may hold.
std::uint64_t value_count(const std::vector<std::int64_t>& dims)
{
    std::uint64_t count = 1;
    for (const std::int64_t dim : dims)
    {
        const auto extent = static_cast<std::uint64_t>(dim);
        if (extent != 0 && count > qvt::max_metadata_values / extent)
            throw qvt::swig_error(qvt::runtime_error,
                                  fmt::format("Impossible to give a parameter more than {} values",
                                              qvt::max_metadata_values));
        count *= extent;
    }
    return count;
}

// The first values kept, or zeros (empty texts) added, up to the product of the dimensions; the
// parameter becomes one-dimensional.
template <parameter_element T>
void resize_metadata_parameter(ostrana::data_group group, const std::string& name, std::uint64_t count)
{
    const ostrana::data_attribute attribute = group.retrieve_attribute(name);
    std::vector<T> values = read_parameter_values<T>(attribute);
    values.resize(static_cast<std::size_t>(count));
    qvt::replace_metadata_parameter(group, name, ostrana::data_shape({static_cast<std::int64_t>(count)}),
                                    attribute.type(), writer_of(values), refusal("change the dimensions", name));
}

void resize_metadata_parameter(ostrana::data_group group, const std::string& name,
                               const std::vector<std::int64_t>& dims)
{
    const ostrana::data_type type = qvt::retrieve_metadata_parameter(group, name).type();
    visit_parameter_type(type, [](auto) {});
    const std::uint64_t count = value_count(dims);
    visit_parameter_type(type, [&]<typename T>(T) { resize_metadata_parameter<T>(group, name, count); });
}

} // namespace

PyObject* qvtSetMetaDataFormat(ostrana::data_store acquisition, std::string const& group, std::string const& format)
{
    return qvtSetMetaDataFormat(std::move(acquisition), group, std::string(), format);
}

PyObject* qvtSetMetaDataFormat(ostrana::data_store acquisition, std::string const& group,
                               std::string const& parameter, std::string const& format)
{
    const std::string path = qvt::resolve_metadata_path(acquisition, group, parameter);
    const ostrana::data_group target = qvt::retrieve_metadata_path_group(acquisition, path);
    const ostrana::data_type type = qvt::data_type_from_format_name(format);
    const std::string name = qvt::split_metadata_parameter(parameter).name;
    visit_parameter_type(qvt::retrieve_metadata_parameter(target, name).type(),
                         [&]<typename From>(From) { convert_metadata_parameter<From>(target, name, type); });
    qvt::warn_of_remade_parameter(acquisition, path, name);
    return qvtGetMetaData(std::move(acquisition));
}

PyObject* qvtSetMetaDataDimensions(ostrana::data_store acquisition, std::string const& group,
                                   std::string const& parameter, PyObject* dimensions)
{
    const std::string path = qvt::resolve_metadata_path(acquisition, group, parameter);
    const ostrana::data_group target = qvt::retrieve_metadata_path_group(acquisition, path);
    const std::string name = qvt::split_metadata_parameter(parameter).name;
    resize_metadata_parameter(target, name, qvt::py_dimensions(dimensions));
    qvt::warn_of_remade_parameter(acquisition, path, name);
    return qvtGetMetaData(std::move(acquisition));
}

PyObject* qvtSetMetaDataDimensions(ostrana::data_store acquisition, std::string const& group, PyObject* dimensions)
{
    return qvtSetMetaDataDimensions(std::move(acquisition), group, std::string(), dimensions);
}
