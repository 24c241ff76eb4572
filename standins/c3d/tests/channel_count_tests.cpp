// Files of many channels: what the plug-in works out for each channel (its point type, the name
// of its segment) takes work in proportion to the channels, not to their square. The import that
// a quadratic lookup would stall runs in a child whose processor time is limited far above what
// it needs.
#include "c3d_fixture.h"

#include <ostrana_testing/bounded_child.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using c3d_testing::c3d_builder;
using c3d_testing::plain_file;
using strings = std::vector<std::string>;

class C3dChannelCounts : public c3d_testing::plugin_fixture
{
protected:
    ostrana::data_group root = store.root();
};

// A list parameter of any length: NAME, then NAME2, NAME3, ... of 255 entries each.
void list_parameter(c3d_builder& b, int group, const std::string& name, const strings& values, std::uint8_t length)
{
    for (std::size_t first = 0, part = 1; first < values.size(); first += 255, ++part)
    {
        const auto end = values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), first + 255));
        b.texts(group, part == 1 ? name : name + std::to_string(part),
                strings(values.begin() + static_cast<std::ptrdiff_t>(first), end), length);
    }
}

std::string numbered(char letter, std::size_t n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%c%05zu", letter, n);
    return text;
}

// Processor seconds the child may use: many times what the import needs with the sanitizers.
constexpr rlim_t cpu_seconds = 20;

TEST_F(C3dChannelCounts, PointTypesOfThousandsOfLabelsAreLookedUpOnce)
{
    // 30,000 points, the last 1,000 of them listed after 90,000 other names in POINT:ANGLES: each
    // label is looked up in the lists, whose length must not multiply its cost.
    constexpr std::size_t points = 30'000;
    constexpr std::size_t angle_points = 1'000;
    constexpr std::size_t others = 90'000;
    c3d_builder b = plain_file(84, static_cast<std::uint16_t>(points), 0, 0, 0);
    strings labels;
    for (std::size_t p = 0; p < points; ++p)
        labels.push_back(numbered('P', p));
    strings angles;
    for (std::size_t a = 0; a < others; ++a)
        angles.push_back(numbered('A', a));
    angles.insert(angles.end(), labels.end() - angle_points, labels.end());
    list_parameter(b, 1, "LABELS", labels, 6);
    list_parameter(b, 1, "ANGLES", angles, 6);
    std::vector<char> bytes = b.build();
    // More blocks than the parameter section's count can tell: 0 lets it run to the data.
    bytes[512 + 2] = 0;

    const ostrana_testing::child_outcome outcome = ostrana_testing::run_in_child(600, [&] {
        const rlimit limit{cpu_seconds, cpu_seconds};
        setrlimit(RLIMIT_CPU, &limit);
        if (!c3d_testing::import_bytes(root, bytes))
            return 2;
        std::vector<std::string> types;
        root.retrieve_set("Format/Data/Points").retrieve_attribute("Types").read_values(types);
        if (types.size() != points)
            return 3;
        for (std::size_t p = 0; p < points; ++p)
            if (types[p] != (p < points - angle_points ? "marker" : "angle"))
                return 4;
        return 0;
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0)
        << outcome.describe() << " (2: not imported, 3: a type missing, 4: a wrong type; killed: more than "
        << cpu_seconds << " s of processor time)";
}

TEST_F(C3dChannelCounts, SegmentsOfRepeatedLabelsAreNumberedFromTheLabel)
{
    // Blank labels name unnamed signals and "/" cannot name a group; a repeated name is numbered
    // from the label itself, also when a numbered name is itself a label.
    const strings labels = {"S", "S", "S_1", "S", "", "a/b", "S_1"};
    const strings segments = {"S", "S_1", "S_1_1", "S_2", "uname*5", "a_b", "S_1_2"};
    // And 2,000 signals of one label.
    constexpr std::size_t many = 2'000;
    strings all = labels;
    all.resize(labels.size() + many, "M");

    c3d_builder b = plain_file(84, 0, 0, 0, 1);
    b.group(6, "ROTATION");
    b.integers(6, "USED", {static_cast<std::int16_t>(all.size())}, {});
    b.integers(6, "DATA_START", {0}, {}); // set by the builder
    b.integers(6, "RATIO", {1}, {});
    b.reals(6, "RATE", {100}, {});
    list_parameter(b, 6, "LABELS", all, 3);
    b.rotation_samples.push_back(std::vector<float>(17 * all.size(), 0.5F));
    ASSERT_TRUE(c3d_testing::import_bytes(root, b.build()));
    ASSERT_TRUE(c3d_testing::detect_rotations(root));

    strings expected = segments;
    expected.push_back("M");
    for (std::size_t k = 1; k < many; ++k)
        expected.push_back("M_" + std::to_string(k));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(root.retrieve_group("Format/Data/Skeleton/Segments").list_group_children_name(), expected);
}

} // namespace
