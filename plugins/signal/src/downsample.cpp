// The downsample callable ("signal.set-downsample", "zandok.signal.apply-set-downsample"): keeps
// every f-th sample of the selected sets along their axis, f being the whole part of the ratio of
// each set's rate to the hint's, and labels what it keeps with the rate it really has (rate / f).
// The kept samples are copied in the set's own element type.
// Every check passes before the first set is changed (that each set to shrink can shrink too),
// and a set's attributes are written only after its samples.
#include "callables.h"
#include "element_types.h"
#include "freed_memory.h"
#include "group_sample_rate.h"
#include "guarded_call.h"
#include "set_checks.h"
#include "set_records.h"
#include "set_resizing.h"
#include "set_values.h"
#include "signal_visits.h"
#include "source_sets.h"
#include "stored_chunks.h"

#include <ostrana/plugins/engine_arrays.h>
#include <ostrana/signal/downsampling.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostrana::signal {
namespace {

using plugins::owned_array;

// The "SampleRate" of HintGroup or, without one, of HintSet; false after one message. The rate
// must be finite and above 0 to give any set a factor.
bool read_hint_rate(callable_builder_context* context, const engine_tables& tables, data_group_contextualized* root,
                    float& rate)
{
    const callable_argument_api& arguments = *tables.arguments;
    owned_array group_text;
    arguments.get_string(group_text.get(), context, "HintGroup");
    owned_array set_text;
    arguments.get_string(set_text.get(), context, "HintSet");
    if (group_text->data == nullptr && set_text->data == nullptr)
    {
        arguments.add_contextual_message(context, "No hint found to compute the downsample factor");
        return false;
    }
    // HintGroup wins over HintSet; an object of either kind answers the set table's reads.
    const bool by_group = group_text->data != nullptr;
    const std::string path = by_group ? group_text.text() : set_text.text();
    void* hint = nullptr;
    if (by_group && tables.groups->exists_group(root, path.c_str()))
    {
        data_group_contextualized* group = nullptr;
        hint = *tables.groups->retrieve_group(&group, root, path.c_str());
    }
    else if (!by_group && tables.sets->exists_set(root, path.c_str()))
    {
        data_set_contextualized* set = nullptr;
        hint = *tables.sets->retrieve_set(&set, root, path.c_str());
    }
    if (!is_valid_handle(tables, hint))
    {
        arguments.add_contextual_message(context, by_group ? "Invalid hint group to compute the downsample factor"
                                                           : "Invalid hint set to compute the downsample factor");
        return false;
    }
    rate = tables.sets->read_attribute_float32(hint, "SampleRate");
    if (std::isnan(rate) || rate == 0.0f)
    {
        arguments.add_contextual_message(context, "At least one denominator is NaN or 0");
        return false;
    }
    if (!std::isfinite(rate) || rate < 0.0f)
    {
        arguments.add_contextual_message(context, "The hint 'SampleRate' of %g is not a finite number above 0",
                                         static_cast<double>(rate));
        return false;
    }
    return true;
}

// Samples of a run's sets, one set at a time, in a buffer that every set reuses: grown to the
// largest need, never given back before the run ends and never cleared (every value is read before
// it is used). Memory that each set gave back and the next took afresh cost page faults.
class sample_buffer
{
public:
    template <typename T>
    std::span<T> values(std::uint64_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
        if (bytes > size_)
        {
            bytes_.reset();
            bytes_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
            size_ = bytes;
        }
        return {reinterpret_cast<T*>(bytes_.get()), static_cast<std::size_t>(count)};
    }

private:
    std::unique_ptr<std::byte[]> bytes_;
    std::size_t size_ = 0;
};

// The buffers of a run: a slab of samples read, and the kept samples gathered from the slabs until
// they are written.
struct run_buffers
{
    sample_buffer slab;
    sample_buffer kept;
};

// Each set is read in the order its chunks suit, as far as the engine tells them (the fifth set
// table). A set whose chunks each hold one signal (the store's own, h5py's) is read signal by
// signal: a chunk is read once whichever way, and a selection across signals of such chunks cost a
// tenth more. Any other set of at most whole_set_bytes is read whole, downsampled in memory and its
// kept samples written back at once: one read and one write, each stored chunk read once, however
// many signals it holds (read signal by signal, a marker's (1, 3, 65536) chunks of 768 KiB were
// read, and decompressed, three times each). (Sets of 4 to 8 MiB read in four to eight slabs
// measured up to a fifth slower than read whole.) A larger set is read in slabs of about
// slab_bytes, small enough to be still in the processor's cache when their kept samples are taken
// (a set of 12 MB read whole came back from memory, a tenth slower): every signal over a run of
// samples along the axis; or a run of rows of the set's first dimension over the whole axis, where
// one step of every signal alone is more than a slab (many short signals, as [3000000, 4] along its
// last axis) or the chunks of every signal over one chunk's extent along the axis are more than the
// store caches: slabs along the axis would read such chunks again at each slab (a [20000, 1000] set
// in chunks of (100, 1000): 30 times slower). Each slab starts at a whole step and, where the
// engine tells the chunks, ends where chunks end (the samples between a chunk's start and the next
// whole step, which nothing keeps, are not read).
// A slab of a set whose chunks are compressed holds at least one run of chunks across its signals,
// however large: the store caches no chunk larger than it caches, and decompresses such a chunk
// whole at each read of any part of it (two sets [1, 3, 4000000] in one chunk each, read in slabs
// of 1 MiB, took four times as long as read signal by signal). HDF5 holds such a chunk whole in
// memory to read any of it, and the slab as much again.
// The kept samples of each slab are written back as soon as it is read, while they are still in
// the processor's cache, unless the set's chunks are compressed (or the engine cannot tell): a
// write into part of a compressed chunk decompresses it and compresses it again, and pushes out of
// the store's chunk cache the chunk the next slab may read. The kept samples of a compressed set
// are therefore gathered, up to kept_bytes of them or one run of chunks, and written at once, a
// whole number of chunks each time where these are told: a set of up to 16 MiB kept at every second
// sample or more is written in one go, as read whole. (Gathered for every set, the kept samples went
// through memory once more: sets of one signal per chunk were a tenth slower than written slab by
// slab.)
constexpr std::uint64_t whole_set_bytes = 8 * 1024 * 1024;
constexpr std::uint64_t slab_bytes = 1024 * 1024;
constexpr std::uint64_t kept_bytes = 8 * 1024 * 1024;
// Fewer samples of each signal in a slab along the axis make it thin, where the chunks are not told.
constexpr std::uint64_t thin_slab_samples = 4096;

// How the slabs of a set, or of one of its signals, along its axis are cut and their kept samples
// written.
struct axis_slabs
{
    // About the samples of each signal a slab reads; at least one step.
    std::uint64_t samples = 0;
    // The chunks' extent along the axis (0 when not told): a slab that holds a run of chunks or
    // more ends where chunks end.
    std::uint64_t chunk = 0;
    // Whether a slab holds at least one run of chunks, however large (compressed chunks).
    bool whole_chunks = false;
    // The kept samples of each signal gathered before they are written, a whole number of chunks
    // where these are told; 0: the kept samples of each slab are written from the slab itself.
    std::uint64_t gathered = 0;
};

// Where the slab that starts at start (a whole step) ends: where chunks end, where it holds a run
// of chunks or more or must hold one whole; else after a whole number of steps; at most at needed.
std::uint64_t slab_end(std::uint64_t start, std::uint64_t needed, std::uint64_t step, const axis_slabs& slabs)
{
    std::uint64_t end = 0;
    if (slabs.chunk > 0)
    {
        end = (start + slabs.samples) / slabs.chunk * slabs.chunk;
        if (end <= start && slabs.whole_chunks)
            end = (start / slabs.chunk + 1) * slabs.chunk;
    }
    if (end <= start)
        end = start + std::max<std::uint64_t>(1, slabs.samples / step) * step;
    return std::min(end, needed);
}

// The kept samples of each of across signals gathered before they are written: about kept_values
// of all of them, a whole number of chunks, at least one, where the chunks' extent along the axis is
// told, so that each write fills whole chunks (a chunk written in part is read, decompressed, first).
std::uint64_t gathered_samples(std::uint64_t across, std::uint64_t chunk, std::uint64_t kept_values)
{
    const std::uint64_t samples = std::max<std::uint64_t>(1, kept_values / across);
    return chunk == 0 ? samples : std::max<std::uint64_t>(1, samples / chunk) * chunk;
}

// How many rows of the first dimension each slab and each written run take: a run is a whole
// number of slabs, at least one.
struct slab_plan
{
    std::uint64_t slab_units = 0;
    std::uint64_t run_units = 0;
};

// Slabs of about slab_values (at least one row), a whole number of chunk_rows (the chunks' extent
// along the first dimension) where that many fit in one, else, with whole_chunks (compressed
// chunks), chunk_rows whole however large, so that a slab ends where the set's chunks end and no
// chunk is read in two slabs; runs of up to kept_values kept values (none: one slab a run).
slab_plan plan_rows(std::uint64_t rows, std::uint64_t row_values, std::uint64_t kept_per_row,
                    std::uint64_t slab_values, std::uint64_t kept_values, std::uint64_t chunk_rows, bool whole_chunks)
{
    slab_plan plan;
    std::uint64_t slab_rows = std::max<std::uint64_t>(1, slab_values / row_values);
    if (chunk_rows > 1 && slab_rows >= chunk_rows)
        slab_rows = slab_rows / chunk_rows * chunk_rows;
    else if (chunk_rows > 1 && whole_chunks)
        slab_rows = chunk_rows;
    plan.slab_units = std::min(rows, slab_rows);
    plan.run_units =
        std::min(rows, std::max<std::uint64_t>(1, kept_values / kept_per_row / plan.slab_units) * plan.slab_units);
    return plan;
}

// The values a run of slabs along the axis covers: the region (offsets, then counts) of every
// signal of a set or of one of them, and its extents around the axis.
struct axis_block
{
    std::vector<std::uint64_t> region;
    std::size_t axis = 0;
    axis_layout around;
};

axis_block whole_block(const set_record& record)
{
    return {record.region, static_cast<std::size_t>(record.axis), record.around_axis()};
}

// Keeps samples 0, step, 2 step, ... of every signal of the block, kept of them (kept > 0), reading
// slabs along the axis. Each slab starts at a whole step, so that it keeps its own samples 0, step,
// ...; kept samples are written to places before the next slab's start, already read: nothing is
// written over samples still to be read. Samples from kept * step on are dropped unread.
template <typename T>
visit_outcome keep_every_step_along_axis(data_set_contextualized* set, axis_block block, std::uint64_t step,
                                         std::uint64_t kept, const axis_slabs& slabs, run_buffers& buffers,
                                         const data_set_api_v3& sets)
{
    const std::size_t axis = block.axis;
    const std::size_t rank = block.region.size() / 2;
    const auto [outer, inner] = block.around;
    const std::uint64_t needed = kept * step;
    const std::uint64_t across = outer * inner;
    const std::uint64_t capacity = std::min(slabs.gathered, kept);
    std::vector<std::uint64_t>& region = block.region;
    // Kept samples gathered, laid out [outer, capacity, inner], taken only when a slab's kept
    // samples are not written from the slab itself.
    std::span<T> gathered;
    // The kept samples of each signal written, and those gathered after them.
    std::uint64_t written = 0;
    std::uint64_t filled = 0;
    const auto write_kept = [&](const T* values, std::uint64_t count) {
        region[axis] = written;
        region[rank + axis] = count;
        written += count;
        return write_region_values(sets, set, values, region);
    };
    const auto write_gathered = [&] {
        // A last run shorter than the others: its signals made contiguous, [outer, filled, inner].
        if (filled < capacity)
            for (std::uint64_t o = 1; o < outer; ++o)
                std::memmove(gathered.data() + o * filled * inner, gathered.data() + o * capacity * inner,
                             filled * inner * sizeof(T));
        const std::uint64_t count = std::exchange(filled, 0);
        return write_kept(gathered.data(), count);
    };
    for (std::uint64_t start = 0; start < needed;)
    {
        const std::uint64_t end = slab_end(start, needed, step, slabs);
        const std::uint64_t length = end - start;
        const std::span<T> slab = buffers.slab.values<T>(across * length);
        region[axis] = start;
        region[rank + axis] = length;
        if (!read_region_values(sets, set, slab.data(), region))
            return visit_outcome::unread;
        keep_samples_at_steps_in_block(slab.data(), outer, length, inner, step);
        const std::uint64_t slab_kept = samples_at_steps(length, step);
        start = samples_at_steps(end, step) * step;
        // Nothing gathered waits before the last slab: its kept samples are written from it.
        if (capacity == 0 || (filled == 0 && end == needed))
        {
            if (!write_kept(slab.data(), slab_kept))
                return visit_outcome::stopped;
            continue;
        }
        if (gathered.empty())
            gathered = buffers.kept.values<T>(across * capacity);
        for (std::uint64_t taken = 0; taken < slab_kept;)
        {
            const std::uint64_t count = std::min(slab_kept - taken, capacity - filled);
            for (std::uint64_t o = 0; o < outer; ++o)
                std::memcpy(gathered.data() + (o * capacity + filled) * inner,
                            slab.data() + (o * slab_kept + taken) * inner, count * inner * sizeof(T));
            filled += count;
            taken += count;
            if (filled == capacity && !write_gathered())
                return visit_outcome::stopped;
        }
    }
    if (filled > 0 && !write_gathered())
        return visit_outcome::stopped;
    return visit_outcome::completed;
}

// As keep_every_step_along_axis for each signal of the set in turn, where each stored chunk holds
// one signal: a chunk is then read once whichever way, and a signal of up to a slab is read and
// written back in one go.
template <typename T>
visit_outcome keep_every_step_signal_by_signal(const set_record& record, std::uint64_t step, std::uint64_t kept,
                                               const axis_slabs& slabs, run_buffers& buffers,
                                               const data_set_api_v3& sets)
{
    const axis_block whole = whole_block(record);
    const std::size_t rank = record.shape.size();
    for (std::uint64_t signal = 0; signal < whole.around.outer * whole.around.inner; ++signal)
    {
        // The signal's place in every dimension but the axis, the last dimension varying fastest.
        axis_block block {record.region, whole.axis, {}};
        std::uint64_t rest = signal;
        for (std::size_t d = rank; d-- > 0;)
        {
            if (d == whole.axis)
                continue;
            const auto extent = static_cast<std::uint64_t>(record.shape[d]);
            block.region[d] += rest % extent;
            block.region[rank + d] = 1;
            rest /= extent;
        }
        const visit_outcome outcome =
            keep_every_step_along_axis<T>(record.set, block, step, kept, slabs, buffers, sets);
        if (outcome != visit_outcome::completed)
            return outcome;
    }
    return visit_outcome::completed;
}

// As keep_every_step_along_axis, reading slabs of rows of the set's first dimension (the axis is a
// later one), each over the first kept * step samples of the axis. The kept samples of a run of rows
// are written into those rows, already read.
template <typename T>
visit_outcome keep_every_step_by_rows(const set_record& record, std::uint64_t step, std::uint64_t kept,
                                      const slab_plan& plan, run_buffers& buffers, const data_set_api_v3& sets)
{
    const auto axis = static_cast<std::size_t>(record.axis);
    const std::size_t rank = record.shape.size();
    const auto [outer, inner] = record.around_axis();
    const auto rows = static_cast<std::uint64_t>(record.shape[0]);
    const std::uint64_t signals_per_row = outer / rows;
    const std::uint64_t kept_per_row = signals_per_row * kept * inner;
    const std::span<T> slab = buffers.slab.values<T>(plan.slab_units * signals_per_row * kept * step * inner);
    const std::span<T> gathered =
        plan.run_units > plan.slab_units ? buffers.kept.values<T>(plan.run_units * kept_per_row) : std::span<T>();
    std::vector<std::uint64_t> region = record.region;
    region[rank + axis] = kept * step;
    for (std::uint64_t row = 0; row < rows;)
    {
        const std::uint64_t first = row;
        std::uint64_t filled = 0;
        while (filled < plan.run_units && row < rows)
        {
            const std::uint64_t count = std::min(plan.slab_units, rows - row);
            region[0] = row;
            region[rank] = count;
            if (!read_region_values(sets, record.set, slab.data(), region))
                return visit_outcome::unread;
            keep_every_step_in_block(slab.data(), count * signals_per_row, kept * step, inner, step);
            if (!gathered.empty())
                std::memcpy(gathered.data() + filled * kept_per_row, slab.data(), count * kept_per_row * sizeof(T));
            filled += count;
            row += count;
        }
        region[0] = first;
        region[rank] = filled;
        region[rank + axis] = kept;
        const bool written =
            write_region_values(sets, record.set, gathered.empty() ? slab.data() : gathered.data(), region);
        region[rank + axis] = kept * step;
        if (!written)
            return visit_outcome::stopped;
    }
    return visit_outcome::completed;
}

// Reads a set of more than a slab signal by signal where each chunk holds one signal; else whole
// when it is small; else in slabs of every signal along the axis, or of rows of the first dimension
// where a row over the axis is less than one step of every signal and either that step is more
// than a slab, or the chunks across every signal over one chunk's extent along the axis are more
// than the store caches, or, the chunks untold, a slab along the axis would be thin (slabs along
// the axis would then read each chunk again and again). Each slab's kept samples are written at
// once, or, for a set that may be compressed, gathered first.
template <typename T>
visit_outcome keep_every_step_of_set(const set_record& record, std::uint64_t step, std::uint64_t kept,
                                     const stored_chunks& chunks, run_buffers& buffers, const data_set_api_v3& sets)
{
    const auto [outer, inner] = record.around_axis();
    const std::uint64_t needed = kept * step;
    const std::uint64_t across = outer * inner;
    constexpr std::uint64_t slab_values = slab_bytes / sizeof(T);
    constexpr std::uint64_t cached_values = default_chunk_cache_bytes / sizeof(T);
    // Slabs hold whole chunks, and kept samples are gathered, only where the chunks may be
    // compressed: an uncompressed chunk is read and written in part as cheaply, and a larger slab
    // outgrows the processor's cache.
    const bool compressed = chunks.may_be_compressed;
    const std::uint64_t kept_values = compressed ? kept_bytes / sizeof(T) : 0;
    const auto along_axis = [&](std::uint64_t signals) {
        return axis_slabs {std::max<std::uint64_t>(1, slab_values / signals), chunks.axis_extent, compressed,
                           compressed ? gathered_samples(signals, chunks.axis_extent, kept_values) : 0};
    };
    if (chunks.one_signal_each && across > 1 && record.value_count() > slab_values)
        return keep_every_step_signal_by_signal<T>(record, step, kept, along_axis(1), buffers, sets);
    if (record.value_count() <= whole_set_bytes / sizeof(T))
        return keep_every_step_along_axis<T>(record.set, whole_block(record), step, kept, {.samples = needed},
                                             buffers, sets);
    // Untold, slabs along the axis that hold a few samples of many signals (rows of a matrix) read
    // the chunks of every signal at each slab.
    const bool thin = chunks.axis_extent == 0 && slab_values / (across * step) * step < thin_slab_samples;
    if (record.axis > 0 && (across * step > slab_values || chunks.axis_extent > cached_values / across || thin))
    {
        const auto rows = static_cast<std::uint64_t>(record.shape[0]);
        const std::uint64_t row_values = outer / rows * needed * inner;
        if (row_values < across * step)
            return keep_every_step_by_rows<T>(record, step, kept,
                                              plan_rows(rows, row_values, outer / rows * kept * inner, slab_values,
                                                        kept_values, chunks.first_extent, compressed),
                                              buffers, sets);
    }
    return keep_every_step_along_axis<T>(record.set, whole_block(record), step, kept, along_axis(across), buffers,
                                         sets);
}

// Keeps samples 0, step, 2 step, ... of every signal, shrinks the set along its axis and, once
// the samples are in place, labels it with the rate and the number of the samples kept. False
// after a message naming the set when a signal could not be read or written or the set did not
// shrink.
bool downsample_set(const set_record& record, std::uint64_t step, run_buffers& buffers,
                    callable_builder_context* context, const engine_tables& tables)
{
    const data_set_api_v3& sets = *tables.typed_sets;
    const auto axis = static_cast<std::size_t>(record.axis);
    const std::uint64_t kept = downsampled_length(static_cast<std::uint64_t>(record.shape[axis]), step);
    if (kept > 0 && record.value_count() > 0)
    {
        // In the set's own type: the kept samples are written back as they were read.
        visit_outcome outcome = visit_outcome::completed;
        // The engine is asked only of sets larger than a slab: a smaller one is read whole.
        const stored_chunks chunks = record.value_count() * numeric_size(record.element_type()) > slab_bytes
                                         ? chunks_of(record, tables)
                                         : stored_chunks {};
        with_numeric_type(record.element_type(), [&]<typename T>(T) {
            outcome = keep_every_step_of_set<T>(record, step, kept, chunks, buffers, sets);
        });
        if (!visit_completed(outcome, record.path, context, tables))
            return false;
    }
    std::vector<std::uint64_t> extents(record.shape.begin(), record.shape.end());
    extents[axis] = kept;
    sets.resize_set(record.set, extents.data(), extents.size());
    const std::vector<std::int64_t> resized = set_extents(record.set, tables);
    const auto same_extent = [](std::int64_t have, std::uint64_t want) {
        return have >= 0 && static_cast<std::uint64_t>(have) == want;
    };
    if (!std::equal(resized.begin(), resized.end(), extents.begin(), extents.end(), same_extent))
    {
        tables.arguments->add_contextual_message(
            context, "The data set '%s' could not be resized to its %llu samples along the axis; its first samples "
                     "already hold the downsampled signals",
            record.path.c_str(), static_cast<unsigned long long>(kept));
        return false;
    }
    tables.sets->create_attribute_float32(record.set, "SampleRate", downsampled_rate(record.sample_rate, step));
    tables.sets->create_attribute_float32(record.set, "NumSamples", static_cast<float>(kept));
    return true;
}

// What a run that failed at a set's turn had changed: the done sets downsampled before it.
void report_sets_done(std::size_t done, const set_record& failed, callable_builder_context* context,
                      const engine_tables& tables)
{
    if (done == 0)
        return;
    tables.arguments->add_contextual_message(
        context, "The %llu data set(s) before '%s' were downsampled; the sets after it were left as they were",
        static_cast<unsigned long long>(done), failed.path.c_str());
}

void report_fixed_extents(const set_record& record, callable_builder_context* context, const engine_tables& tables)
{
    tables.arguments->add_contextual_message(
        context, "The data set '%s' is stored with fixed extents and cannot be resized: it cannot be downsampled",
        record.path.c_str());
}

// A set of references into another set cannot shrink, and writing into it would write into the
// set it refers to: such a set is refused when it would be downsampled.
bool check_resizable(const set_record& record, std::uint64_t step, callable_builder_context* context,
                     const engine_tables& tables)
{
    if (step <= 1 || !record.holds_references())
        return true;
    tables.arguments->add_contextual_message(context,
                                             "The data set '%s' refers to the values of another set and cannot be "
                                             "resized: it cannot be downsampled",
                                             record.path.c_str());
    return false;
}

// Without the engine's answer (an earlier host), a set is tried: resized and brought back.
bool check_shrinkable_by_trial(const set_record& record, callable_builder_context* context,
                               const engine_tables& tables)
{
    switch (try_shrinking(record, tables))
    {
    case shrink_trial::shrinks: return true;
    case shrink_trial::fixed: report_fixed_extents(record, context, tables); return false;
    case shrink_trial::unread: report_unread(record.path, context, tables); return false;
    case shrink_trial::unsettled:
        tables.arguments->add_contextual_message(
            context,
            "The data set '%s' did not take back its extents or its last samples along the axis after a trial "
            "resize, made to find out whether it can shrink",
            record.path.c_str());
        return false;
    }
    return false;
}

// The extents a set is to take: its own with kept samples along the axis.
std::vector<std::uint64_t> downsampled_extents(const set_record& record, std::uint64_t step)
{
    const auto axis = static_cast<std::size_t>(record.axis);
    std::vector<std::uint64_t> extents(record.shape.begin(), record.shape.end());
    extents[axis] = downsampled_length(extents[axis], step);
    return extents;
}

// What the engine says a resize of a checked set, still open, to its new extents would meet (it
// resizes and records nothing); accepted where nothing shrinks or the host cannot tell.
std::int32_t resize_refusal_of(const set_record& record, std::uint64_t step, const engine_tables& tables)
{
    if (step <= 1 || tables.storage == nullptr)
        return OSTRANA_RESIZE_ACCEPTED;
    const std::vector<std::uint64_t> extents = downsampled_extents(record, step);
    return tables.storage->resize_refusal(record.set, extents.data(), extents.size());
}

// A set that cannot take its new extents (stored with fixed extents, or in a store opened for
// reading only, where nothing of it can change) is found before any set changes, as it would
// otherwise be left holding the downsampled samples in its head at the old rate. The engine was
// asked (refusal, see resize_refusal_of); nothing is resized to find out. An earlier host that
// cannot tell has the set tried instead.
bool check_shrinkable(set_record& record, std::uint64_t step, std::int32_t refusal, callable_builder_context* context,
                      const engine_tables& tables)
{
    if (step <= 1)
        return true;
    const std::uint64_t kept = downsampled_extents(record, step)[static_cast<std::size_t>(record.axis)];
    if (tables.storage == nullptr)
    {
        if (kept == static_cast<std::uint64_t>(record.shape[static_cast<std::size_t>(record.axis)]))
            return true;
        // A set let go once checked is taken again for its trial.
        const bool taken = record.set == nullptr;
        if (taken && (record.set = take_set(tables, context, record.path)) == nullptr)
        {
            report_unread(record.path, context, tables);
            return false;
        }
        const bool shrinks = check_shrinkable_by_trial(record, context, tables);
        if (taken)
            release_set(tables, context, std::exchange(record.set, nullptr));
        return shrinks;
    }
    switch (refusal)
    {
    case OSTRANA_RESIZE_ACCEPTED: return true;
    case OSTRANA_RESIZE_READ_ONLY:
        tables.arguments->add_contextual_message(
            context, "The data set '%s' cannot be changed: its store was opened read-only; it cannot be downsampled",
            record.path.c_str());
        return false;
    case OSTRANA_RESIZE_FIXED_EXTENTS: report_fixed_extents(record, context, tables); return false;
    default:
        tables.arguments->add_contextual_message(
            context, "The data set '%s' cannot be resized to its %llu samples along the axis: it cannot be downsampled",
            record.path.c_str(), static_cast<unsigned long long>(kept));
        return false;
    }
}

bool run(callable_builder_context* context, engine_call_function engine)
{
    engine_tables tables;
    source_list sources;
    // Each set is let go once found, taken again for its checks and let go once checked, and taken
    // again at its turn, where the host can let a handle go: an open set costs the store about
    // 27 KiB (3,000 sets held open from their gathering to their turn made 80 MiB), so that the run
    // holds one set open at a time.
    if (!open_source_sets(engine, context, tables, sources, source_handles::let_go))
        return false;
    const callable_argument_api& arguments = *tables.arguments;
    data_group_contextualized* root = nullptr;
    arguments.get_root_group(&root, context);
    float hint_rate = 0.0f;
    if (!read_hint_rate(context, tables, root, hint_rate))
        return false;
    std::vector<set_record> records;
    // Asked of each set while it is open for its checks: what a resize to its new extents would
    // meet, told once every set passed them, and how much of its chunks the store is to cache at
    // its turn.
    std::vector<std::int32_t> refusals;
    std::vector<std::uint64_t> cache_bytes;
    // The largest filtered chunk of the sets to downsample.
    std::uint64_t largest_filtered_chunk = 0;
    // The checks leave no chunk of any set cached until its turn, nor decompress one to be
    // decompressed again then.
    if (!gather_checked_records(sources, {.keep_rank_zero = true, .leave_no_chunk_cached = true}, true, "downsampled",
                                context, tables, records, [&](const set_record& record) {
                                    const std::uint64_t step = downsample_step(record.sample_rate, hint_rate);
                                    refusals.push_back(resize_refusal_of(record, step, tables));
                                    const filtered_chunks chunks =
                                        step > 1 ? filtered_chunks_of(record, tables) : filtered_chunks {};
                                    cache_bytes.push_back(chunk_cache_bytes_for(chunks));
                                    largest_filtered_chunk = std::max(largest_filtered_chunk, chunks.bytes);
                                }))
        return false;
    for (const set_record& record : records)
        if (!check_resizable(record, downsample_step(record.sample_rate, hint_rate), context, tables))
            return false;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!check_shrinkable(records[i], downsample_step(records[i].sample_rate, hint_rate), refusals[i], context,
                              tables))
            return false;

    // Each set is let go once done: the store then frees the values it cached of it, so that a run
    // over many large sets holds the cache of one set at a time, not of every set it changed. A set
    // still open from its checks (a host that tells stored sets apart by no key) is let go here and
    // taken again at its turn.
    const bool taken_at_turn = tables.contexts != nullptr;
    if (taken_at_turn)
        for (set_record& record : records)
            if (record.set != nullptr)
                release_set(tables, context, std::exchange(record.set, nullptr));
    // A set whose values cannot be read is found at its turn where the checks read none of it (a
    // damaged chunk): the sets before it are then downsampled already, and the message says so.
    // A set whose filtered chunks are larger than the store caches by default is taken with a cache
    // that holds one of them: its chunks are then read, and their filters undone, once, however the
    // set's reads, writes and resize cut them.
    // HDF5 works filtered chunks in buffers of the C allocator, several of a chunk's size for each
    // set (read, undone, written back): what one set frees is kept for the next.
    if (largest_filtered_chunk > 0)
        keep_freed_memory_up_to(4 * largest_filtered_chunk);
    run_buffers buffers;
    std::size_t downsampled = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        set_record& record = records[i];
        const std::uint64_t step = downsample_step(record.sample_rate, hint_rate);
        if (step <= 1)
            continue;
        if (taken_at_turn && (record.set = take_set(tables, context, record.path, cache_bytes[i])) == nullptr)
            arguments.add_contextual_message(
                context, "The data set '%s' could not be opened again once checked, so it cannot be downsampled",
                record.path.c_str());
        if (record.set == nullptr || !downsample_set(record, step, buffers, context, tables))
        {
            report_sets_done(downsampled, record, context, tables);
            return false;
        }
        release_set(tables, context, record.set);
        ++downsampled;
    }

    owned_array group_text;
    arguments.get_string(group_text.get(), context, "SourceGroup");
    if (group_text->data != nullptr)
    {
        const std::string path = group_text.text();
        data_group_contextualized* group = nullptr;
        tables.groups->retrieve_group(&group, root, path.c_str());
        if (is_valid_handle(tables, group))
            update_group_sample_rate(group, path, hint_rate, tables, arguments.get_boolean(context, "ScanRecursive"));
    }
    return true;
}

} // namespace

void declare_downsample_properties(callable_builder_context* context, engine_call_function engine)
{
    declare_with_arguments(context, engine, [&](const callable_argument_api& arguments) {
        declare_source_properties(arguments, context);
        arguments.add_property(context, "HintGroup: string", false);
        arguments.add_property(context, "HintSet: string", false);
        arguments.add_property(context, "Axis: integer = -1", false);
    });
}

bool run_downsample(callable_builder_context* context, engine_call_function engine)
{
    return guarded_run(context, engine, [&] { return run(context, engine); });
}

} // namespace ostrana::signal
