// The engine tables the signal callables use, fetched once per declaration or run.
#pragma once

#include <ostrana/plugin_api.h>

#include <cstdint>
#include <string>

namespace ostrana::signal {

struct engine_tables
{
    const callable_argument_api* arguments = nullptr;
    const data_group_api* groups = nullptr;
    // The group table's third version: whether two handles hold one stored object.
    const data_group_api_v3* identities = nullptr;
    const data_set_api* sets = nullptr;
    // The set table's third version: the values of sets read and written with an answer, and
    // each set's type.
    const data_set_api_v3* typed_sets = nullptr;
    const log_api* log = nullptr;
    // Tables an earlier host does not offer (null there), each with a slower or coarser way
    // round it. The group table's fourth version: the key of the stored object behind a handle.
    const data_group_api_v4* keys = nullptr;
    // The group table's fifth version: every link of a group named, so that a group holding a
    // link that leads nowhere (its listings then come back empty) is still listed.
    const data_group_api_v5* links = nullptr;
    // The set table's fourth version: which stored values a set's values are, and what a resize
    // would meet, asked without changing anything.
    const data_set_api_v4* storage = nullptr;
    // The set table's fifth version: how a set's values are stored (chunks, compression).
    const data_set_api_v5* layouts = nullptr;
    // The set table's sixth version: the filters a set's values pass through, and whether each can
    // be undone here.
    const data_set_api_v6* filters = nullptr;
    // The set table's seventh version: a set taken with a chunk cache of the run's size.
    const data_set_api_v7* caching_sets = nullptr;
    // The context table's third version: a handle let go before the run ends.
    const context_api_v3* contexts = nullptr;
};

// Tables 4, 7, 71, 8, 72 and 9, and 103, 135, 104, 136, 168, 200 and 70 where the host has them. False
// when one of the first six is missing, with a message when the argument table is there to carry
// it.
bool fetch_engine_tables(engine_call_function engine, callable_builder_context* context, engine_tables& tables);

// Lets go of a set handle the run no longer uses, so that the store closes the set and frees what
// it cached of its values; an earlier host keeps it until the run ends.
void release_set(const engine_tables& tables, callable_builder_context* context, data_set_contextualized* set);

// Lets go of a set handle and takes the set again by its path from the root group, so that the
// store closes it and drops what it cached of its values while the run still works on it. The
// same handle back with an earlier host, which cannot let a handle go; null when the set cannot be
// taken again.
data_set_contextualized* reopen_set(const engine_tables& tables, callable_builder_context* context,
                                    data_set_contextualized* set, const std::string& path);

// The set at path from the root group, taken again after its handle was let go; null when it
// cannot be taken. With chunk_cache_bytes above the store's default (1 MiB), where the host can
// (the seventh set table), the store caches that many bytes of its chunks until it is let go.
data_set_contextualized* take_set(const engine_tables& tables, callable_builder_context* context,
                                  const std::string& path, std::uint64_t chunk_cache_bytes = 0);

// A valid handle: not null and designating an existing object.
bool is_valid_handle(const engine_tables& tables, void* handle);

} // namespace ostrana::signal
