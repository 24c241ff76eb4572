// Shapes: dims with a cached element count and the partial and unknown-rank flags.
#include <ostrana/data_shape.h>

#include "record_copy.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>

namespace ostrana {

struct data_shape::pimpl
{
    std::vector<std::int64_t> dims;
    std::int64_t num_elements = 1;
    bool partial = false;
    bool unknown_rank = false;

    pimpl(std::vector<std::int64_t> dims_, bool unknown_rank_) : dims(std::move(dims_)), unknown_rank(unknown_rank_)
    {
        refresh();
    }

    // A count that 64 bits cannot hold is as unknown as an unknown extent: a wrapped-around
    // product would have readers size their buffers from a wrong count. A zero extent still
    // makes the count 0, wherever it stands.
    void refresh()
    {
        partial = unknown_rank;
        num_elements = unknown_rank ? -1 : 1;
        if (partial)
            return;
        bool overflow = false;
        bool empty = false;
        for (const auto dim : dims)
        {
            if (dim < 0)
            {
                partial = true;
                num_elements = -1;
                return;
            }
            empty = empty || dim == 0;
            overflow = overflow || __builtin_mul_overflow(num_elements, dim, &num_elements);
        }
        if (empty)
            num_elements = 0;
        else if (overflow)
        {
            partial = true;
            num_elements = -1;
        }
    }
};

data_shape::data_shape(std::vector<std::int64_t> dims, bool unknown_rank)
    : pimpl_(std::make_unique<pimpl>(std::move(dims), unknown_rank))
{
}

data_shape::data_shape(std::initializer_list<std::int64_t> dims, bool unknown_rank)
    : data_shape(std::vector<std::int64_t>(dims), unknown_rank)
{
}

data_shape::data_shape() : data_shape(false) {}

data_shape::data_shape(bool unknown_rank) : pimpl_(std::make_unique<pimpl>(std::vector<std::int64_t>{}, unknown_rank))
{
}

data_shape::data_shape(const data_shape& other) : pimpl_(std::make_unique<pimpl>(*other.pimpl_)) {}

data_shape::data_shape(data_shape&& other) noexcept = default;

data_shape& data_shape::operator=(const data_shape& other)
{
    details::assign_record_copy(pimpl_, other.pimpl_);
    return *this;
}

data_shape& data_shape::operator=(data_shape&& other) noexcept = default;

data_shape::~data_shape() = default;

const std::vector<std::int64_t>& data_shape::dimensions() const
{
    return pimpl_->dims;
}

std::int64_t* data_shape::data()
{
    return pimpl_->dims.data();
}

const std::int64_t* data_shape::data() const
{
    return pimpl_->dims.data();
}

std::int64_t data_shape::dimension(std::int64_t i) const
{
    if (i < 0 || i >= static_cast<std::int64_t>(pimpl_->dims.size()))
        return unknown_dim;
    return pimpl_->dims[static_cast<std::size_t>(i)];
}

int data_shape::num_dimensions() const
{
    return pimpl_->unknown_rank ? unknown_rank : static_cast<int>(pimpl_->dims.size());
}

int data_shape::rank() const
{
    return num_dimensions();
}

std::int64_t data_shape::num_elements() const
{
    return pimpl_->num_elements;
}

bool data_shape::is_partial() const
{
    return pimpl_->partial;
}

bool data_shape::has_unknown_rank() const
{
    return pimpl_->unknown_rank;
}

void data_shape::set_dimension(int i, std::int64_t value)
{
    if (i < 0 || i >= static_cast<int>(pimpl_->dims.size()))
        return;
    pimpl_->dims[static_cast<std::size_t>(i)] = value;
    pimpl_->refresh();
}

bool operator==(const data_shape& a, const data_shape& b)
{
    if (a.is_partial() || b.is_partial())
        return false;
    return a.dimensions() == b.dimensions();
}

bool operator!=(const data_shape& a, const data_shape& b)
{
    return !(a == b);
}

std::string to_string(const data_shape& shape)
{
    if (shape.has_unknown_rank())
        return "?";
    std::string text = "[";
    const char* separator = "";
    for (const auto dim : shape.dimensions())
    {
        text += separator;
        text += dim < 0 ? "?" : std::to_string(dim);
        separator = ",";
    }
    return text + "]";
}

void to_json(nlohmann::json& j, const data_shape& shape)
{
    nlohmann::json object = nlohmann::json::object();
    object["dimensions"] = shape.dimensions();
    object["unknownRank"] = shape.has_unknown_rank();
    j = std::move(object);
}

namespace {

// One dimension as a signed 64-bit integer; a number that 64 bits cannot hold is refused rather
// than wrapped or converted out of range.
std::int64_t dimension_of(const nlohmann::json& item)
{
    if (item.is_number_unsigned() && item.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        throw nlohmann::json::out_of_range::create(406, "the dimension " + item.dump() + " is out of range", &item);
    if (item.is_number_float())
    {
        // 2^63 is the first double beyond the range; -2^63 is in it. NaN fails both tests.
        const double value = item.get<double>();
        constexpr double limit = 9223372036854775808.0;
        if (!(value >= -limit && value < limit))
            throw nlohmann::json::out_of_range::create(406, "the dimension " + item.dump() + " is out of range",
                                                       &item);
    }
    // Raises type error 302 for an item that is not a number.
    return item.get<std::int64_t>();
}

} // namespace

void from_json(const nlohmann::json& j, data_shape& shape)
{
    // value() raises type error 306 for a non-object, and the conversions raise 302 for members
    // of the wrong kind; the target is assigned only once both members are read.
    std::vector<std::int64_t> dims;
    if (j.is_object() && j.contains("dimensions"))
    {
        const auto& items = j.at("dimensions");
        if (!items.is_array())
            throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") + items.type_name(),
                                                     &items);
        dims.reserve(items.size());
        for (const auto& item : items)
            dims.push_back(dimension_of(item));
    }
    const bool unknown = j.value("unknownRank", true);
    shape = data_shape(std::move(dims), unknown);
}

} // namespace ostrana
