// Reading the signals of a set one at a time through the engine, as the set signal layout
// selects them: one buffer serves every signal of the set.
#pragma once

#include "engine_tables.h"
#include "set_values.h"

#include <ostrana/signal/set_signal_layout.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostrana::signal {

enum class visit_outcome
{
    completed,
    unread,  // a signal could not be read: nothing was done with it or with the signals after it
    stopped, // process answered false
};

// For k = 0 .. signal_count - 1: positions the layout's region on signal k, reads the signal as
// values of type T (float32 unless told; nothing to read when it is empty) and calls
// process(k, samples, region), which answers whether to go on. process may change the samples and
// write them back with the region (write_region_values).
// buffer holds layout.signal_length values: a caller that visits many sets can lend one buffer to
// all of them.
template <typename T, typename Process>
visit_outcome visit_signals(const data_set_api_v3& sets, data_set_contextualized* set, set_signal_layout& layout,
                            std::span<T> buffer, Process&& process)
{
    for (std::uint64_t k = 0; k < layout.signal_count; ++k)
    {
        position_on_signal(layout, k);
        if (!buffer.empty() && !read_region_values(sets, set, buffer.data(), layout.region))
            return visit_outcome::unread;
        if (!process(k, buffer, static_cast<const std::vector<std::uint64_t>&>(layout.region)))
            return visit_outcome::stopped;
    }
    return visit_outcome::completed;
}

template <typename T = float, typename Process>
visit_outcome visit_signals(const data_set_api_v3& sets, data_set_contextualized* set, set_signal_layout& layout,
                            Process&& process)
{
    std::vector<T> buffer(layout.signal_length);
    return visit_signals(sets, set, layout, std::span<T>(buffer), std::forward<Process>(process));
}

// Whether a visit completed; otherwise adds the message naming the set: a signal that could not
// be read, or (a process that stops only when its write fails) one that could not be written.
inline bool visit_completed(visit_outcome outcome, const std::string& path, callable_builder_context* context,
                            const engine_tables& tables)
{
    if (outcome == visit_outcome::unread)
        report_unread(path, context, tables);
    else if (outcome == visit_outcome::stopped)
        report_unwritten(path, context, tables);
    return outcome == visit_outcome::completed;
}

// Whether a layout holds no sample at all.
inline bool has_no_samples(const set_signal_layout& layout)
{
    return layout.signal_count == 0 || layout.signal_length == 0;
}

} // namespace ostrana::signal
