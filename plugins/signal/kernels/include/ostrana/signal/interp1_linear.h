// Table interpolation in one dimension: a base that finds the bracket of a query in a monotonic
// table of abscissae, by bisection or by hunting from the previous bracket, and the linear
// formula over that bracket. The object refers to the two vectors, which must outlive it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

namespace ostrana::signal {

template <typename Abscissae, typename Ordinates>
class Interp1Base
{
public:
    using abscissa = std::decay_t<decltype(std::declval<const Abscissae&>()[0])>;
    using ordinate = std::decay_t<decltype(std::declval<const Ordinates&>()[0])>;

    virtual ~Interp1Base() = default;

    // The interpolated value at x; NaN when the table has fewer points than the formula uses.
    ordinate value_at(abscissa x)
    {
        if (point_count < formula_points)
            return std::numeric_limits<ordinate>::quiet_NaN();
        const std::int64_t j = follow_last != 0 ? bracket_from_last(x) : bracket_by_bisection(x);
        return value_in_bracket(j, x);
    }

    // The first of the formula_points table points used for x.
    std::int64_t bracket_by_bisection(abscissa x) { return bisect(x, 0, point_count - 1); }

    // As bracket_by_bisection, hunting outward from the previous bracket first: a query close
    // to the previous one costs a few comparisons.
    std::int64_t bracket_from_last(abscissa x)
    {
        const bool ascending = is_ascending();
        const std::int64_t last = point_count - 1;
        std::int64_t lo = last_bracket;
        std::int64_t hi = last;
        std::int64_t step = 1;
        if (lo < 0 || lo > last)
        {
            lo = 0;
        }
        else if ((x >= at(lo)) == ascending)
        {
            hi = lo + step;
            while (hi < last && (x < at(hi)) != ascending)
            {
                lo = hi;
                step *= 2;
                hi = lo + step;
            }
            hi = std::min(hi, last);
        }
        else
        {
            hi = lo;
            lo = lo - step;
            while (lo > 0 && (x >= at(lo)) != ascending)
            {
                hi = lo;
                step *= 2;
                lo = lo - step;
            }
            lo = std::max<std::int64_t>(lo, 0);
        }
        return bisect(x, lo, hi);
    }

protected:
    Interp1Base(const Abscissae& abscissae_, const Ordinates& ordinates_, std::int64_t formula_points_)
        : point_count(static_cast<std::int64_t>(abscissae_.size())),
          formula_points(formula_points_),
          follow_window(std::min<std::int64_t>(
              1, static_cast<std::int64_t>(std::floor(std::pow(static_cast<double>(abscissae_.size()), 0.25))))),
          abscissae(abscissae_),
          ordinates(ordinates_)
    {
    }

    // The formula over the points j .. j + formula_points - 1.
    virtual ordinate value_in_bracket(std::int64_t j, abscissa x) const = 0;

    abscissa at(std::int64_t i) const { return abscissae[static_cast<std::size_t>(i)]; }
    ordinate ordinate_at(std::int64_t i) const { return ordinates[static_cast<std::size_t>(i)]; }

    std::int64_t point_count;
    std::int64_t formula_points;
    std::int64_t last_bracket = 0;
    std::int64_t follow_last = 0;
    std::int64_t follow_window;
    const Abscissae& abscissae;
    const Ordinates& ordinates;

private:
    bool is_ascending() const { return at(point_count - 1) >= at(0); }

    std::int64_t bisect(abscissa x, std::int64_t lo, std::int64_t hi)
    {
        const bool ascending = is_ascending();
        while (hi - lo > 1)
        {
            const std::int64_t mid = (hi + lo) >> 1;
            if ((x >= at(mid)) == ascending)
                lo = mid;
            else
                hi = mid;
        }
        follow_last = std::abs(lo - last_bracket) <= follow_window ? 1 : 0;
        last_bracket = lo;
        return std::clamp<std::int64_t>(lo - (formula_points - 2) / 2, 0, point_count - formula_points);
    }
};

// Straight lines between consecutive table points. The line is evaluated in the abscissa's type
// and rounded once to the ordinate's. Between two finite ordinates whose difference overflows
// (opposite signs near the largest value) it is evaluated at half scale, where the same roundings
// stay in range, and kept between the two.
template <typename Abscissae, typename Ordinates>
class Interp1Linear final : public Interp1Base<Abscissae, Ordinates>
{
    using base = Interp1Base<Abscissae, Ordinates>;

public:
    using typename base::abscissa;
    using typename base::ordinate;

    Interp1Linear(const Abscissae& abscissae, const Ordinates& ordinates) : base(abscissae, ordinates, 2) {}

protected:
    ordinate value_in_bracket(std::int64_t j, abscissa x) const override
    {
        const abscissa x0 = this->at(j);
        const abscissa x1 = this->at(j + 1);
        const auto y0 = static_cast<abscissa>(this->ordinate_at(j));
        if (x0 == x1)
            return this->ordinate_at(j);
        const auto y1 = static_cast<abscissa>(this->ordinate_at(j + 1));
        const abscissa t = (x - x0) / (x1 - x0);
        const abscissa rise = y1 - y0;
        if (std::isfinite(rise) || !std::isfinite(y0) || !std::isfinite(y1))
            return static_cast<ordinate>(t * rise + y0);
        // Halving is exact here: a difference that overflows needs an ordinate near the largest value
        // and the other far from the subnormals.
        const abscissa half = abscissa(0.5);
        const abscissa value = 2 * (t * (y1 * half - y0 * half) + y0 * half);
        return static_cast<ordinate>(std::clamp(value, std::min(y0, y1), std::max(y0, y1)));
    }
};

} // namespace ostrana::signal
