// A shared library of its own, loaded at run time by the exit-logging probe program, whose static
// object is made before the framework stream and logs from its destructor.
#include <pembrix/log.h>

namespace {

// Made when the library loads, before anything here has asked for the framework stream.
struct logs_when_destroyed
{
    ~logs_when_destroyed() { get_pembrix_logger()->error("written by a static destructor"); }
} made_at_load;

} // namespace

// Lines go to standard output; the framework stream is made here, after the static object.
extern "C" __attribute__((visibility("default"))) void exit_logging_start()
{
    pembrix::install_default_log_sink(std::make_shared<pembrix::log_sink_stdout>());
    pembrix::set_default_log_level(pembrix::log_level::trace);
    get_pembrix_logger()->info("framework stream made");
}

extern "C" __attribute__((visibility("default"))) void exit_logging_log(const char* text)
{
    get_pembrix_logger()->error("{}", text);
    pembrix::get_logger("late", true)->error("{}", text);
}
