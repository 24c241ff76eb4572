"""The chunk shape the store gives a set, for the Python benchmarks' h5py baselines (the rule of
guess_chunk in core/data/src/set_backend.cpp)."""

import math


def store_chunk(shape, element_size):
    """The chunk shape the store gives a set of this shape and element size."""
    chunk = [d if d else 1024 for d in shape]
    target = min(max(16384.0 * 2.0 ** math.log10(math.prod(chunk) * element_size / 1048576.0), 8192.0), 1048576.0)
    i = 0
    while True:
        size = math.prod(chunk) * element_size
        if size < target or (abs(size - target) / target < 0.5 and size < 1048576.0) or math.prod(chunk) == 1:
            return tuple(chunk)
        chunk[i % len(chunk)] = (chunk[i % len(chunk)] + 1) // 2
        i += 1
