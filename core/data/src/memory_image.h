// The memory behind in-memory stores. The core driver grows its image one allocation step at a
// time, reallocating on each; these callbacks keep room ahead of it, so that a large store is
// moved a few dozen times at most while a small one stays within one step.
#pragma once

#include <hdf5.h>

namespace ostrana::details {

// Installs the image callbacks on a file-access list that uses the core driver. False when the
// library refuses them (the driver then allocates by itself).
bool set_growing_image(hid_t access);

} // namespace ostrana::details
