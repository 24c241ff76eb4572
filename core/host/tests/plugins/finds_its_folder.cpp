// Test plug-ins that find their own folder, as plug-ins written by others do, in their static
// initialiser: READ_BESIDE reads the file finds_its_folder.txt beside its own file, found through
// dladdr; OPEN_BUNDLED opens the library libbundled.so that it bundles by its bare name, which the
// loader finds through the plug-in's RUNPATH $ORIGIN. Their description is what they found: the
// file's text, or "bundled answers 42"; else what went wrong.
#include <ostrana/plugin_api.h>

#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string found = "nothing found";

const char* plugin_name() { return "test.finds-its-folder"; }
const char* plugin_description() { return found.c_str(); }
const char* plugin_text() { return ""; }

ostrana::plugin_detail_api detail = {&plugin_name, &plugin_text, &plugin_text, &plugin_description, &plugin_text};

// The C library's own dlopen. The loader searches the RUNPATH of the library that calls dlopen,
// which a sanitizer run-time's interceptor of dlopen would be: called directly, the caller is
// this plug-in, as in a build without sanitizers.
[[maybe_unused]] auto libc_dlopen()
{
    using open_function = void* (*)(const char*, int);
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    const auto own = libc ? reinterpret_cast<open_function>(dlsym(libc, "dlopen")) : nullptr;
    if (libc)
        dlclose(libc);
    return own ? own : &dlopen;
}

struct finder
{
    finder()
    {
#if defined(READ_BESIDE)
        Dl_info info {};
        if (dladdr(reinterpret_cast<const void*>(&plugin_name), &info) == 0 || !info.dli_fname)
        {
            found = "dladdr names no file";
            return;
        }
        const std::string own = info.dli_fname;
        const std::string beside = own.substr(0, own.find_last_of('/') + 1) + "finds_its_folder.txt";
        std::ifstream in(beside, std::ios::binary);
        if (!in)
        {
            found = "no file at " + beside;
            return;
        }
        found.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#elif defined(OPEN_BUNDLED)
        bundled = libc_dlopen()("libbundled.so", RTLD_NOW | RTLD_LOCAL);
        if (!bundled)
        {
            const char* error = dlerror();
            found = error ? error : "libbundled.so not opened";
            return;
        }
        using answer_function = int (*)();
        const auto answer = reinterpret_cast<answer_function>(dlsym(bundled, "ostrana_test_bundled_answer"));
        found = answer ? "bundled answers " + std::to_string(answer()) : "libbundled.so has no answer";
#endif
    }

    ~finder()
    {
        if (bundled)
            dlclose(bundled);
    }

    finder(const finder&) = delete;
    finder& operator=(const finder&) = delete;

    void* bundled = nullptr;
};

const finder instance;

} // namespace

extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    if (kind != ostrana::plugin_api_id::detail)
        return nullptr;
    *count = 1;
    return &detail;
}
