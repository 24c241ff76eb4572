// Call contexts and the handles they own.
#include <ostrana/call_context.h>
#include <ostrana/flow_operation_builder.h>

#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

namespace ostrana {
namespace {

template <typename Handle>
void delete_all(std::vector<Handle*>& handles)
{
    for (Handle* handle : handles)
        delete handle;
    handles.clear();
}

// Where handle sits at or after first, else handles.size(). A call lets its handles go soon after
// it is given them, newest first, or after gathering many, oldest first as it finishes each: the
// search runs from both ends at once, so that either order costs one step per release.
template <typename Handle>
std::size_t position_of(const std::vector<Handle*>& handles, const Handle* handle, std::size_t first)
{
    for (std::size_t low = first, high = handles.size(); low < high; ++low, --high)
    {
        if (handles[high - 1] == handle)
            return high - 1;
        if (handles[low] == handle)
            return low;
    }
    return handles.size();
}

// first is the first position that may be released.
template <typename Handle>
void release_from(std::vector<Handle*>& handles, Handle* handle, std::size_t first, bool keeps_creations)
{
    const std::size_t position = position_of(handles, handle, first);
    if (position == handles.size())
        return;
    if constexpr (requires { handle->created; })
    {
        if (keeps_creations && !handle->created.empty())
        {
            handle->handle = decltype(handle->handle)();
            return;
        }
    }
    handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(position));
    delete handle;
}

} // namespace

// Taking the handle by value lets a caller that gives its handle up spare the library a count up
// and down of each of its identifiers.
data_group_contextualized::data_group_contextualized(data_group handle, local_context* owner, std::string created)
    : handle(std::move(handle)), owner(owner), created(std::move(created))
{
}

data_set_contextualized::data_set_contextualized(data_set handle, local_context* owner, std::string created)
    : handle(std::move(handle)), owner(owner), created(std::move(created))
{
}

data_selection_contextualized::data_selection_contextualized(data_selection handle, local_context* owner)
    : handle(std::move(handle)), owner(owner)
{
}

local_context::local_context(const data_group& root, std::shared_ptr<pembrix::log_stream> stream)
    : local_context(context_kind::local, root, std::move(stream))
{
}

local_context::local_context(context_kind kind, const data_group& root, std::shared_ptr<pembrix::log_stream> stream)
    : kind(kind), id(pembrix::uuid::nil),
      log(std::make_unique<log_stream_contextualized>(std::move(stream), this))
{
    // Reserved first, so that a failed allocation cannot leave the new handle without an owner.
    groups.reserve(1);
    groups.push_back(new data_group_contextualized(root, this));
}

local_context::~local_context()
{
    log.reset();
    messages.clear();
    delete_all(selections);
    delete_all(sets);
    delete_all(groups);
}

void local_context::release_handle(void* handle)
{
    if (!handle)
        return;
    const bool keeps_creations = kind == context_kind::data_format_handler;
    switch (kind_of_handle(handle))
    {
    case handle_kind::group:
        release_from(groups, static_cast<data_group_contextualized*>(handle), 1, keeps_creations);
        break;
    case handle_kind::set:
        release_from(sets, static_cast<data_set_contextualized*>(handle), 0, keeps_creations);
        break;
    case handle_kind::selection:
        release_from(selections, static_cast<data_selection_contextualized*>(handle), 0, keeps_creations);
        break;
    }
}

callable_builder_context::callable_builder_context(flow_operation_builder* builder, const data_group& root,
                                                   std::shared_ptr<pembrix::log_stream> stream)
    : local_context(context_kind::callable_builder, root, std::move(stream)), builder(builder)
{
    if (!log->stream)
        log->stream = pembrix::make_default_logger(builder ? builder->name() : std::string());
}

// arguments (provided, then values) goes first, then the local_context part.
callable_builder_context::~callable_builder_context() = default;

data_format_handler_context::data_format_handler_context(io_device_optr device, const data_group& root,
                                                         std::shared_ptr<pembrix::log_stream> stream)
    : local_context(context_kind::data_format_handler, root, std::move(stream)), device(device)
{
}

} // namespace ostrana
