// Angular rates over whole component runs: each product entry is one pass of three
// multiply-adds over six runs, each axial component one pass over two.
#include <ostrana/classical_mechanics/angular_rates.h>

#include <ostrana/classical_mechanics/sample_sequences.h>

#include <new>
#include <optional>
#include <vector>

namespace ostrana::classical_mechanics {
namespace {

// For each axial component, the entry whose run is added and the one whose run is subtracted:
// x from (2, 1) - (1, 2), y from (0, 2) - (2, 0), z from (1, 0) - (0, 1).
constexpr int axial_entries[3][4] = {{2, 1, 1, 2}, {0, 2, 2, 0}, {1, 0, 0, 1}};

// Entry (i, l) of the product a b into out; b(r, l) gives the start of the run of entry (r, l)
// of b.
template <typename RunOfB>
void product_entry(float* out, const float* a, RunOfB b, int i, int l, std::int64_t n)
{
    const float* a0 = a + (3 * i + 0) * n;
    const float* a1 = a + (3 * i + 1) * n;
    const float* a2 = a + (3 * i + 2) * n;
    const float* b0 = b(0, l);
    const float* b1 = b(1, l);
    const float* b2 = b(2, l);
    for (std::int64_t k = 0; k < n; ++k)
        out[k] = (a0[k] * b0[k] + a1[k] * b1[k]) + a2[k] * b2[k];
}

// The axial vector of a r^T, a a rotation-shaped sequence and r the rotations, computing only
// the six off-diagonal entries of the product that it needs; scratch holds 2 n floats.
void axial_of_product_with_transpose(float* v, const float* a, const float* r, std::int64_t n, float* scratch)
{
    // r^T(row, l) = r(l, row)
    const auto transposed = [r, n](int row, int l) { return r + (3 * l + row) * n; };
    float* added = scratch;
    float* subtracted = scratch + n;
    for (int c = 0; c < 3; ++c)
    {
        product_entry(added, a, transposed, axial_entries[c][0], axial_entries[c][1], n);
        product_entry(subtracted, a, transposed, axial_entries[c][2], axial_entries[c][3], n);
        float* out = v + c * n;
        for (std::int64_t k = 0; k < n; ++k)
            out[k] = (added[k] - subtracted[k]) * 0.5f;
    }
}

} // namespace

void rotation_block(float* rotation, const float* pose, std::int64_t n)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const float* from = pose + (4 * i + j) * n;
            float* to = rotation + (3 * i + j) * n;
            for (std::int64_t k = 0; k < n; ++k)
                to[k] = from[k];
        }
}

void multiply_rotation_sequences(float* c, const float* a, const float* b, std::int64_t n)
{
    const auto run_of_b = [b, n](int r, int l) { return b + (3 * r + l) * n; };
    for (int i = 0; i < 3; ++i)
        for (int l = 0; l < 3; ++l)
            product_entry(c + (3 * i + l) * n, a, run_of_b, i, l, n);
}

void axial_vector(float* v, const float* m, std::int64_t n)
{
    for (int c = 0; c < 3; ++c)
    {
        const float* plus = m + (3 * axial_entries[c][0] + axial_entries[c][1]) * n;
        const float* minus = m + (3 * axial_entries[c][2] + axial_entries[c][3]) * n;
        float* out = v + c * n;
        for (std::int64_t k = 0; k < n; ++k)
            out[k] = (plus[k] - minus[k]) * 0.5f;
    }
}

std::size_t angular_rates_workspace(std::int64_t n)
{
    if (n <= 0)
        return 0;
    const std::optional<std::size_t> size = sequence_buffer_size(29, n);
    if (!size)
        throw std::bad_alloc();
    return *size;
}

void angular_rates(const float* pose, std::int64_t n, float dt, finite_difference_method method, float* omega,
                   float* alpha)
{
    std::vector<float> workspace(angular_rates_workspace(n));
    angular_rates(pose, n, dt, method, omega, alpha, workspace.data());
}

void angular_rates(const float* pose, std::int64_t n, float dt, finite_difference_method method, float* omega,
                   float* alpha, float* workspace)
{
    if (n <= 0)
        return;
    float* r = workspace;
    float* first = r + 9 * n;
    float* second = first + 9 * n;
    float* scratch = second + 9 * n;
    rotation_block(r, pose, n);
    first_derivative(first, r, 9, n, dt);
    second_derivative_by(method, second, r, first, 9, n, dt);
    axial_of_product_with_transpose(omega, first, r, n, scratch);
    axial_of_product_with_transpose(alpha, second, r, n, scratch);
}

} // namespace ostrana::classical_mechanics
