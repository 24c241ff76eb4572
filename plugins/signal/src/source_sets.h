// The sets an in-place callable works on, chosen by the properties SourceSets (paths from the
// root group), SourceGroup (the sets directly inside a group) and ScanRecursive (the sets of
// every group below it too). Shared by every in-place callable of the plug-in.
#pragma once

#include "engine_tables.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrana::signal {

// Deeper than any acquisition layout: a group linked inside itself would otherwise be walked
// without end.
inline constexpr int maximum_scan_depth = 64;

// A selected set and the path that reached it, normalised by normalise_path. The handle belongs
// to the call's context; null where the set was let go once gathered (see source_handles), to be
// taken again by its path.
struct source_set
{
    std::string path;
    data_set_contextualized* handle = nullptr;
};
using source_list = std::vector<source_set>;

// Whether the gathered sets stay open until the run ends, or each is let go as soon as it is told
// apart from the sets before it, where the host can let a handle go and tells stored sets apart by
// their keys: an open set costs the store about 27 KiB, so that 3,000 sets held open from the
// gathering on took 80 MiB.
enum class source_handles
{
    kept_open,
    let_go,
};

// Declares "SourceSets: list(string)", "SourceGroup: string" and "ScanRecursive: boolean = false",
// none required, in that order.
void declare_source_properties(const callable_argument_api& arguments, callable_builder_context* context);

// Fills sources, which starts empty, in this order: the named sets as given, the sets of the
// group in the store's order, then with ScanRecursive those of each group below it, depth first,
// each group before its children. A stored set reached twice (named and through its group, named
// twice, by a relative and an absolute path, or through another hard link) is kept once, at its
// first place, so that no value is processed twice. False after one contextual message.
bool gather_source_sets(source_list& sources, callable_builder_context* context, const engine_tables& tables,
                        source_handles handles = source_handles::kept_open);

// The engine tables of a run, then its source sets; false after one contextual message.
bool open_source_sets(engine_call_function engine, callable_builder_context* context, engine_tables& tables,
                      source_list& sources, source_handles handles = source_handles::kept_open);

// The path without empty and "." parts, a leading "/" kept: "Markers//./LASI/" and
// "Markers/LASI" name one set. The engine hands out a new handle on every lookup and no slot
// gives a handle's path: equal paths tell a repeated set without asking the engine.
std::string normalise_path(std::string_view path);

} // namespace ostrana::signal
