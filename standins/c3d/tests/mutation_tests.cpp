// Damaged files (mutations.h) through the reader: every reading must end with a result or a
// clear failure, never a crash or a sanitizer report. The importer's share, with the Python
// module's layout and a write of what it reads, is python/tests/c3d_import_mutation_tests.cpp.
//
// A read costs what the file's bytes back: no channel, sample or parameter value they do not hold
// (so a damaged count cannot cost minutes and gigabytes), and every message is UTF-8.
//
// Every mutation goes through the reader (header, parameters, layout, channel lists and the
// decoding of the frames at both ends of the data, the bounds that matter). Each kind of damage
// is done to each sample the same number of times, so that a few thousand mutations, a few
// seconds under the sanitizers, reach every pair. C3D_MUTATIONS in the environment changes the
// count (a longer search), C3D_MUTATION_SEED the damage.
#include "channels.h"
#include "data_section.h"
#include "file.h"
#include "mutations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>

namespace {

using c3d_testing::count_from;

// Reads what the importer reads; false for a refused file.
bool read(const std::vector<char>& bytes)
{
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    c3d::file f;
    try
    {
        f = c3d::read_file(view);
    }
    catch (const c3d::format_error& error)
    {
        EXPECT_GT(std::strlen(error.what()), 10u);
        return false;
    }
    (void)c3d::points_of(f);
    (void)c3d::analogs_of(f);
    (void)c3d::rotations_of(f);
    const auto& l = f.layout;
    // Each channel is backed by the bytes of its frames or of its label, each sample by at least
    // two bytes, each parameter value by a byte of the section (an empty text by its share).
    const std::uint64_t size = bytes.size();
    EXPECT_LE(std::uint64_t{l.points} + l.analogs + l.rotations, size);
    EXPECT_LE(3 * std::uint64_t{l.points} * l.frames + std::uint64_t{l.analogs} * l.analog_samples() +
                  16 * std::uint64_t{l.rotations} * l.rotation_samples,
              size);
    std::uint64_t values = 0;
    for (const auto& g : f.parameters.groups())
        for (const auto& p : g.parameters)
            values += p.size();
    EXPECT_LE(values, 2 * size);
    for (const auto& note : f.notes)
        EXPECT_EQ(note.find('\n'), std::string::npos) << note;
    for (const std::uint64_t first : {std::uint64_t{0}, l.frames - std::min<std::uint64_t>(l.frames, 2)})
    {
        const std::uint64_t count = std::min<std::uint64_t>(2, l.frames - first);
        std::vector<float> points(3 * std::uint64_t{l.points} * count);
        c3d::decode_points(f, view, first, count, points.data());
        std::vector<float> analogs(std::uint64_t{l.analogs} * count * l.analog_ratio);
        c3d::decode_analogs(f, view, first, count, analogs.data());
    }
    if (l.rotation_samples != 0)
    {
        std::vector<float> poses(16 * std::uint64_t{l.rotations});
        c3d::decode_rotations(f, view, l.rotation_samples - 1, 1, poses.data());
    }
    return true;
}

TEST(C3dMutation, DamagedSamplesAreReadOrRefusedClearly)
{
    const auto originals = c3d_testing::samples();
    std::mt19937_64 random(count_from("C3D_MUTATION_SEED", 20240524));
    const std::size_t pairs = originals.size() * c3d_testing::damage_kinds;
    const std::size_t count = std::max(count_from("C3D_MUTATIONS", 3000), pairs);
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto kind = static_cast<c3d_testing::damage>(i / originals.size() % c3d_testing::damage_kinds);
        if (read(c3d_testing::mutated(originals[i % originals.size()], kind, random)))
            ++accepted;
        ASSERT_FALSE(HasFailure()) << "mutation " << i;
    }
    EXPECT_GT(accepted, count / 10) << "most damage should still leave a readable file";
}

} // namespace
