// Damaged files: the samples with bytes flipped, 16-bit words set to extreme values and lengths
// cut, by a seeded generator. Every reading must end with a result or a clear failure, never a
// crash or a sanitizer report; a failed import leaves nothing.
//
// A read costs what the file's bytes back: no channel, sample or parameter value they do not hold
// (so a damaged count cannot cost minutes and gigabytes), and every message is UTF-8.
//
// Two depths, to stay within a few minutes under the sanitizers: every mutation goes through the
// reader (header, parameters, layout, channel lists and the decoding of the frames at both ends
// of the data, the bounds that matter), and a share of them through the real importer of the host
// and, when it succeeds, the plug-in's callables (whose store work costs far more per file). The
// samples keep their header and parameters whole but only the first blocks of their data, which
// is where damage can make a difference. C3D_MUTATIONS and C3D_IMPORTED_MUTATIONS in the
// environment change the counts, C3D_MUTATION_SEED the damage.
//
// A file the importer takes is laid out as the Python module lays it out: its channels must be
// numbered from 0 without gaps, and a write of it, when the exporter takes it, must be read back
// with the same channels of the same types.
#include "acquisition_view.h"
#include "channels.h"
#include "data_section.h"
#include "file.h"

#include <ostrana/logger.h>

#include <ostrana_testing/log_capture.h>
#include <ostrana_testing/temp_dir.h>

#include <pembrix/logger_registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

namespace {

std::size_t count_from(const char* variable, std::size_t otherwise)
{
    if (const char* text = std::getenv(variable))
        return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
    return otherwise;
}

// Where the structure of a file lies: the header and the parameter section.
std::size_t structure_size(const std::vector<char>& bytes)
{
    const auto block = static_cast<std::uint8_t>(bytes[0]);
    const auto blocks = static_cast<std::uint8_t>(bytes[(block - 1) * 512 + 2]);
    return std::min(bytes.size(), static_cast<std::size_t>(block - 1 + blocks) * 512);
}

// The samples with their data cut after 8 blocks.
std::vector<std::vector<char>> samples()
{
    std::vector<std::vector<char>> out;
    for (const auto& sample : ostrana_testing::c3d_samples)
    {
        std::vector<char> bytes = c3d_testing::file_bytes(ostrana_testing::c3d_sample_path(sample.file));
        bytes.resize(std::min(bytes.size(), structure_size(bytes) + 8 * 512));
        out.push_back(std::move(bytes));
    }
    return out;
}

std::vector<char> mutated(const std::vector<char>& original, std::mt19937_64& random)
{
    std::vector<char> bytes = original;
    const std::size_t structure = structure_size(original);
    auto position = [&](std::size_t limit) { return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random); };
    switch (random() % 5)
    {
    case 0: // a few bytes of the header or the parameters
        for (std::uint64_t n = 1 + random() % 8; n > 0; --n)
            bytes[position(structure)] = static_cast<char>(random());
        break;
    case 1: // a 16-bit word of the header or the parameters set to an extreme value
    {
        static const std::uint16_t extremes[] = {0, 1, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0xFFFF};
        const std::size_t at = position(structure - 1);
        const std::uint16_t value = extremes[random() % std::size(extremes)];
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
        break;
    }
    case 2: // cut short
        bytes.resize(position(bytes.size()));
        break;
    case 3: // a few bytes anywhere
        for (std::uint64_t n = 1 + random() % 16; n > 0; --n)
            bytes[position(bytes.size())] = static_cast<char>(random());
        break;
    default: // a count made extreme, half the time in a file of no frame (where only labels back it)
    {
        auto set_word = [&](std::size_t at, std::uint16_t value) {
            bytes[at] = static_cast<char>(value & 0xFF);
            bytes[at + 1] = static_cast<char>(value >> 8);
        };
        // Header words 2 and 3 (points, analog values per frame) and the values of the USED
        // parameters (a name of four characters, its link, type and rank before the value).
        std::vector<std::size_t> counts{2, 4};
        const std::string used = "USED";
        const auto first = bytes.begin() + 512;
        const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(structure);
        for (auto at = std::search(first, last, used.begin(), used.end()); at != last;
             at = std::search(at + 1, last, used.begin(), used.end()))
            if (*(at - 2) == 4 && static_cast<std::size_t>(at - bytes.begin()) + 8 < structure)
                counts.push_back(static_cast<std::size_t>(at - bytes.begin()) + 8);
        static const std::uint16_t extremes[] = {0x7FFF, 0x8000, 0xFFFF};
        set_word(counts[random() % counts.size()], extremes[random() % std::size(extremes)]);
        if (random() % 2 == 0)
            set_word(8, 0); // header word 5, the last frame
        break;
    }
    }
    return bytes;
}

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

// A channel as the module lists it: its group and its label.
struct listed_channel
{
    std::string group;
    std::string label;
};

// The channels of the groups in "RelativeSetIndex" order; gap_free tells whether the indices are
// 0, 1, 2, ...
std::vector<listed_channel> channels_of(const ostrana::data_group& root, const c3d_testing::strings& groups,
                                        bool& gap_free)
{
    std::vector<std::pair<std::uint64_t, listed_channel>> found;
    for (const auto& path : groups)
    {
        if (!root.exists_group(path))
            continue;
        const ostrana::data_group group = root.retrieve_group(path);
        for (const auto& name : group.list_set_children_name())
        {
            const ostrana::data_set set = group.retrieve_set(name);
            found.emplace_back(c3d_testing::number_of<std::uint64_t>(set, "RelativeSetIndex"),
                               listed_channel{path, c3d_testing::text_of(set, "Label")});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    gap_free = true;
    std::vector<listed_channel> out;
    for (std::size_t k = 0; k < found.size(); ++k)
    {
        gap_free = gap_free && found[k].first == k;
        out.push_back(found[k].second);
    }
    return out;
}

// The channels of an acquisition read again from its write: the same, but for a point whose label
// a point of another type holds before it, which the write names apart (label_1, ...).
void expect_same_channels(const std::vector<listed_channel>& read, const std::vector<listed_channel>& again,
                          std::size_t mutation)
{
    ASSERT_EQ(again.size(), read.size()) << "mutation " << mutation;
    for (std::size_t k = 0; k < read.size(); ++k)
    {
        ASSERT_EQ(again[k].group, read[k].group) << "mutation " << mutation << ", channel " << k;
        if (again[k].label == read[k].label)
            continue;
        const bool shared = std::any_of(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(k),
                                        [&](const listed_channel& c) {
                                            return c.label == read[k].label && c.group != read[k].group;
                                        });
        EXPECT_TRUE(shared && again[k].label.rfind(read[k].label + "_", 0) == 0)
            << "mutation " << mutation << ", channel " << k << ": '" << read[k].label << "' read back as '"
            << again[k].label << "'";
    }
}

// The channels a file holds, as the import lists them (each point in the group of its type).
void imported_channels(const ostrana::data_group& root, std::vector<listed_channel>& points,
                       std::vector<listed_channel>& analogs)
{
    const auto set = [&](const char* path) {
        return root.exists_set(path) ? root.retrieve_set(path) : ostrana::data_set();
    };
    const c3d_testing::strings labels = c3d_testing::texts_of(set("Format/Data/Points"), "Labels");
    const c3d_testing::strings types = c3d_testing::texts_of(set("Format/Data/Points"), "Types");
    for (std::size_t k = 0; k < labels.size(); ++k)
        for (const auto& [group, type] : c3d_testing::point_groups)
            if (k < types.size() && types[k] == type)
                points.push_back({std::string("Format/Data/") + group, labels[k]});
    for (const auto& label : c3d_testing::texts_of(set("Format/Data/Analogs"), "Labels"))
        analogs.push_back({"Format/Data/AnalogsExport", label});
}

// The checks of an acquisition the module has read: indices without gaps, and a write that is
// read back with the same channels (a write the exporter refuses says why and is no check here).
void check_read_acquisition(const ostrana::data_group& root, const std::string& path, std::size_t mutation)
{
    const c3d_testing::strings analog_group = {"Format/Data/AnalogsExport"};
    bool points_gap_free = false;
    bool analogs_gap_free = false;
    const auto points = channels_of(root, c3d_testing::point_group_paths(), points_gap_free);
    const auto analogs = channels_of(root, analog_group, analogs_gap_free);
    EXPECT_TRUE(points_gap_free) << "mutation " << mutation;
    EXPECT_TRUE(analogs_gap_free) << "mutation " << mutation;
    if (!c3d_testing::export_file(root, path))
        return;
    ostrana::data_store again;
    const pembrix::status read = ostrana_testing::import_c3d_file(again.root(), path);
    ASSERT_TRUE(read) << "mutation " << mutation << ": the write is not read back: " << read.message(" - ");
    std::vector<listed_channel> points_again;
    std::vector<listed_channel> analogs_again;
    imported_channels(again.root(), points_again, analogs_again);
    expect_same_channels(points, points_again, mutation);
    expect_same_channels(analogs, analogs_again, mutation);
}

TEST(C3dMutation, DamagedSamplesAreReadOrRefusedClearly)
{
    const auto originals = samples();
    std::mt19937_64 random(count_from("C3D_MUTATION_SEED", 20240524));
    const std::size_t count = count_from("C3D_MUTATIONS", 100000);
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (read(mutated(originals[i % originals.size()], random)))
            ++accepted;
        ASSERT_FALSE(HasFailure()) << "mutation " << i;
    }
    EXPECT_GT(accepted, count / 10) << "most damage should still leave a readable file";
}

// The importer's share runs in shards, each a test of its own so that they run side by side: every
// shard draws the whole sequence of damaged files (drawing costs little) and imports its own part.
constexpr int importer_shards = 8;

class C3dImporterMutation : public testing::TestWithParam<int>
{
};

TEST_P(C3dImporterMutation, DamagedSamplesThroughTheImporterEndWithAStatusAndFailuresLeaveNothing)
{
    const auto shard = static_cast<std::size_t>(GetParam());
    ostrana_testing::log_capture log{"ostrana"};
    // The handlers' streams and the store's log stay quiet: thousands of imports would fill the
    // capture with nothing a test reads.
    pembrix::install_default_log_sink(nullptr);
    pembrix::set_default_log_level(pembrix::log_level::off);
    log.stream()->set_level(pembrix::log_level::off);
    set_ostrana_logger(log.stream());
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    ASSERT_TRUE(manager.load(&handle, C3D_PLUGIN));
    ostrana::plugin_handle modifier;
    ASSERT_TRUE(manager.load(&modifier, DATA_MODIFIER_PLUGIN));
    const ostrana_testing::temp_dir dir;
    const std::string written = (dir.path() / "written.c3d").string();

    const auto originals = samples();
    std::mt19937_64 random(count_from("C3D_MUTATION_SEED", 20240524) + 1);
    const std::size_t count = count_from("C3D_IMPORTED_MUTATIONS", 2000);
    std::size_t tried = 0;
    std::size_t imported = 0;
    // A store for many imports (a new one costs more than an import), renewed now and then: a
    // store does not give back the room of what it deletes.
    std::optional<ostrana::data_store> store;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::vector<char> bytes = mutated(originals[i % originals.size()], random);
        if (i % importer_shards != shard)
            continue;
        if (tried++ % 100 == 0)
            store.emplace();
        const std::string name = "M" + std::to_string(i);
        ostrana::data_group target = store->root().create_group(name);
        const pembrix::status s = c3d_testing::import_bytes(target, std::move(bytes), "org.c3d.c3d");
        if (s)
        {
            ++imported;
            // The callables read what the import wrote from the damaged file.
            const bool laid_out = static_cast<bool>(c3d_testing::lay_out_as_read(target));
            for (int n = 1; n <= 2; ++n)
                (void)c3d_testing::detect_platform(target, n);
            if (laid_out)
                check_read_acquisition(target, written, i);
            ASSERT_FALSE(HasFailure()) << "mutation " << i;
        }
        else
        {
            ASSERT_TRUE(s.value() == 8 || s.value() == 32) << "mutation " << i << ": " << s.message(" - ");
            if (s.value() == 8)
            {
                ASSERT_FALSE(s.contextual_messages().empty()) << "mutation " << i;
                for (const auto& message : s.contextual_messages())
                    ASSERT_TRUE(c3d_testing::is_utf8(message)) << "mutation " << i << ": " << message;
            }
            ASSERT_TRUE(target.list_group_children_name().empty()) << "mutation " << i;
            ASSERT_TRUE(target.list_set_children_name().empty()) << "mutation " << i;
        }
        store->root().delete_group(name);
    }
    EXPECT_GT(imported, tried / 10) << "most damage should still leave a readable file";
}

INSTANTIATE_TEST_SUITE_P(Shards, C3dImporterMutation, testing::Range(0, importer_shards));

} // namespace
