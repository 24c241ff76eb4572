// A program that loads the exit-logging library at run time and ends by returning from main, so
// that static objects are destroyed in the order they were made. With "handler" it registers,
// before loading the library, an exit handler that logs through it: that handler runs after the
// framework's statics are gone. Prints "logged at exit" when it gets that far.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void (*log_text)(const char*) = nullptr;

void log_at_exit()
{
    log_text("written by an exit handler");
    std::puts("logged at exit");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s LIBRARY [handler]\n", argv[0]);
        return 2;
    }
    const bool handler = argc > 2 && std::strcmp(argv[2], "handler") == 0;
    if (handler)
        std::atexit(&log_at_exit);
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    auto* start = reinterpret_cast<void (*)()>(::dlsym(library, "exit_logging_start"));
    log_text = reinterpret_cast<void (*)(const char*)>(::dlsym(library, "exit_logging_log"));
    if (!start || !log_text)
        return 2;
    start();
    return 0;
}
