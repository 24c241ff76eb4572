// Test plug-in built as a plain "g++ -shared" builds C++ code (every symbol exported), which the
// loader cannot unload once loaded: with UNIQUE_STATIC, an inline function keeps the description
// in a static variable (a unique symbol, of which the loader keeps one definition per process);
// with THREAD_LOCAL_DESTRUCTOR, its initialiser touches a thread_local object with a destructor;
// with TEMPLATE_STATIC, a template's static member (a unique symbol too) holds the function that
// gives the description, "code " and the version of the build whose code it is; with
// SHARED_HEADER, it counts its descriptions in an inline function's static variable (a unique
// symbol) of a header that other plug-ins may share, and gives its own text.
// VERSION ("1.0.0", "2.0.0") tells its builds apart: the detail record answers it as the version
// and in the description.
#include <ostrana/plugin_api.h>

#include <cstdint>
#include <string>

#if defined(UNIQUE_STATIC)
inline const char*& description_kept()
{
    static const char* kept = "built as " VERSION;
    return kept;
}

const char* plugin_description()
{
    return description_kept();
}
#elif defined(THREAD_LOCAL_DESTRUCTOR)
struct per_thread
{
    std::string text = "built as " VERSION;
    ~per_thread() { text.clear(); }
};

thread_local per_thread kept;

const char* plugin_description()
{
    return "built as " VERSION;
}

struct touches_the_thread_local
{
    touches_the_thread_local() { kept.text += ""; }
} touched;
#elif defined(TEMPLATE_STATIC)
const char* code_of_this_build()
{
    return "code " VERSION;
}

template <typename T>
struct build
{
    static const char* (*answer)();
};

template <typename T>
const char* (*build<T>::answer)() = &code_of_this_build;

const char* plugin_description()
{
    return build<int>::answer();
}
#elif defined(SHARED_HEADER)
inline int& descriptions_given()
{
    static int given = 0;
    return given;
}

const char* plugin_description()
{
    ++descriptions_given();
    return "built as " VERSION;
}
#endif

namespace {

const char* plugin_name() { return "test.replaceable"; }
const char* plugin_version() { return VERSION; }
const char* plugin_text() { return ""; }

ostrana::plugin_detail_api detail = {&plugin_name, &plugin_text, &plugin_version, &plugin_description, &plugin_text};

} // namespace

extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    if (kind != ostrana::plugin_api_id::detail)
        return nullptr;
    *count = 1;
    return &detail;
}
