// The SIGBUS guard of the copies to and from file views: a thread marks the view it is copying
// from or to and a point to resume at; the handler jumps back there when the fault lies in that
// view, and hands every other SIGBUS to the handler that was installed before.
#include "platform/linux/view_guard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace pembrix::platform {
namespace {

struct guarded_copy
{
    const char* begin;
    const char* end;
    sigjmp_buf resume;
};

// The guarded copy running on each thread, if any, under a thread-specific key. Not a
// thread_local: the library may be loaded by dlopen (the Python module), where static TLS may
// not be left, and the first use of dynamic TLS on a thread may allocate, which the handler
// must not do; pthread_getspecific only reads the thread's own table.
pthread_key_t active_copy_key;
std::atomic<bool> guard_ready{false};

guarded_copy* active_copy()
{
    return static_cast<guarded_copy*>(::pthread_getspecific(active_copy_key));
}

struct sigaction previous_action{};

void forward(int signal, siginfo_t* info, void* context)
{
    const bool sent = info == nullptr || info->si_code <= 0; // by kill or sigqueue, not by a fault
    if (previous_action.sa_flags & SA_SIGINFO)
    {
        if (previous_action.sa_sigaction != nullptr)
            previous_action.sa_sigaction(signal, info, context);
        return;
    }
    if (previous_action.sa_handler == SIG_IGN && sent)
        return;
    if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN)
    {
        previous_action.sa_handler(signal);
        return;
    }
    // The default action (a fault cannot be ignored): the access that faulted faults again on
    // return and ends the process as it would have without this handler.
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(SIGBUS, &default_action, nullptr);
    if (sent)
        ::raise(SIGBUS);
}

void on_bus_error(int signal, siginfo_t* info, void* context)
{
    guarded_copy* copy = guard_ready.load(std::memory_order_acquire) ? active_copy() : nullptr;
    if (copy != nullptr && info != nullptr && info->si_code > 0)
    {
        const char* address = static_cast<const char*>(info->si_addr);
        if (address >= copy->begin && address < copy->end)
            siglongjmp(copy->resume, 1);
    }
    forward(signal, info, context);
}

} // namespace

void guard_view_faults()
{
    static const bool installed = [] {
        if (::pthread_key_create(&active_copy_key, nullptr) != 0)
            return false;
        guard_ready.store(true, std::memory_order_release);
        struct sigaction action{};
        action.sa_sigaction = &on_bus_error;
        // SA_NODEFER: the jump out of the handler restores no signal mask (sigsetjmp below saves
        // none, which would cost a system call per copy), so SIGBUS must not be blocked on entry.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previous_action) == 0;
    }();
    (void)installed;
}

bool copy_within_view(char* to, const char* from, std::size_t size, const char* probe, view_range view)
{
    if (!guard_ready.load(std::memory_order_acquire))
    {
        std::memcpy(to, from, size); // no guard could be installed
        return true;
    }
    guarded_copy copy;
    copy.begin = view.begin;
    copy.end = view.begin + view.size;
    guarded_copy* const outer = active_copy(); // a copy made by a signal handler nests
    if (sigsetjmp(copy.resume, 0) != 0)
    {
        ::pthread_setspecific(active_copy_key, outer);
        return false;
    }
    ::pthread_setspecific(active_copy_key, &copy);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (probe != nullptr)
        (void)*static_cast<const volatile char*>(probe);
    std::memcpy(to, from, size);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ::pthread_setspecific(active_copy_key, outer);
    return true;
}

std::size_t page_size()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace pembrix::platform
