// Engine tables of one call, and the helpers over them.
#include "engine.h"

#include "message_text.h"

#include <ostrana/plugins/engine_arrays.h>

using ostrana::engine_api_id;
using ostrana::plugins::owned_array;

namespace c3d {
namespace {

// Product of the counts: {100, 3} gives 300, one zero makes it 0, and an empty list gives 1, the
// single element of a rank-0 shape.
std::uint64_t element_count(const dimensions& counts)
{
    std::uint64_t n = 1;
    for (auto c : counts)
        n *= static_cast<std::uint64_t>(c);
    return n;
}

// Joins both lists into the one the region slots take, with all offsets before all counts: offsets
// {0, 10} and counts {4, 5} become {0, 10, 4, 5}.
std::vector<std::uint64_t> region_of(const dimensions& offsets, const dimensions& counts)
{
    std::vector<std::uint64_t> region;
    for (auto o : offsets)
        region.push_back(static_cast<std::uint64_t>(o));
    for (auto c : counts)
        region.push_back(static_cast<std::uint64_t>(c));
    return region;
}

} // namespace

// Fetches each table by its id and keeps the pointers for the life of the object. The check has to
// come before the first use of a table, which is the request for the log stream. stream_ starts as
// null, and warning and info test it before each line.
engine::engine(void* context, ostrana::engine_call_function call)
    : context_(context),
      call_(call),
      contexts_(static_cast<const ostrana::context_api_v2*>(call(engine_api_id::context_v2))),
      groups_(static_cast<const ostrana::data_group_api_v2*>(call(engine_api_id::data_group_v2))),
      sets_(static_cast<const ostrana::data_set_api_v2*>(call(engine_api_id::data_set_v2))),
      log_(static_cast<const ostrana::log_api_v2*>(call(engine_api_id::log_v2))),
      device_(static_cast<const ostrana::device_api*>(call(engine_api_id::device_v2))),
      bytes_(static_cast<const ostrana::binary_device_api*>(call(engine_api_id::binary_device_little_endian_v1)))
{
    if (contexts_ == nullptr || groups_ == nullptr || sets_ == nullptr || log_ == nullptr || device_ == nullptr ||
        bytes_ == nullptr)
        throw failure("The engine lacks a table the C3D plug-in needs");
    contexts_->get_log_stream(&stream_, context_);
}

group_handle engine::root()
{
    // The handle is kept after the first request, so later calls give back the same one. The
    // validity test still runs on every call, and a call without a usable root ends in a failure,
    // never in a null handle.
    if (root_ == nullptr)
        contexts_->get_root_group(&root_, context_);
    if (root_ == nullptr || !groups_->is_valid(root_))
        throw failure("No valid group to work on");
    return root_;
}

group_handle engine::find_group(const std::string& path)
{
    return find_group(root(), path);
}

// A missing path is an ordinary answer here, not a failure: callers must test for nullptr.
// Existence is asked first, so the retrieval is only tried on a path the engine knows. An empty
// path gives start itself, without the validity test.
group_handle engine::find_group(group_handle start, const std::string& path)
{
    if (path.empty())
        return start;
    if (!groups_->exists_group(start, path.c_str()))
        return nullptr;
    group_handle found = nullptr;
    groups_->retrieve_group(&found, start, path.c_str());
    return found != nullptr && groups_->is_valid(found) ? found : nullptr;
}

// Reuses a group that is already there, so calling it twice with the same path is harmless. Unlike
// find_group it never returns null: a handle that is null or invalid after either branch becomes a
// failure.
group_handle engine::create_group(group_handle parent, const std::string& path)
{
    if (path.empty())
        return parent;
    group_handle made = nullptr;
    if (groups_->exists_group(parent, path.c_str()))
        groups_->retrieve_group(&made, parent, path.c_str());
    else
        groups_->create_group(&made, parent, path.c_str());
    if (made == nullptr || !groups_->is_valid(made))
        throw failure("Unable to create the group '" + path + "'");
    return made;
}

// Returns nullptr both for a missing set and for a handle the engine calls invalid;
// create_or_resize_set takes either as the sign to create the set.
set_handle engine::find_set(group_handle parent, const std::string& path)
{
    if (!sets_->exists_set(parent, path.c_str()))
        return nullptr;
    set_handle found = nullptr;
    sets_->retrieve_set(&found, parent, path.c_str());
    return found != nullptr && sets_->is_valid(found) ? found : nullptr;
}

set_handle engine::create_set(group_handle parent, const std::string& name, std::uint8_t type, const dimensions& dims)
{
    // Asked of the engine even when the name is taken, so that the host learns why an import failed.
    set_handle made = nullptr;
    sets_->create_set_v2(&made, type, parent, name.c_str(), dims.data(), dims.size());
    // The name is looked up only after the creation has failed, to choose between the two
    // messages.
    if (made == nullptr || !sets_->is_valid(made))
        throw failure(sets_->exists_set(parent, name.c_str()) ? "The set '" + name + "' exists already"
                                                              : "Unable to create the set '" + name + "'");
    return made;
}

set_handle engine::create_or_resize_set(group_handle parent, const std::string& name, std::uint8_t type,
                                        const dimensions& dims)
{
    set_handle existing = find_set(parent, name);
    if (existing == nullptr)
        return create_set(parent, name, type, dims);
    // Resizing changes extents, not the number of dimensions: a set of shape {3, 100} can become
    // {3, 250}, but a request for {300} is refused before the set is touched.
    if (shape(existing).size() != dims.size())
        throw failure("The set '" + name + "' exists with another rank");
    std::vector<std::uint64_t> extents(dims.begin(), dims.end());
    sets_->resize_set(existing, extents.data(), extents.size());
    // The shape is read back because this comparison is what decides whether the resize worked; a
    // set left at its old extents must not reach the caller, who goes on to write with the new
    // ones.
    if (shape(existing) != dims)
        throw failure("Unable to resize the set '" + name + "'");
    return existing;
}

dimensions engine::shape(set_handle set)
{
    owned_array record;
    sets_->shape(record.get(), set);
    return record.values<std::int64_t>();
}

// values must hold as many floats as the product of counts, since the buffer's length is not
// passed on. The set must already be large enough for the region; nothing here resizes it.
void engine::write(set_handle set, const float* values, const dimensions& offsets, const dimensions& counts)
{
    // An empty block counts as written without asking the engine, so callers may pass the null
    // data pointer of an empty vector.
    if (element_count(counts) == 0)
        return;
    const auto region = region_of(offsets, counts);
    if (!sets_->write_set_region_v2(OSTRANA_ELEMENT_FLOAT32, set, values, region.data(), region.size()))
        throw failure("Unable to write values into a set");
}

void engine::read(set_handle set, float* values, const dimensions& offsets, const dimensions& counts)
{
    // As in write, an empty block succeeds and leaves the buffer untouched.
    if (element_count(counts) == 0)
        return;
    const auto region = region_of(offsets, counts);
    if (!sets_->read_set_region_v2(OSTRANA_ELEMENT_FLOAT32, set, values, region.data(), region.size()))
        throw failure("Unable to read the values of a set");
}

std::vector<float> engine::read_all(set_handle set)
{
    // The block starts at zero in every dimension and spans the whole shape. A set of shape {3, 0}
    // gives an empty vector, because read returns early.
    const dimensions counts = shape(set);
    std::vector<float> values(element_count(counts));
    read(set, values.data(), dimensions(counts.size(), 0), counts);
    return values;
}

bool engine::has_attribute(void* object, const std::string& name)
{
    return groups_->exists_attribute(object, name.c_str());
}

// Looks the attribute up through the group table, whichever kind of object the handle is. dims is
// filled only on success, so a caller must not rely on it after nullopt.
template <typename T>
std::optional<std::vector<T>> engine::values(void* object, const std::string& name, dimensions* dims)
{
    owned_array record;
    if (!groups_->exists_attribute(object, name.c_str()))
        return std::nullopt;
    const std::uint8_t stored = groups_->attribute_base_type(object, name.c_str());
    // Text is refused rather than parsed as numbers, and so is code 0, which stands for no single
    // type. A refused read gives the same nullopt as a missing attribute.
    if (stored == 0 || stored == OSTRANA_ELEMENT_STRING ||
        !groups_->read_attribute_array(element_code<T>(), object, name.c_str(), record.get()))
        return std::nullopt;
    if (dims != nullptr)
        *dims = record.dimensions();
    return record.values<T>();
}

// The template's body is in this source file, so other files can link only against the types
// instantiated here. Reading as a further type needs a line of its own.
template std::optional<std::vector<std::int32_t>> engine::values(void*, const std::string&, dimensions*);
template std::optional<std::vector<float>> engine::values(void*, const std::string&, dimensions*);
template std::optional<std::vector<double>> engine::values(void*, const std::string&, dimensions*);

// The counterpart of values for text: an attribute of numbers gives nullopt, not its digits. The
// record has to be made as the texts kind to receive strings.
std::optional<std::vector<std::string>> engine::texts(void* object, const std::string& name, dimensions* dims)
{
    owned_array record(owned_array::kind::texts);
    if (!groups_->exists_attribute(object, name.c_str()))
        return std::nullopt;
    if (groups_->attribute_base_type(object, name.c_str()) != OSTRANA_ELEMENT_STRING)
        return std::nullopt;
    if (!groups_->read_attribute_array(OSTRANA_ELEMENT_STRING, object, name.c_str(), record.get()))
        return std::nullopt;
    if (dims != nullptr)
        *dims = record.dimensions();
    return record.texts();
}

std::optional<std::string> engine::text(void* object, const std::string& name)
{
    // A list of several texts yields its first one, and an empty list counts as missing, which
    // keeps front valid.
    auto all = texts(object, name);
    if (!all || all->empty())
        return std::nullopt;
    return all->front();
}

std::optional<double> engine::number(void* object, const std::string& name)
{
    // Read as double whatever numeric type is stored; text, a missing attribute and an empty list
    // all give nullopt.
    auto all = values<double>(object, name);
    if (!all || all->empty())
        return std::nullopt;
    return all->front();
}

std::vector<std::string> engine::set_names(group_handle group)
{
    owned_array record(owned_array::kind::texts);
    groups_->list_set_children_name(record.get(), group);
    return record.texts();
}

std::vector<std::string> engine::group_names(group_handle group)
{
    owned_array record(owned_array::kind::texts);
    groups_->list_group_children_name(record.get(), group);
    return record.texts();
}

std::vector<std::string> engine::attribute_names(void* object)
{
    owned_array record(owned_array::kind::texts);
    groups_->list_attributes_name(record.get(), object);
    return record.texts();
}

std::uint8_t engine::attribute_type(void* object, const std::string& name)
{
    return groups_->attribute_base_type(object, name.c_str());
}

void engine::message(const std::string& text)
{
    // The text goes in as an argument of "%s", never as the format itself, so a percent sign in a
    // label or path is not read as a conversion.
    contexts_->add_contextual_message(context_, "%s", message_text(text).c_str());
}

void engine::warning(const std::string& text)
{
    // Without a log stream the line is dropped, and the call goes on.
    if (stream_ != nullptr)
        log_->warning_v2(stream_, "%s", message_text(text).c_str());
}

void engine::info(const std::string& text)
{
    if (stream_ != nullptr)
        log_->info_v2(stream_, "%s", message_text(text).c_str());
}

ostrana_io_device* engine::device()
{
    // Stays null when the context hands over no device; the caller has to check, as the
    // constructor of device_writer does.
    ostrana_io_device* d = nullptr;
    contexts_->get_device(&d, context_);
    return d;
}

} // namespace c3d
