// The automatic HDF5 error handler: the error stack of every failing library call goes to the
// core logger at trace level instead of standard error, unless a probe on the thread silences it.
#include "hdf5_object.h"
#include "hdf5_scoped.h"
#include "store_log.h"

#include <cstdint>
#include <functional>
#include <thread>

namespace ostrana::details {

namespace {

herr_t log_error_entry(unsigned n, const H5E_error2_t* entry, void*)
{
    auto log = store_log();
    if (n == 0)
        log->trace("In thead {}", static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    const char* function = entry && entry->func_name ? entry->func_name : "(null)";
    const char* description = entry && entry->desc ? entry->desc : "(null)";
    log->trace(" - #{:03d} {}: {}", n, function, description);
    return 0;
}

// Probes under way on this thread that silence the handler.
thread_local unsigned quiet_probes = 0;

herr_t log_error_stack(hid_t, void*)
{
    if (quiet_probes > 0)
        return 0;
    // Probes fail on purpose (a missing attribute, a path that does not exist): unless the lines
    // are wanted, walking the stack is wasted work.
    auto log = store_log();
    if (!log->should_log(pembrix::log_level::trace))
        return 0;
    const hid_t stack = H5Eget_current_stack();
    const herr_t walked = H5Ewalk2(stack, H5E_WALK_DOWNWARD, log_error_entry, nullptr);
    if (walked < 0)
        log->error("The logging of the error stack failed");
    if (stack >= 0)
        H5Eclose_stack(stack);
    log->flush();
    return walked < 0 ? -1 : 0;
}

} // namespace

silenced_errors::silenced_errors()
{
    saved_ = H5Eget_auto2(H5E_DEFAULT, &handler_, &data_) >= 0;
    if (!saved_)
        return;
    quieted_ = handler_ == log_error_stack;
    if (quieted_)
        ++quiet_probes;
    else
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

silenced_errors::~silenced_errors()
{
    if (quieted_)
        --quiet_probes;
    else if (saved_)
        H5Eset_auto2(H5E_DEFAULT, handler_, data_);
}

void install_error_handler()
{
    if (H5Eset_auto2(H5E_DEFAULT, log_error_stack, nullptr) < 0)
        store_log()->error("Impossible to install the error handler");
}

} // namespace ostrana::details
