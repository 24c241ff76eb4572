// Shapes: dims with a cached element count and the partial and unknown-rank flags.
#include <ostrana/data_shape.h>

#include "record_copy.h"

#include <nlohmann/json.hpp>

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

void from_json(const nlohmann::json& j, data_shape& shape)
{
    // value() raises type error 306 for a non-object, and the conversions raise 302 for members
    // of the wrong kind; the target is assigned only once both members are read.
    auto dims = j.value("dimensions", std::vector<std::int64_t>{});
    const bool unknown = j.value("unknownRank", true);
    shape = data_shape(std::move(dims), unknown);
}

} // namespace ostrana
