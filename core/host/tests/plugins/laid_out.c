/* Test plug-in in C that the loader unloads at its release, whose two builds (LAYOUT 1 and 2) are
 * the same size with the same build identifier (fixed by the linker's option) and lay their
 * functions out in the opposite order: one written over the other in place without truncating it
 * (dd conv=notrunc, rsync --inplace) leaves the size and the identifier as they were, but its
 * table of functions points elsewhere. Each answers its version ("1.0.0", "2.0.0") and "code " and
 * the version as its description. */
#include <ostrana/plugin_api.h>

#include <stddef.h>

#if LAYOUT == 1
static const char* plugin_name(void) { return "laid out"; }
static const char* plugin_author(void) { return "tests"; }
static const char* plugin_version(void) { return "1.0.0"; }
static const char* plugin_description(void) { return "code 1.0.0"; }
#else
static const char* plugin_description(void) { return "code 2.0.0"; }
static const char* plugin_version(void) { return "2.0.0"; }
static const char* plugin_author(void) { return "tests"; }
static const char* plugin_name(void) { return "laid out"; }
#endif

static ostrana_plugin_detail_api detail = {&plugin_name, &plugin_author, &plugin_version, &plugin_description,
                                           &plugin_description};

const void* ostrana_plugin_api(int32_t* count, ostrana_plugin_api_id plugin_api_id)
{
    *count = plugin_api_id == OSTRANA_PLUGIN_API_DETAIL ? 1 : 0;
    return *count ? &detail : NULL;
}
