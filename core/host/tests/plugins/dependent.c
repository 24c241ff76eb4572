/* Test plug-in in C that needs a library of its own (libdep.so beside it, through its RUNPATH
 * $ORIGIN): the host checks that library's file before it loads the plug-in. */
#include <ostrana/plugin_api.h>

#include <stddef.h>

int ostrana_test_dependency_answer(void);

static const char* plugin_name(void)
{
    return ostrana_test_dependency_answer() == 42 ? "test.dependent" : "test.dependent.broken";
}

static ostrana_plugin_detail_api detail;

const void* ostrana_plugin_api(int32_t* count, ostrana_plugin_api_id plugin_api_id)
{
    if (plugin_api_id != OSTRANA_PLUGIN_API_DETAIL)
        return NULL;
    detail.name = &plugin_name;
    *count = 1;
    return &detail;
}
