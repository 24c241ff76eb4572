/* Benchmark plug-in of a chosen size: a complete detail record and BULK_BYTES of constant data,
 * which the loader maps without reading, as it maps the code and tables of a large plug-in. */
#include <ostrana/plugin_api.h>

#include <stddef.h>

static const char bulk[BULK_BYTES] = "bench.bulky";

static const char* plugin_name(void) { return bulk; }
static const char* plugin_author(void) { return "Ostrana benchmarks"; }
static const char* plugin_version(void) { return "1.0.0"; }
static const char* plugin_text(void) { return ""; }

/* Writable: the host fills null optional slots of a plug-in's records. */
static ostrana_plugin_detail_api detail = {&plugin_name, &plugin_author, &plugin_version, &plugin_text, &plugin_text};

const void* ostrana_plugin_api(int32_t* count, ostrana_plugin_api_id plugin_api_id)
{
    *count = plugin_api_id == OSTRANA_PLUGIN_API_DETAIL ? 1 : 0;
    return *count ? &detail : NULL;
}
