/* Test plug-in in C whose detail record names the plug-in and nothing else, and which offers no
 * format handler and no callable unit. Built with NEEDS_LIBRARY (a name as libNAME.so), it takes
 * its name from the answer of that library of its own (beside it, found through its RUNPATH or
 * RPATH $ORIGIN), which the host checks before it loads the plug-in. */
#include <ostrana/plugin_api.h>

#include <stddef.h>

#ifdef NEEDS_LIBRARY
#define ANSWER_OF(library) ANSWER_OF_(library)
#define ANSWER_OF_(library) ostrana_test_##library##_answer

int ANSWER_OF(NEEDS_LIBRARY)(void);

static const char* plugin_name(void)
{
    return ANSWER_OF(NEEDS_LIBRARY)() == 42 ? "test.dependent" : "test.dependent.broken";
}
#else
static const char* plugin_name(void) { return "test.sparse"; }
#endif

static ostrana_plugin_detail_api detail;

const void* ostrana_plugin_api(int32_t* count, ostrana_plugin_api_id plugin_api_id)
{
    if (plugin_api_id != OSTRANA_PLUGIN_API_DETAIL)
        return NULL;
    detail.name = &plugin_name;
    *count = 1;
    return &detail;
}
