// What a filter's amplification tells of values without filtering them: that no value filtering
// them gives can leave their type. It lets a caller clear values before filtering them, looking
// at each once, and filter only the few that lie near their type's limits to tell.
#pragma once

#include <ostrana/signal/zero_lag_filter.h>

#include <cstdint>

namespace ostrana::signal {

// For a numeric element type T (the integer types, float, double).
template <typename T>
class value_survey
{
public:
    explicit value_survey(const zero_lag_filter& filter);

    // Looks at more values of the same set.
    void add(const T* values, std::uint64_t count);

    // True when filtering the values seen, signal by signal, cannot give a value T does not hold:
    // for float and double, no finite value comes near enough to the largest to be carried past
    // it (a stretch holding an infinity or NaN is never refused); for integers, the values spread
    // little enough around each signal's first value, which filtering gives back exactly through
    // the filter's whole constant gain, for the rounded results to stay in T's range.
    bool fits() const;

private:
    const zero_lag_filter& filter_;
    // float and double: the smallest magnitude that could be carried past the largest value, and
    // whether a finite value reached it.
    T threshold_{};
    bool reached_ = false;
    // Integers: the lowest and highest value seen.
    __int128 lowest_ = 0;
    __int128 highest_ = 0;
    bool any_ = false;
};

} // namespace ostrana::signal
