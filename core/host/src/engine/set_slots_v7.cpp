// The slot that the seventh-version set table adds: a set taken with a chunk cache of the
// plug-in's size.
#include "context_access.h"
#include "data_slots_v2.h"
#include "slot_guard.h"

#include <ostrana/call_context.h>
#include <ostrana/data_set_storage.h>

namespace ostrana::engine {

data_set_contextualized** retrieve_set_caching_chunks(data_set_contextualized** out, data_group_contextualized* group,
                                                      const char* name, std::uint64_t chunk_cache_bytes)
{
    if (!out)
        return out;
    *out = nullptr;
    if (group && name && kind_of_handle(group) == handle_kind::group)
        guarded([&] {
            *out = hand_out(group->owner, ostrana::retrieve_set_caching_chunks(group->handle, name, chunk_cache_bytes));
        });
    return out;
}

} // namespace ostrana::engine
