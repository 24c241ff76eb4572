// Test plug-ins whose static initialiser fails while the loader maps them, although no exception
// should leave a library and no library should end its process: it throws; or it aborts
// (ABORT_AT_LOAD); or it throws only outside the host's probe program (THROW_OUTSIDE_PROBE), as
// a file changed between its trial and its load would. Their entry point would otherwise answer a
// valid detail record.
#include <ostrana/plugin_api.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace {

const char* plugin_name() { return "test.throwing-initialiser"; }
const char* plugin_text() { return ""; }

ostrana::plugin_detail_api detail = {&plugin_name, &plugin_text, &plugin_text, &plugin_text, &plugin_text};

struct fails_when_made
{
    fails_when_made()
    {
#if defined(ABORT_AT_LOAD)
        std::abort();
#else
#if defined(THROW_OUTSIDE_PROBE)
        if (std::string_view(program_invocation_short_name) == "ostrana_plugin_probe")
            return;
#endif
        throw std::runtime_error("static initialiser throws on purpose");
#endif
    }
};

const fails_when_made instance;

} // namespace

extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    if (kind != ostrana::plugin_api_id::detail)
        return nullptr;
    *count = 1;
    return &detail;
}
