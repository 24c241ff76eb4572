// Puts a test between one thread and the kernel for chosen system calls (seccomp user
// notifications): each such call the thread makes waits until a function of the test, run on a
// thread of its own, answers it, letting it go on, failing it with an errno or giving its result
// itself. A test so holds a call (the open of a lock file on a server that does not answer) for as
// long as it likes, acts while it is held (forks, say), or makes one call fail (a read that meets
// an I/O error) at one moment of the code under test. The filter cannot be lifted: supervise a
// thread made for the purpose, in a child process (run_in_child).
#pragma once

#include "ostrana_testing/system_call_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace framework_testing {

// One call of the supervised thread: its number (SYS_openat...) and arguments, pointers among
// them valid in this process (the thread is one of its own).
struct supervised_call
{
    long number = 0;
    std::uint64_t arguments[6] = {};
};

struct call_answer
{
    enum class kind
    {
        go_on,
        fail,
        result,
    };
    kind what = kind::go_on;
    long value = 0; // the errno of a failure, or the result

    static call_answer go_on() { return {}; }
    static call_answer fail(int error) { return {kind::fail, error}; }
    static call_answer result(long value) { return {kind::result, value}; }
};

class system_call_supervisor
{
public:
    using decide = std::function<call_answer(const supervised_call& call)>;

    // Starts the thread that answers the calls with decide.
    explicit system_call_supervisor(decide decision)
        : decide_(std::move(decision)), answering_([this] { answer_calls(); })
    {
    }
    system_call_supervisor(const system_call_supervisor&) = delete;
    system_call_supervisor& operator=(const system_call_supervisor&) = delete;
    // Stops answering: the supervised thread must have ended, or make no such call any more.
    ~system_call_supervisor()
    {
        stop_ = true;
        answering_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }

    // Puts the calling thread (and the threads it makes from now on) under supervision for the
    // calls; false when the kernel refuses (or the architecture is not one this knows).
    bool supervise_this_thread(const std::vector<std::uint32_t>& calls)
    {
        std::vector<sock_filter> program = ostrana_testing::system_call_filter(calls, SECCOMP_RET_USER_NOTIF);
        if (program.empty())
            return false;
        const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
            return false;
        const long listener =
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
        if (listener < 0)
            return false;
        listener_ = static_cast<int>(listener);
        return true;
    }

    // The file a descriptor of this process leads to ("" when none).
    static std::string file_of(std::uint64_t descriptor)
    {
        std::error_code error;
        const auto target =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(static_cast<int>(descriptor)), error);
        return error ? std::string() : target.string();
    }

    // The path an open or openat call opens, and its flags.
    static std::string opened_path(const supervised_call& call)
    {
        return reinterpret_cast<const char*>(call.arguments[call.number == SYS_openat ? 1 : 0]);
    }
    static int open_flags(const supervised_call& call)
    {
        return static_cast<int>(call.arguments[call.number == SYS_openat ? 2 : 1]);
    }

private:
    void answer_calls()
    {
        while (!stop_)
        {
            const int listener = listener_.load();
            if (listener < 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            pollfd ready{listener, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0 || (ready.revents & POLLIN) == 0)
                continue;
            seccomp_notif request = {};
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
                continue;
            supervised_call call;
            call.number = request.data.nr;
            for (std::size_t i = 0; i < 6; ++i)
                call.arguments[i] = request.data.args[i];
            const call_answer answer = decide_(call);
            seccomp_notif_resp response = {};
            response.id = request.id;
            switch (answer.what)
            {
            case call_answer::kind::go_on: response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE; break;
            case call_answer::kind::fail: response.error = -static_cast<int>(answer.value); break;
            case call_answer::kind::result: response.val = answer.value; break;
            }
            ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }

    decide decide_;
    std::atomic<int> listener_{-1};
    std::atomic<bool> stop_{false};
    std::thread answering_;
};

// The calls that open files.
inline std::vector<std::uint32_t> open_calls()
{
    std::vector<std::uint32_t> calls = {SYS_openat};
#ifdef SYS_open
    calls.push_back(SYS_open);
#endif
    return calls;
}

inline bool is_open_call(long number)
{
#ifdef SYS_open
    if (number == SYS_open)
        return true;
#endif
    return number == SYS_openat;
}

} // namespace framework_testing
