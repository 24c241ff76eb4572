// Metadata attributes as C3D parameters.
#include "metadata_parameters.h"

#include "element_order.h"
#include "layout.h"

#include <algorithm>
#include <cmath>

namespace c3d {
namespace {

// Builds a parameter set from the child groups of the metadata group. Each group's attributes are
// sent to the text or the number conversion by their element type code, and both conversions put
// the values in file order and check the dimensions. A name, dimension or text over the limits
// throws and ends the whole read, while an unsupported element type or a nested group costs only a
// warning.
constexpr std::int64_t max_extent = 255;
constexpr std::size_t max_rank = 7;
constexpr std::size_t max_name = 127;

std::string where(const std::string& group, const std::string& name)
{
    return "The metadata parameter " + group + ":" + name;
}

void check_name(const std::string& what, const std::string& name)
{
    if (name.empty() || name.size() > max_name)
        throw failure(what + " has a name of " + std::to_string(name.size()) +
                      " characters; a C3D file names groups and parameters with 1 to 127");
}

// The file's dimensions: each at most 255, at most seven in all (the text length counted).
std::vector<std::uint8_t> file_dimensions(const std::string& what, const dimensions& dims)
{
    // Text parameters arrive with their length already in front, so a text attribute may have six
    // dimensions of its own, a number attribute seven.
    if (dims.size() > max_rank)
        throw failure(what + " has " + std::to_string(dims.size()) +
                      " dimensions; a C3D parameter holds at most 7 (the text length counted)");
    std::vector<std::uint8_t> out;
    for (auto d : dims)
    {
        // This must precede the cast to 8 bits, which would turn 256 into 0. A dimension of 0 is
        // accepted.
        if (d < 0 || d > max_extent)
            throw failure(what + " has a dimension of " + std::to_string(d) +
                          "; a C3D parameter holds at most 255 values per dimension");
        out.push_back(static_cast<std::uint8_t>(d));
    }
    return out;
}

parameter text_parameter(const std::string& what, const std::string& name, const std::vector<std::string>& texts,
                         const dimensions& stored)
{
    parameter p;
    p.name = name;
    p.type = parameter_type::character;
    p.texts = to_file_order(texts, stored);
    std::int64_t length = 0;
    for (const auto& t : p.texts)
        length = std::max<std::int64_t>(length, static_cast<std::int64_t>(t.size()));
    // The longest text becomes the first dimension: "ab" and "abcd" stored as {2} give {4, 2}.
    // With no texts the length is 0.
    dimensions dims{length};
    dims.insert(dims.end(), stored.begin(), stored.end());
    // Tested before file_dimensions, which would refuse the same length but report it as a
    // dimension instead of a text.
    if (length > max_extent)
        throw failure(what + " holds a text of " + std::to_string(length) +
                      " bytes; a C3D parameter holds texts of at most 255");
    p.dimensions = file_dimensions(what, dims);
    return p;
}

bool all_within(const std::vector<double>& values, double low, double high)
{
    // True for an empty list, so an empty integer attribute keeps the narrowest type its code
    // permits; a NaN makes it false.
    return std::all_of(values.begin(), values.end(), [&](double v) { return v >= low && v <= high; });
}

// The type table: Byte for booleans and 8-bit integers, Integer for the other integers, Real for
// floating point. An integer beyond the C3D type's range takes the next wider type (Byte, then
// Integer, then Real), so that no value changes.
parameter number_parameter(engine& e, const std::string& what, const std::string& name, std::uint8_t code,
                           const std::vector<double>& values, const dimensions& stored)
{
    parameter p;
    p.name = name;
    p.dimensions = file_dimensions(what, stored);
    const std::vector<double> ordered = to_file_order(values, stored);
    const bool floating = code == OSTRANA_ELEMENT_FLOAT32 || code == OSTRANA_ELEMENT_FLOAT64;
    const bool small = code == OSTRANA_ELEMENT_BOOLEAN || code == OSTRANA_ELEMENT_INT8 || code == OSTRANA_ELEMENT_UINT8;
    // The element type sets the narrowest choice and the values can only widen it: an unsigned
    // 8-bit 200 is over 127 and becomes Integer, while a 32-bit 5 stays Integer although a byte
    // would hold it.
    if (!floating && small && all_within(ordered, -128, 127))
        p.type = parameter_type::byte;
    else if (!floating && all_within(ordered, -32768, 32767))
        p.type = parameter_type::integer;
    else
    {
        if (!floating)
            e.warning(what + " holds integers beyond 16 bits: it is written as Real");
        p.type = parameter_type::real;
        p.reals.assign(ordered.begin(), ordered.end());
        return p;
    }
    // Byte and Integer parameters both keep their values in integers; the range tests above ensure
    // that the cast to 16 bits does not overflow.
    for (double v : ordered)
        p.integers.push_back(static_cast<std::int16_t>(v));
    return p;
}

void read_group(engine& e, group_handle source, const std::string& group_name, group& out)
{
    for (const auto& name : e.attribute_names(source))
    {
        const std::string what = where(group_name, name);
        // Runs before the type is looked at, so a name that is too long throws even for an
        // attribute that would otherwise be left out with a warning.
        check_name(what, name);
        const std::uint8_t code = e.attribute_type(source, name);
        dimensions stored;
        if (code == OSTRANA_ELEMENT_STRING)
        {
            const auto texts = e.texts(source, name, &stored);
            // When no texts come back, the attribute is left out without a warning.
            if (texts)
                out.parameters.push_back(text_parameter(what, name, *texts, stored));
            continue;
        }
        const auto values = code >= OSTRANA_ELEMENT_BOOLEAN && code <= OSTRANA_ELEMENT_FLOAT64
                                ? e.values<double>(source, name, &stored)
                                : std::nullopt;
        if (!values)
        {
            e.warning(what + " has no element type a C3D parameter holds: it is not written");
            continue;
        }
        out.parameters.push_back(number_parameter(e, what, name, code, *values, stored));
    }
    for (const auto& child : e.group_names(source))
        e.warning("The metadata group " + group_name + "/" + child +
                  " is not written: a C3D parameter group holds no groups");
}

} // namespace

parameter_set read_metadata_parameters(engine& e)
{
    parameter_set out;
    // Without a metadata group the result is an empty set, not a failure.
    group_handle metadata = e.find_group(names::metadata_path);
    if (metadata == nullptr)
        return out;
    for (const auto& name : e.group_names(metadata))
    {
        check_name("The metadata group " + name, name);
        group_handle source = e.find_group(metadata, name);
        if (source == nullptr)
            continue;
        group g;
        g.name = name;
        read_group(e, source, name, g);
        // Added even when no attribute gave a parameter, so an empty group is kept.
        out.groups().push_back(std::move(g));
    }
    return out;
}

} // namespace c3d
