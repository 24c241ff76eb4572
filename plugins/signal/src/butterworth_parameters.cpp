// The Butterworth callable's checks. Every comparison is written so that NaN fails it.
#include "butterworth_parameters.h"

#include "set_checks.h"

#include <ostrana/plugins/engine_arrays.h>

#include <array>
#include <cmath>
#include <string>

namespace ostrana::signal {
namespace {

// Matches the text exactly, case included, and sets form only on a match; a refusal adds one
// message and leaves form as the caller had it.
bool parse_bandform(callable_builder_context* context, const engine_tables& tables, bandform& form)
{
    plugins::owned_array text;
    tables.arguments->get_string(text.get(), context, "Bandform");
    // No text came back for the property. This is settled before text() is asked to build a string
    // from it.
    if (text->data == nullptr)
    {
        tables.arguments->add_contextual_message(context, "Invalid bandform");
        return false;
    }
    const std::string value = text.text();
    if (value == "ZeroLagLowPass")
        form = bandform::low_pass;
    else if (value == "ZeroLagHighPass")
        form = bandform::high_pass;
    else if (value == "ZeroLagBandPass")
        form = bandform::band_pass;
    else if (value == "ZeroLagBandStop")
        form = bandform::band_stop;
    else
    {
        const std::string message = "Unknown bandform '" + value + "'";
        // The message goes through "%s" because it holds text given by the user: a bandform such
        // as "50%d" used as the format itself would be read as a conversion with no value behind
        // it.
        tables.arguments->add_contextual_message(context, "%s", message.c_str());
        return false;
    }
    return true;
}

// Accepts orders from 2 to maximum_order and gives each refused range its own message. The order
// is still 64 bits wide here, so a huge value is judged by its real size: 4294967298 narrowed to
// 32 bits first would arrive as 2 and pass.
bool check_order(callable_builder_context* context, const engine_tables& tables, std::int64_t order)
{
    const callable_argument_api& arguments = *tables.arguments;
    if (order <= 0)
        arguments.add_contextual_message(context, "Invalid order");
    else if (order == 1)
        arguments.add_contextual_message(context, "Invalid order 1: the forward-backward filter needs an order of "
                                                   "at least 2 (half of it is the design order)");
    else if (order > maximum_order)
        arguments.add_contextual_message(context, "Invalid order %lld: the order must not exceed %lld",
                                         static_cast<long long>(order), static_cast<long long>(maximum_order));
    else
        return true;
    return false;
}

// Needs form and cutoff_frequency filled in already: the form decides whether a width is forbidden
// or required, and the cutoff is the centre the band is laid around.
bool check_band_width(callable_builder_context* context, const engine_tables& tables,
                      const filter_parameters& parameters)
{
    const callable_argument_api& arguments = *tables.arguments;
    if (!is_band(parameters.form))
    {
        // Exactly 0.0, the declared default, counts as no width given. A low or high pass with
        // another width is refused rather than run with the width ignored.
        if (parameters.band_width == 0.0)
            return true;
        arguments.add_contextual_message(context, "Bandwidth cannot be defined when using a non-band filter "
                                                  "(bandform of type low or high pass).");
        return false;
    }
    if (!(parameters.band_width > 0.0))
    {
        arguments.add_contextual_message(context, "Bandwidth must be defined as a positive number when using a "
                                                  "filter of type bandpass or bandstop.");
        return false;
    }
    // The lower edge is the cutoff minus half the width; both sides are doubled here. A cutoff of
    // 10 Hz with a width of 20 Hz gives 0 and is refused, while a width of 19 Hz gives 1, a lower
    // edge of 0.5 Hz, and passes. The upper edge depends on each set's rate and is left to
    // check_frequencies.
    if (!(2.0 * parameters.cutoff_frequency - parameters.band_width > 0.0))
    {
        arguments.add_contextual_message(context,
                                         "Invalid band: a band width of %g Hz around the cutoff frequency of %g Hz "
                                         "puts the lower band edge at or below 0 Hz",
                                         parameters.band_width, parameters.cutoff_frequency);
        return false;
    }
    return true;
}

// The corrected frequencies of the record's rate must lie strictly between 0 and the Nyquist
// frequency, or the design does not pass the requested band.
bool check_frequencies(const set_record& record, const filter_parameters& parameters,
                       callable_builder_context* context, const engine_tables& tables)
{
    const double rate = record.sample_rate;
    const std::array<double, 2> frequencies = normalised_frequencies(parameters, rate);
    const bool band = is_band(parameters.form);
    // A band has its lower edge in the first element and its upper edge in the second; a low or
    // high pass uses the first element alone, so that one value meets both limits below.
    const double upper = band ? frequencies[1] : frequencies[0];
    // Used in the messages only: the frequencies compared below already include the correction,
    // and applying it to them again would refuse cutoffs that fit.
    const double correction = two_pass_correction();
    // The Nyquist frequency is 1.0 on this scale and is itself refused. For a set at 100 Hz, a
    // corrected frequency of 50 Hz gives 1.0 and fails. An infinite cutoff, which passes the check
    // for being above 0, is stopped here.
    if (!(upper < 1.0))
    {
        if (band)
            tables.arguments->add_contextual_message(
                context,
                "The upper band edge of %g Hz, corrected to %g Hz for the forward-backward filter, is at or above "
                "the Nyquist frequency of the data set '%s' (%g Hz, half its sample rate)",
                parameters.cutoff_frequency + parameters.band_width / 2.0,
                correction * (parameters.cutoff_frequency + parameters.band_width / 2.0), record.path.c_str(),
                rate / 2.0);
        else
            tables.arguments->add_contextual_message(
                context,
                "The cutoff frequency of %g Hz, corrected to %g Hz for the forward-backward filter, is at or above "
                "the Nyquist frequency of the data set '%s' (%g Hz, half its sample rate)",
                parameters.cutoff_frequency, correction * parameters.cutoff_frequency, record.path.c_str(),
                rate / 2.0);
        return false;
    }
    if (!(frequencies[0] > 0.0))
    {
        tables.arguments->add_contextual_message(
            context, "The cutoff frequency of %g Hz is too low for the sample rate of the data set '%s' (%g Hz)",
            parameters.cutoff_frequency, record.path.c_str(), rate);
        return false;
    }
    return true;
}

} // namespace

// Reads the form and the cutoff before the band width, whose check depends on both. On false,
// parameters may be partly filled and axis is untouched, so the caller must not use them.
bool read_filter_parameters(callable_builder_context* context, const engine_tables& tables,
                            filter_parameters& parameters, std::int64_t& axis)
{
    const callable_argument_api& arguments = *tables.arguments;
    parameters.cutoff_frequency = arguments.get_number(context, "CutoffFrequency");
    if (!(parameters.cutoff_frequency > 0.0))
    {
        arguments.add_contextual_message(context, "Invalid cutoff frequency");
        return false;
    }
    const std::int64_t order = arguments.get_integer(context, "Order");
    if (!check_order(context, tables, order))
        return false;
    // The narrowing keeps the value, since check_order has let through nothing above
    // maximum_order.
    parameters.order = static_cast<std::int32_t>(order);
    if (!parse_bandform(context, tables, parameters.form))
        return false;
    parameters.band_width = arguments.get_number(context, "BandWidth");
    if (!check_band_width(context, tables, parameters))
        return false;
    // Passed on unchecked, as its valid range depends on the rank of each set; check_signal_axis
    // judges it for each record.
    axis = arguments.get_integer(context, "Axis");
    return true;
}

// The first failing check ends the run of checks, so one set is reported. The sample rate comes
// first because check_frequencies computes with it. No records at all is a success.
bool check_set_records(const std::vector<set_record>& records, const filter_parameters& parameters,
                       callable_builder_context* context, const engine_tables& tables)
{
    for (const set_record& record : records)
        if (!check_sample_rate(record, context, tables) || !check_signal_axis(record, "filtered", context, tables) ||
            !check_frequencies(record, parameters, context, tables) ||
            !check_numeric_values(record, "filtered", context, tables) ||
            !check_writable_values(record, "filtered", context, tables) ||
            !check_single_type(record, "filtered", context, tables))
            return false;
    return true;
}

// Expects a cache built from the rates of these same records, after check_set_records has accepted
// them, and must pass before filtering starts to write values.
bool check_designs(const std::vector<set_record>& records, const filter_parameters& parameters,
                   const design_cache& cache, callable_builder_context* context, const engine_tables& tables)
{
    for (const set_record& record : records)
    {
        const zero_lag_filter* filter = cache.find(record.sample_rate);
        // A rate with no filter in the cache is refused as if it had no steady state, so the
        // filtering never meets a missing design.
        const filter_condition condition = filter != nullptr ? filter->condition() : filter_condition::no_steady_state;
        if (condition == filter_condition::usable)
            continue;
        const bool unstable = condition == filter_condition::unstable;
        tables.arguments->add_contextual_message(
            context,
            "The Butterworth filter of order %d with a cutoff frequency of %g Hz %s at the sample rate of %g Hz of the "
            "data set '%s'%s and cannot be applied",
            static_cast<int>(parameters.order), parameters.cutoff_frequency,
            unstable ? "is not stable" : "has no finite steady state", static_cast<double>(record.sample_rate),
            record.path.c_str(), unstable ? " (a pole on or outside the unit circle)" : "");
        return false;
    }
    return true;
}

} // namespace ostrana::signal
