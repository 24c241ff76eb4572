// ryml_wrapper: lifetime, child access, predicates, extraction and assignment.
#include "yaml_wrapper_pimpl.h"

#include <utility>

namespace pembrix::yaml {

using details::node_id;
using details::node_kind;
using details::no_node;
using details::scalar_value;
using details::wrapper_record;
using details::yaml_tree;

namespace {

wrapper_record deep_copy(const wrapper_record* other)
{
    wrapper_record record;
    if (other && other->tree)
    {
        record.tree = std::make_shared<yaml_tree>(*other->tree);
        record.node = other->node;
        record.seed = other->seed;
    }
    return record;
}

wrapper_record on_node(const wrapper_record& from, node_id node)
{
    wrapper_record record{from.tree, node, std::nullopt, {}};
    record.classify();
    return record;
}

// The first child with that key of a valid map, else a seed for it when seeds are asked for,
// else an empty record.
wrapper_record child_by_key(const wrapper_record* record, std::string_view key, bool make_seed)
{
    const auto* node = record ? record->target() : nullptr;
    if (!node || node->kind != node_kind::map)
        return {};
    const node_id child = record->tree->find_child(record->node, key);
    if (child != no_node)
        return on_node(*record, child);
    if (make_seed)
        return {record->tree, record->node, std::string(key), {}};
    return {};
}

// The child at that position of a valid container, else a seed for it when seeds are asked
// for, else an empty record.
wrapper_record child_by_index(const wrapper_record* record, std::uint64_t index, bool make_seed)
{
    const auto* node = record ? record->target() : nullptr;
    if (!node || !yaml_tree::is_container(node->kind))
        return {};
    if (index < node->children.size())
        return on_node(*record, node->children[index]);
    if (make_seed)
        return {record->tree, record->node, index, {}};
    return {};
}

} // namespace

ryml_wrapper::ryml_wrapper() : pimpl_(std::make_unique<pimpl>())
{
    pimpl_->tree = std::make_shared<yaml_tree>();
    pimpl_->node = yaml_tree::root;
}

ryml_wrapper::ryml_wrapper(std::unique_ptr<pimpl> record) : pimpl_(std::move(record)) {}

ryml_wrapper::ryml_wrapper(const ryml_wrapper& other) : pimpl_(std::make_unique<pimpl>(pimpl{deep_copy(other.pimpl_.get())}))
{
    pimpl_->classify();
}

ryml_wrapper::ryml_wrapper(ryml_wrapper&& other) noexcept = default;

ryml_wrapper& ryml_wrapper::operator=(const ryml_wrapper& other)
{
    if (this != &other)
    {
        auto record = std::make_unique<pimpl>(pimpl{deep_copy(other.pimpl_.get())});
        if (other.pimpl_)
            record->cached = other.pimpl_->cached;
        pimpl_ = std::move(record);
    }
    return *this;
}

ryml_wrapper& ryml_wrapper::operator=(ryml_wrapper&& other) noexcept
{
    std::swap(pimpl_, other.pimpl_);
    return *this;
}

ryml_wrapper::~ryml_wrapper() = default;

void ryml_wrapper::clear()
{
    if (pimpl_)
        *pimpl_ = pimpl{};
}

std::int32_t ryml_wrapper::use_count() const
{
    return pimpl_ && pimpl_->tree ? static_cast<std::int32_t>(pimpl_->tree.use_count()) : 0;
}

ryml_wrapper ryml_wrapper::operator[](std::string_view key)
{
    return ryml_wrapper(std::make_unique<pimpl>(pimpl{child_by_key(pimpl_.get(), key, true)}));
}

ryml_wrapper ryml_wrapper::operator[](std::uint64_t index)
{
    return ryml_wrapper(std::make_unique<pimpl>(pimpl{child_by_index(pimpl_.get(), index, true)}));
}

ryml_wrapper ryml_wrapper::operator[](std::string_view key) const
{
    return ryml_wrapper(std::make_unique<pimpl>(pimpl{child_by_key(pimpl_.get(), key, false)}));
}

ryml_wrapper ryml_wrapper::operator[](std::uint64_t index) const
{
    return ryml_wrapper(std::make_unique<pimpl>(pimpl{child_by_index(pimpl_.get(), index, false)}));
}

namespace {

const details::yaml_node* target_of(const wrapper_record* record)
{
    return record ? record->target() : nullptr;
}

bool kind_is(const wrapper_record* record, node_kind kind)
{
    const auto* node = target_of(record);
    return node && node->kind == kind;
}

// The cached value when the node is a scalar; null otherwise.
const scalar_value* scalar_of(const wrapper_record* record)
{
    return record && record->has_scalar() ? &record->cached : nullptr;
}

template <typename T>
const T* cached_as(const wrapper_record* record)
{
    const auto* value = scalar_of(record);
    return value ? std::get_if<T>(value) : nullptr;
}

} // namespace

bool ryml_wrapper::is_valid() const
{
    return pimpl_ && pimpl_->is_valid();
}

bool ryml_wrapper::is_object() const
{
    return kind_is(pimpl_.get(), node_kind::map);
}

bool ryml_wrapper::is_array() const
{
    return kind_is(pimpl_.get(), node_kind::sequence);
}

bool ryml_wrapper::is_structured() const
{
    const auto* node = target_of(pimpl_.get());
    return node && yaml_tree::is_container(node->kind);
}

bool ryml_wrapper::is_primitive() const
{
    return kind_is(pimpl_.get(), node_kind::scalar);
}

bool ryml_wrapper::is_null() const
{
    return is_primitive() && !pimpl_->target()->value;
}

bool ryml_wrapper::is_boolean() const
{
    return cached_as<bool>(pimpl_.get()) != nullptr;
}

bool ryml_wrapper::is_number_integer() const
{
    return cached_as<std::int64_t>(pimpl_.get()) != nullptr;
}

bool ryml_wrapper::is_number_unsigned() const
{
    const auto* integer = cached_as<std::int64_t>(pimpl_.get());
    return integer && *integer >= 0;
}

bool ryml_wrapper::is_number_float() const
{
    return cached_as<double>(pimpl_.get()) != nullptr;
}

bool ryml_wrapper::is_number() const
{
    return is_number_integer() || is_number_float();
}

bool ryml_wrapper::is_string() const
{
    return cached_as<details::text_scalar>(pimpl_.get()) != nullptr;
}

std::string_view ryml_wrapper::key() const
{
    const auto* node = target_of(pimpl_.get());
    return node && node->key ? std::string_view(*node->key) : std::string_view();
}

std::uint64_t ryml_wrapper::size() const
{
    const auto* node = target_of(pimpl_.get());
    if (!node)
        return 0;
    if (yaml_tree::is_container(node->kind))
        return node->children.size();
    return node->kind == node_kind::scalar && !node->value ? 0 : 1;
}

void ryml_wrapper::extract_primitive_impl(double& target) const
{
    if (const auto* d = cached_as<double>(pimpl_.get()))
        target = *d;
    else if (const auto* i = cached_as<std::int64_t>(pimpl_.get()))
        target = static_cast<double>(*i);
}

void ryml_wrapper::extract_primitive_impl(std::int64_t& target) const
{
    // int64 holds [-2^63, 2^63); converting a double outside it (or NaN) is undefined, so such
    // a value leaves the target as it is, like any other value that does not fit.
    constexpr double int64_end = 9223372036854775808.0;
    if (const auto* i = cached_as<std::int64_t>(pimpl_.get()))
        target = *i;
    else if (const auto* d = cached_as<double>(pimpl_.get()); d && *d >= -int64_end && *d < int64_end)
        target = static_cast<std::int64_t>(*d);
}

void ryml_wrapper::extract_primitive_impl(bool& target) const
{
    if (const auto* b = cached_as<bool>(pimpl_.get()))
        target = *b;
}

void ryml_wrapper::extract_primitive_impl(std::string& target) const
{
    const auto* node = target_of(pimpl_.get());
    if (!node)
        return;
    target = node->kind == node_kind::scalar && node->value ? *node->value : std::string();
}

void ryml_wrapper::extract_primitive_impl(ryml_wrapper& target) const
{
    target = *this;
}

std::optional<core_scalar> ryml_wrapper::core_schema_value() const
{
    const auto* node = target_of(pimpl_.get());
    if (!node || node->kind != node_kind::scalar)
        return std::nullopt;
    return details::read_core_scalar(node->value, node->plain);
}

namespace {

// Creates the child a seed names, when its parent can still take it; false otherwise.
bool create_seeded_child(wrapper_record& record)
{
    auto& tree = *record.tree;
    const node_kind parent_kind = tree[record.node].kind;
    std::optional<std::string> key;
    if (auto* name = std::get_if<std::string>(&*record.seed))
    {
        if (parent_kind != node_kind::map)
            return false;
        key = std::move(*name);
    }
    else if (!yaml_tree::is_container(parent_kind))
        return false;
    record.node = tree.add_child(record.node, std::move(key));
    record.seed.reset();
    return true;
}

// plain: the text is written as YAML writes a number or a boolean, which the core schema reads
// back as one; an assigned text stays a text.
void assign_text(wrapper_record* record, std::string text, bool plain)
{
    if (!record || !record->tree || record->node == no_node)
        return;
    if (record->seed && !create_seeded_child(*record))
        return;
    record->tree->set_scalar(record->node, std::move(text), plain);
}

} // namespace

void ryml_wrapper::assign_primitive_impl(double value)
{
    assign_text(pimpl_.get(), details::format_double(value), true);
}

void ryml_wrapper::assign_primitive_impl(std::string_view value)
{
    assign_text(pimpl_.get(), std::string(value), false);
}

void ryml_wrapper::assign_primitive_impl(std::int64_t value)
{
    assign_text(pimpl_.get(), std::to_string(value), true);
}

void ryml_wrapper::assign_primitive_impl(bool value)
{
    assign_text(pimpl_.get(), value ? "true" : "false", true);
}

} // namespace pembrix::yaml
