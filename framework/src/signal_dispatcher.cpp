// The signal dispatcher's compiled part and the process-wide numbering of event types.
#include <pembrix/signal_dispatcher.h>

#include "printed_type_names.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <typeinfo>

namespace pembrix {

event_handler::~event_handler() = default;

namespace details {

namespace {

// One number per key, handed out in the order the keys are first seen.
class event_type_numbers
{
public:
    // A key is the type's mangled name, with the address of its type_info when the type is
    // local to one source file; the printed names of earlier modules that tell no type for
    // certain are keys of their own kind. Keys are
    // copies, so that a module unloaded later leaves nothing behind that is read again.
    using key = std::tuple<std::string, const void*, bool>;

    std::uint32_t number(key k)
    {
        std::lock_guard lock(mutex_);
        const auto next = static_cast<std::uint32_t>(ids_.size());
        return ids_.try_emplace(std::move(k), next).first->second;
    }

private:
    std::mutex mutex_;
    std::map<key, std::uint32_t> ids_;
};

event_type_numbers& numbers()
{
    static event_type_numbers instance;
    return instance;
}

// The type_info's own name: the Itanium C++ ABI marks with a leading '*' the name of a type
// that has no linkage outside its source file (anonymous namespaces, classes local to such
// functions), whose type_info is then the only one and is compared by address; name() drops
// the mark. Types with linkage may have one type_info per module and compare by name.
struct mangled_name : std::type_info
{
    static const char* of(const std::type_info& type) { return type.*(&mangled_name::__name); }
};

} // namespace

std::uint32_t event_type_id(const std::type_info& type)
{
    const char* name = mangled_name::of(type);
    const bool local = name[0] == '*';
    return numbers().number({name, local ? static_cast<const void*>(&type) : nullptr, false});
}

std::uint32_t event_type_id(std::string_view type_name)
{
    // Modules built before types were numbered by identity pass their compiler's text of their
    // event_type<Event>(). A type that text names for certain is numbered by the name its
    // type_info carries, as the entry above numbers it, so that modules built against either
    // header share it; any other text (a type local to a source file, whose name may be printed
    // alike in several) is numbered by itself, as those modules numbered it among themselves.
    if (const auto mangled = mangled_type_name(printed_event_type(type_name)))
        return numbers().number({*mangled, nullptr, false});
    return numbers().number({std::string(type_name), nullptr, true});
}

} // namespace details

signal_dispatcher::signal_dispatcher() : table_(std::make_unique<table>()) {}

signal_dispatcher::~signal_dispatcher() = default;

void signal_dispatcher::update()
{
    table_->update();
}

void signal_dispatcher::delay_event(std::function<void()> action)
{
    table_->delay(std::move(action));
}

bool signal_dispatcher::is_updating() const
{
    return table_->is_updating();
}

signal_dispatcher::table* signal_dispatcher::handle() const
{
    return table_.get();
}

} // namespace pembrix
