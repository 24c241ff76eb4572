// Test plug-in whose static initialiser throws while the loader maps it, although no exception
// should leave a library; its entry point would otherwise answer a valid detail record.
#include <ostrana/plugin_api.h>

#include <cstdint>
#include <stdexcept>

namespace {

const char* plugin_name() { return "test.throwing-initialiser"; }
const char* plugin_text() { return ""; }

ostrana::plugin_detail_api detail = {&plugin_name, &plugin_text, &plugin_text, &plugin_text, &plugin_text};

struct throws_when_made
{
    throws_when_made() { throw std::runtime_error("static initialiser throws on purpose"); }
};

const throws_when_made instance;

} // namespace

extern "C" const void* ostrana_plugin_api(std::int32_t* count, ostrana::plugin_api_id kind)
{
    if (kind != ostrana::plugin_api_id::detail)
        return nullptr;
    *count = 1;
    return &detail;
}
