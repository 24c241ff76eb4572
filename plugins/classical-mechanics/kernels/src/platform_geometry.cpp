// Platform rectangles, load tests and the 4 x 4 inverse.
#include <ostrana/classical_mechanics/platform_geometry.h>

#include <Eigen/Core>
#include <Eigen/LU>

#include <cmath>
#include <cstddef>

namespace ostrana::classical_mechanics {
namespace {

// Both load tests are strict, so a sum exactly at the tolerance is neither loaded nor unloaded.
constexpr float load_tolerance = 1e-5f;

float sum_of(std::span<const float> values)
{
    float sum = 0.0f;
    for (float v : values)
        sum += v;
    return sum;
}

} // namespace

// Takes the corners with the smallest and largest x + y; on a tie the earlier one stays. For (0,
// 0), (0.4, 0), (0.4, 0.6), (0, 0.6) the sums are 0, 0.4, 1.0 and 0.6, so the first is low and the
// third high.
platform_box platform_box_from_corners(const float corners[12])
{
    std::size_t low = 0;
    std::size_t high = 0;
    for (std::size_t k = 1; k < 4; ++k)
    {
        const float s = corners[k] + corners[4 + k];
        if (s < corners[low] + corners[4 + low])
            low = k;
        if (s > corners[high] + corners[4 + high])
            high = k;
    }
    return {{corners[low], corners[4 + low], corners[8 + low]}, {corners[high], corners[4 + high], corners[8 + high]}};
}

// Edges count as inside and z is ignored. A NaN coordinate fails the comparisons and lies outside.
bool box_contains(const platform_box& box, float x, float y)
{
    return box.low[0] <= x && x <= box.high[0] && box.low[1] <= y && y <= box.high[1];
}

bool is_loaded(std::span<const float> values)
{
    for (float v : values)
        if (std::isnan(v))
            return false;
    return std::fabs(sum_of(values)) > load_tolerance;
}

// A NaN makes this comparison false too, so such a sample is neither loaded nor unloaded.
bool is_unloaded(std::span<const float> values)
{
    return std::fabs(sum_of(values)) < load_tolerance;
}

// A full inverse that does not assume a rigid transform. The matrix must be invertible, as the
// determinant is not checked.
std::array<float, 16> invert_transform(const float m[16])
{
    using matrix = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
    std::array<float, 16> out {};
    Eigen::Map<matrix>(out.data()) = Eigen::Map<const matrix>(m).inverse();
    return out;
}

} // namespace ostrana::classical_mechanics
