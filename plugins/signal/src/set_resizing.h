// Finding out, before any sample of a set changes, whether the engine can shrink it, on a host
// whose set table cannot be asked (data_set_api_v4::resize_refusal): a set stored with fixed
// extents (HDF5's contiguous or compact layout, which outside writers such as h5py make by
// default) keeps its extents, and no earlier slot tells the layout.
#pragma once

#include "engine_tables.h"
#include "set_records.h"

namespace ostrana::signal {

enum class shrink_trial
{
    shrinks,
    fixed,     // the set keeps its extents: it cannot be shrunk
    unread,    // the samples to put back could not be read (nothing was changed)
    unsettled, // the set could not be brought back as it was (the engine refused a step back)
};

// Whether the set (record.shape, record.axis: fixed extents, an axis below the rank) can lose
// samples along its axis, the set left as it was. It is grown by one sample along the axis and
// shrunk back (the new sample held only the fill value); a set that cannot grow (fixed extents,
// or chunks with a maximum at its extents) is shrunk by one sample and grown back, the samples
// of its last index read before and written back after. Each step is a resize (and the samples put
// back a write) that the history records.
shrink_trial try_shrinking(const set_record& record, const engine_tables& tables);

} // namespace ostrana::signal
