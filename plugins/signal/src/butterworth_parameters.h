// Reading and checking the properties of the Butterworth callable. Every check happens before
// the first value of a set is written (a set's values are only probed for being readable), so
// that a refused run leaves the store unchanged.
#pragma once

#include "engine_tables.h"
#include "set_records.h"

#include <ostrana/signal/butterworth_design.h>
#include <ostrana/signal/design_cache.h>

#include <cstdint>
#include <vector>

namespace ostrana::signal {

// Orders above this are refused: a design of that size takes unbounded time and is numerically
// useless in transfer-function form.
inline constexpr std::int64_t maximum_order = 64;

// CutoffFrequency, Order, Bandform and BandWidth as filter_parameters, and Axis. False after one
// contextual message.
bool read_filter_parameters(callable_builder_context* context, const engine_tables& tables,
                            filter_parameters& parameters, std::int64_t& axis);

// Every record's sample rate, axis and extents, the corrected frequencies at its rate, and its
// values, in order; false after a contextual message about the first set refused.
bool check_set_records(const std::vector<set_record>& records, const filter_parameters& parameters,
                       callable_builder_context* context, const engine_tables& tables);

// The filter of every record's rate can run: stable, with a finite steady state. False after a
// contextual message naming the order, the cut-off, the rate and the first set refused.
bool check_designs(const std::vector<set_record>& records, const filter_parameters& parameters,
                   const design_cache& cache, callable_builder_context* context, const engine_tables& tables);

} // namespace ostrana::signal
