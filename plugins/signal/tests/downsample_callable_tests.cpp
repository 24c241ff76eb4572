// The downsample callable through the real host: every step-th sample kept along the axis, the
// sets resized and labelled with the rate and count of what they keep, the groups brought to the
// same rates, and every refusal happening before any set is changed.
#include "counting_engine.h"
#include "signal_fixtures.h"
#include "signal_plugin_fixture.h"

#include <ostrana_testing/counting_filter.h>
#include <ostrana_testing/temp_dir.h>

#include <ostrana/signal/downsampling.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <type_traits>

namespace {

using nlohmann::json;
using signal_testing::doubles;
using signal_testing::floats;
using signal_testing::load_fixture;
using strings = std::vector<std::string>;
using testing::ElementsAre;

class DownsampleCallable : public signal_testing::SignalPlugin
{
protected:
    DownsampleCallable()
    {
        current_unit = "zandok.signal.apply-set-downsample";
        legacy_unit = "signal.set-downsample";
    }

    void make_hints(ostrana::data_group& group, float rate)
    {
        set_float_attribute(group.create_group("Hint"), "SampleRate", rate);
        make_set_in(group, "HintSet", {1}, {0.0f}, rate);
    }

    // A set made with HDF5 directly in the trial group, as other writers make them, with
    // "SampleRate" 100: contiguous (fixed extents), or chunked with a maximum at its extents.
    template <typename T>
    void make_outside_set(const char* name, std::vector<hsize_t> extents, const std::vector<T>& values, bool chunked)
    {
        const hid_t type = std::is_same_v<T, float> ? H5T_NATIVE_FLOAT : H5T_NATIVE_SHORT;
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, std::int16_t>);
        const auto rank = static_cast<int>(extents.size());
        const hid_t space = H5Screate_simple(rank, extents.data(), nullptr);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        if (chunked)
            H5Pset_chunk(creation, rank, extents.data());
        const hid_t set = H5Dcreate2(trial.id(), name, type, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        ASSERT_GE(set, 0) << name;
        EXPECT_GE(H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0) << name;
        H5Dclose(set);
        H5Pclose(creation);
        H5Sclose(space);
        set_float_attribute(trial.retrieve_set(name), "SampleRate", 100.0f);
    }

    // Good [1, 10] of the store's own making, Capped (int16 [2, 10], chunked with a maximum at its
    // extents: it cannot grow, but it shrinks) and Fixed (contiguous), all at 100 Hz; a hint of 50.
    void make_sets_that_may_shrink()
    {
        make_set("Good", {1, 10}, ramp(10), 100.0f);
        std::vector<std::int16_t> capped(20);
        for (std::size_t i = 0; i < capped.size(); ++i)
            capped[i] = static_cast<std::int16_t>(1000 + i);
        make_outside_set("Capped", {2, 10}, capped, true);
        make_outside_set("Fixed", {1, 10}, ramp(10), false);
        set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    }

    static std::vector<float> ramp(std::size_t count)
    {
        std::vector<float> values(count);
        for (std::size_t i = 0; i < count; ++i)
            values[i] = static_cast<float>(i);
        return values;
    }

    // A float32 set [3, 100] at 100 Hz, "Trial/<name>", chunked (3, 50) and made with HDF5 directly
    // through filter, holding ramp(300).
    void make_filtered(const char* name, H5Z_filter_t filter)
    {
        const hsize_t extents[] = {3, 100};
        const hsize_t maximum[] = {3, H5S_UNLIMITED};
        const hsize_t chunk[] = {3, 50};
        const hid_t space = H5Screate_simple(2, extents, maximum);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(creation, 2, chunk);
        H5Pset_filter(creation, filter, H5Z_FLAG_OPTIONAL, 0, nullptr);
        const std::vector<float> values = ramp(300);
        const hid_t set = H5Dcreate2(trial.id(), name, H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        ASSERT_GE(set, 0);
        EXPECT_GE(H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
        H5Dclose(set);
        H5Pclose(creation);
        H5Sclose(space);
        set_float_attribute(trial.retrieve_set(name), "SampleRate", 100.0f);
    }

    // An int8 set "<group>/Set" made with HDF5 directly, as other writers make them: chunked, its
    // last extent unlimited, through the filters that filter puts on its creation property list.
    void make_chunked_int8(const std::string& group, std::vector<hsize_t> extents, const std::vector<hsize_t>& chunk,
                           const std::function<void(hid_t)>& filter, const std::vector<std::int8_t>& values, float rate)
    {
        const auto rank = static_cast<int>(extents.size());
        std::vector<hsize_t> maximum = extents;
        maximum.back() = H5S_UNLIMITED;
        const hid_t space = H5Screate_simple(rank, extents.data(), maximum.data());
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(creation, rank, chunk.data());
        filter(creation);
        const hid_t parent = H5Gcreate2(trial.id(), group.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        const hid_t set = H5Dcreate2(parent, "Set", H5T_NATIVE_INT8, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        ASSERT_GE(set, 0);
        EXPECT_GE(H5Dwrite(set, H5T_NATIVE_INT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
        H5Dclose(set);
        H5Gclose(parent);
        H5Pclose(creation);
        H5Sclose(space);
        set_float_attribute(trial.retrieve_set(group + "/Set"), "SampleRate", rate);
    }

    // Float32 sets [1, 3, length] chunked (1, 3, 65536), as other programs write them, "S0" to
    // "S<count - 1>" in group/Analogs at 1000 Hz, plain or compressed, and group/Hint at 500 Hz.
    static void make_marker_sets(ostrana::data_group& group, int count, hsize_t length, bool compressed,
                                 const std::vector<float>& values)
    {
        const hsize_t extents[] = {1, 3, length};
        const hsize_t maximum[] = {1, 3, H5S_UNLIMITED};
        const hsize_t chunk[] = {1, 3, 65536};
        const hid_t space = H5Screate_simple(3, extents, maximum);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(creation, 3, chunk);
        if (compressed)
            H5Pset_deflate(creation, 1);
        const hid_t analogs = H5Gcreate2(group.id(), "Analogs", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        for (int s = 0; s < count; ++s)
        {
            const std::string name = "S" + std::to_string(s);
            const hid_t set =
                H5Dcreate2(analogs, name.c_str(), H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation, H5P_DEFAULT);
            ASSERT_GE(set, 0);
            EXPECT_GE(H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
            H5Dclose(set);
        }
        H5Gclose(analogs);
        H5Pclose(creation);
        H5Sclose(space);
        for (int s = 0; s < count; ++s)
            set_float_attribute(group.retrieve_set("Analogs/S" + std::to_string(s)), "SampleRate", 1000.0f);
        set_float_attribute(group.create_group("Hint"), "SampleRate", 500.0f);
    }
};

TEST_F(DownsampleCallable, KeepsEveryStepthSampleAndLabelsWhatItKeeps)
{
    run_fixture_cases(
        load_fixture("downsample.json")["cases"],
        [&](ostrana::data_group& group, const json& entry) {
            make_hints(group, entry["hint"].get<float>());
            make_fixture_sets(group, entry);
        },
        [&](const std::string& path, const json& set, const std::string& name) {
            const std::string what = name + " " + path;
            EXPECT_EQ(shape_of(path), set["expected_shape"].get<std::vector<std::int64_t>>()) << what;
            signal_testing::expect_same_values(values_of(path), doubles(set["expected"]), what);
            EXPECT_EQ(attribute_of<float>(path, "SampleRate"), set["expected_rate"].get<float>()) << what;
            const bool changed = !set["expected_num_samples"].is_null();
            EXPECT_EQ(trial.retrieve_set(path).exists_attribute("NumSamples"), changed) << what;
            if (changed)
            {
                EXPECT_EQ(attribute_of<float>(path, "NumSamples"), set["expected_num_samples"].get<float>()) << what;
            }
        });
}

TEST_F(DownsampleCallable, GroupsTakeTheRateTheirOwnStepGives)
{
    const json fixture = load_fixture("downsample.json");
    ASSERT_FALSE(fixture["groups"].empty());
    int index = 0;
    for (const auto& entry : fixture["groups"])
    {
        const std::string group = "Group" + std::to_string(index++);
        ostrana::data_group source = trial.create_group(group);
        make_hints(source, entry["hint"].get<float>());
        ostrana::data_group below = source.create_group("Below/Deeper");
        for (ostrana::data_group target : {source, below})
        {
            set_float_attribute(target, "SampleRate", entry["rate"].get<float>());
            ASSERT_TRUE(target.create_attribute("NumSamples", ostrana::data_shape(), ostrana::data_type::dt_int64)
                            .write(entry["num_samples"].get<std::int64_t>()));
        }
        ASSERT_TRUE(evaluate(request({{"SourceGroup", group}, {"HintGroup", group + "/Hint"}, {"ScanRecursive", true}})));
        for (const std::string& path : {group, group + "/Below/Deeper"})
        {
            EXPECT_EQ(attribute_of<float>(path, "SampleRate"), entry["expected_rate"].get<float>()) << path;
            EXPECT_EQ(attribute_of<float>(path, "NumSamples"), entry["expected_num_samples"].get<float>()) << path;
        }
    }
}

TEST_F(DownsampleCallable, GroupsBelowAreOnlyUpdatedWhenScanning)
{
    make_set("Analogs/A", {1, 100}, ramp(100), 100.0f);
    for (const char* path : {"Analogs", "Analogs/Sub"})
        set_float_attribute(trial.create_group(path), "SampleRate", 100.0f);
    ASSERT_TRUE(trial.create_group("Analogs/NoRate")
                    .create_attribute("NumSamples", ostrana::data_shape(), ostrana::data_type::dt_int64)
                    .write(std::int64_t{100}));
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 25.0f);
    ASSERT_TRUE(evaluate(request({{"SourceGroup", "Analogs"}, {"HintGroup", "Hint"}})));
    EXPECT_EQ(attribute_of<float>("Analogs", "SampleRate"), 25.0f);
    EXPECT_EQ(attribute_of<float>("Analogs/Sub", "SampleRate"), 100.0f);
    EXPECT_EQ(values_of("Analogs/A"), (std::vector<float>{0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48,
                                                         52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96}));
    // Again, scanning: what is already at the hint rate stays; a group without a rate keeps its count.
    ASSERT_TRUE(evaluate(request({{"SourceGroup", "Analogs"}, {"HintGroup", "Hint"}, {"ScanRecursive", true}})));
    EXPECT_EQ(attribute_of<float>("Analogs/Sub", "SampleRate"), 25.0f);
    EXPECT_EQ(attribute_of<float>("Analogs", "SampleRate"), 25.0f);
    EXPECT_EQ(shape_of("Analogs/A"), (std::vector<std::int64_t>{1, 25}));
    EXPECT_EQ(attribute_of<std::int64_t>("Analogs/NoRate", "NumSamples"), 100);
    // Named sets alone touch no group.
    make_set("Other", {1, 100}, ramp(100), 100.0f);
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Other"}}, {"HintGroup", "Hint"}})));
    EXPECT_EQ(shape_of("Other"), (std::vector<std::int64_t>{1, 25}));
    EXPECT_EQ(attribute_of<float>("Analogs", "SampleRate"), 25.0f);
}

TEST_F(DownsampleCallable, ASetSelectedSeveralTimesIsDownsampledOnce)
{
    make_set("Analogs/A", {2, 101}, ramp(202), 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Analogs/A", "Analogs//A", "./Analogs/A"}},
                                  {"SourceGroup", "Analogs"},
                                  {"HintGroup", "Hint"}})));
    // One write of its kept samples, all signals at once.
    EXPECT_EQ(written_sets(), (strings{"/Trial/Analogs/A"}));
    EXPECT_EQ(shape_of("Analogs/A"), (std::vector<std::int64_t>{2, 50}));
    const std::vector<float> values = values_of("Analogs/A");
    EXPECT_EQ(values.front(), 0.0f);
    EXPECT_EQ(values[49], 98.0f);
    EXPECT_EQ(values[50], 101.0f);
    EXPECT_EQ(values.back(), 199.0f);
    EXPECT_EQ(attribute_of<float>("Analogs/A", "NumSamples"), 50.0f);
}

// Downsampled under its first name, then looked up again with the extents it no longer had: the
// run failed ("could not be read") with the set already changed.
TEST_F(DownsampleCallable, ASetNamedByTwoPathsIsDownsampledOnce)
{
    make_set("A", {2, 10}, ramp(20), 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    const pembrix::status status = evaluate(request({{"SourceSets", {"A", "/Trial/A"}}, {"HintGroup", "Hint"}}));
    ASSERT_TRUE(status) << status.message("; ");
    EXPECT_EQ(shape_of("A"), (std::vector<std::int64_t>{2, 5}));
    EXPECT_EQ(values_of("A"), (std::vector<float>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
    EXPECT_EQ(attribute_of<float>("A", "SampleRate"), 50.0f);
    EXPECT_EQ(attribute_of<float>("A", "NumSamples"), 5.0f);
}

// A set made with HDF5's default layout (contiguous: fixed extents, as h5py makes a set) cannot
// shrink: the run wrote the downsampled samples into its head, failed, and left it holding
// 0 2 4 6 8 5 6 7 8 9 at its old rate, the sets before it already downsampled.
TEST_F(DownsampleCallable, ASetThatCannotShrinkRefusesTheRunBeforeAnySetChanges)
{
    make_sets_that_may_shrink();
    const auto before = stored_sets();
    expect_refused({{"SourceSets", {"Good", "Capped", "Fixed"}}, {"HintGroup", "Hint"}},
                   "The data set 'Fixed' is stored with fixed extents and cannot be resized: it cannot be downsampled");
    EXPECT_TRUE(stored_sets() == before);

    const pembrix::status status = evaluate(request({{"SourceSets", {"Good", "Capped"}}, {"HintGroup", "Hint"}}));
    ASSERT_TRUE(status) << status.message("; ");
    EXPECT_EQ(typed_values_of<std::int16_t>("Capped"),
              (std::vector<std::int16_t>{1000, 1002, 1004, 1006, 1008, 1010, 1012, 1014, 1016, 1018}));
    EXPECT_EQ(shape_of("Capped"), (std::vector<std::int64_t>{2, 5}));
    EXPECT_EQ(attribute_of<float>("Capped", "SampleRate"), 50.0f);
    EXPECT_EQ(values_of("Good"), (std::vector<float>{0, 2, 4, 6, 8}));
}

// Whether each set could shrink was found by resizing it and back, each resize recorded in the
// history as done: a refused run left six resizes and a write of the samples put back. The engine
// is asked instead: a refused run records nothing, and a run one resize per set downsampled.
TEST_F(DownsampleCallable, TheHistoryHoldsOnlyTheResizesMade)
{
    make_sets_that_may_shrink();
    const auto before = stored_sets();
    ostrana_testing::start_recording();
    expect_refused({{"SourceSets", {"Good", "Capped", "Fixed"}}, {"HintGroup", "Hint"}},
                   "The data set 'Fixed' is stored with fixed extents and cannot be resized: it cannot be downsampled");
    EXPECT_TRUE(recorded_sets("resize_set").empty());
    EXPECT_TRUE(written_sets().empty());
    EXPECT_TRUE(stored_sets() == before);

    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Good", "Capped"}}, {"HintGroup", "Hint"}})));
    EXPECT_EQ(recorded_sets("resize_set"), (strings{"/Trial/Good", "/Trial/Capped"}));
    EXPECT_EQ(shape_of("Capped"), (std::vector<std::int64_t>{2, 5}));
}

// Every set stayed open until the run ended, each holding what the store had cached of its values
// (up to a megabyte a set): a run over many large sets held the cache of every set it changed.
// And every set stayed open from its checks to its turn, at about 26 KiB each (3,000 sets: 76 MiB).
// Each set is let go once checked, taken again at its turn and let go once downsampled: one set is
// open at a time.
TEST_F(DownsampleCallable, EachSetIsClosedOnceDownsampled)
{
    constexpr int count = 5;
    for (int s = 0; s < count; ++s)
        make_set("Analogs/S" + std::to_string(s), {2, 100}, ramp(200), 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    const ssize_t open_before = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_DATASET);
    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::counting_engine, {{"SourceGroup", "Analogs"}, {"HintGroup", "Hint"}}));
    std::vector<ssize_t> opened_by_the_run;
    for (const ssize_t open : signal_testing::calls.open_sets_at_resize)
        opened_by_the_run.push_back(open - open_before);
    EXPECT_THAT(opened_by_the_run, ElementsAre(1, 1, 1, 1, 1));
    for (int s = 0; s < count; ++s)
    {
        const std::string name = "Analogs/S" + std::to_string(s);
        EXPECT_EQ(shape_of(name), (std::vector<std::int64_t>{2, 50})) << name;
        EXPECT_EQ(values_of(name)[50], 100.0f) << name;
        EXPECT_EQ(attribute_of<float>(name, "NumSamples"), 50.0f) << name;
    }
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_DATASET), open_before);
}

// Every set was opened when the sources were gathered and held open through the checks of all of
// them, at about 27 KiB each in HDF5 (3,000 sets: 80 MiB, 10,000: 300 MiB). Each set is let go once
// told apart from the others, taken again for its checks and let go once checked: one set is open
// at a time from the gathering to the end, however many sets the run takes.
TEST_F(DownsampleCallable, OneSetIsOpenAtATimeThroughTheChecks)
{
    constexpr int count = 6;
    for (int s = 0; s < count; ++s)
        make_set("Analogs/S" + std::to_string(s), {1, 3, 100}, ramp(300), 100.0f);
    make_set("Named", {1, 3, 100}, ramp(300), 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    for (auto* engine : {signal_testing::counting_engine, signal_testing::engine_without_storage_layouts})
    {
        const ssize_t open_before = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_DATASET);
        signal_testing::calls = {};
        ASSERT_TRUE(evaluate_through(engine, {{"SourceSets", {"Named", "Analogs/S2"}},
                                              {"SourceGroup", "Analogs"},
                                              {"HintGroup", "Hint"}}));
        ASSERT_FALSE(signal_testing::calls.open_sets_at_shape.empty());
        const ssize_t most_open = *std::max_element(signal_testing::calls.open_sets_at_shape.begin(),
                                                    signal_testing::calls.open_sets_at_shape.end());
        EXPECT_EQ(most_open - open_before, 1);
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_DATASET), open_before);
    }
    // Each set downsampled once by the first run, though named and found through its group; the
    // second found them at the hint's rate already.
    EXPECT_EQ(shape_of("Analogs/S2"), (std::vector<std::int64_t>{1, 3, 50}));
    EXPECT_EQ(shape_of("Named"), (std::vector<std::int64_t>{1, 3, 50}));
    EXPECT_EQ(values_of("Analogs/S2")[1], 2.0f);
}

// Each signal was read and written on its own: a stored chunk holding several signals was read
// once for each of them (three times for the chunks of a marker). Each set is read whole, once
// (the checks read no value of the store's own sets, which pass through no filter), downsampled in
// memory and written back once.
TEST_F(DownsampleCallable, EachSetIsReadWholeOnceAndWrittenBackOnce)
{
    std::vector<float> values(2 * 3 * 40);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 40) + 100.0f * static_cast<float>(i / 40);
    make_set("Analogs/Markers", {2, 3, 40}, values, 100.0f);
    make_set("Analogs/Fast", {1, 1, 41}, ramp(41), 200.0f);
    make_set("Columns/Forces", {40, 3}, ramp(120), 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    const auto transfers = [](const std::string& what) {
        return std::count(signal_testing::calls.transfers.begin(), signal_testing::calls.transfers.end(), what);
    };

    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::counting_engine, {{"SourceGroup", "Analogs"}, {"HintGroup", "Hint"}}));
    for (const char* name : {"/Trial/Analogs/Markers", "/Trial/Analogs/Fast"})
    {
        EXPECT_EQ(transfers(std::string("read ") + name), 1) << name;
        EXPECT_EQ(transfers(std::string("write ") + name), 1) << name;
    }
    std::vector<float> kept;
    for (std::size_t signal = 0; signal < 6; ++signal)
        for (std::size_t i = 0; i < 20; ++i)
            kept.push_back(values[signal * 40 + 2 * i]);
    EXPECT_EQ(values_of("Analogs/Markers"), kept);
    EXPECT_EQ(shape_of("Analogs/Markers"), (std::vector<std::int64_t>{2, 3, 20}));
    EXPECT_EQ(values_of("Analogs/Fast"), (std::vector<float>{0, 4, 8, 12, 16, 20, 24, 28, 32, 36}));

    // Along the first dimension: every other row kept whole.
    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::counting_engine,
                                 {{"SourceGroup", "Columns"}, {"HintGroup", "Hint"}, {"Axis", 0}}));
    EXPECT_EQ(transfers("read /Trial/Columns/Forces"), 1);
    EXPECT_EQ(transfers("write /Trial/Columns/Forces"), 1);
    std::vector<float> rows;
    for (std::size_t row = 0; row < 40; row += 2)
        for (std::size_t column = 0; column < 3; ++column)
            rows.push_back(static_cast<float>(3 * row + column));
    EXPECT_EQ(values_of("Columns/Forces"), rows);
    EXPECT_EQ(shape_of("Columns/Forces"), (std::vector<std::int64_t>{20, 3}));
}

// A read of one value: the check of a set whose values the engine cannot tell are readable
// without reading one (it may be compressed).
bool reads_one_value(const std::vector<std::uint64_t>& region)
{
    return std::all_of(region.begin() + static_cast<std::ptrdiff_t>(region.size() / 2), region.end(),
                       [](std::uint64_t count) { return count == 1; });
}

// The reads and writes of one set after the check that may read its first value, in order:
// whether each is a write, and its region as offsets then counts.
std::vector<std::pair<bool, std::vector<std::uint64_t>>> transfers_of(const std::string& full_path)
{
    std::vector<std::pair<bool, std::vector<std::uint64_t>>> found;
    for (std::size_t i = 0; i < signal_testing::calls.transfers.size(); ++i)
    {
        const std::string& what = signal_testing::calls.transfers[i];
        if (what == "read " + full_path || what == "write " + full_path)
            found.emplace_back(what.starts_with("write"), signal_testing::calls.regions[i]);
    }
    if (!found.empty() && !found.front().first && reads_one_value(found.front().second))
        found.erase(found.begin());
    return found;
}

// A set larger than a slab whose chunks each hold one signal (the store's own, h5py's) is read
// signal by signal, each in slabs of at most 1 MiB along the axis. Any other set of more than 8 MiB
// is read in slabs of every signal over a run of samples along the axis or, where one step of every
// signal alone is more than a slab or the chunks over one chunk's extent along the axis are more
// than the store caches, of runs of rows of the first dimension over the whole axis. Slabs start
// where chunks start, so that no chunk is read in two.
// Each slab's kept samples are written back once it is read, before the place of the next slab, so
// that nothing is written over samples still to be read. In a set stored compressed they are
// gathered until they fill 8 MiB of whole chunks, which are then written at once (a chunk written
// in part is decompressed first). The set keeps what it would keep read whole, and the samples
// after the last whole step are not read. The checks read no value of any of them: the engine
// tells that nothing but the file stands between each and its values.
TEST_F(DownsampleCallable, LargeSetsAreReadInSlabsThatSuitTheirChunks)
{
    constexpr std::size_t length = 6'000'001;
    constexpr auto extent = static_cast<std::int64_t>(length);
    constexpr std::uint64_t slab_bytes = 1024 * 1024;
    constexpr std::uint64_t kept_bytes = 8 * 1024 * 1024;
    const auto pattern = [](std::size_t i) { return static_cast<std::int8_t>(i * 7 % 251); };
    std::vector<std::int8_t> values(3 * length);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = pattern(i);
    // 18,000,003 int8 values: three signals along the last axis at 1000 Hz, kept at every second
    // sample (more than 8 MiB kept), of the store's making (chunks of one signal) or in chunks of 64
    // Ki samples of the three, plain or compressed; the same along the first axis at 2000 Hz, kept
    // at every fourth; or 6,000,001 signals of three samples at 1000 Hz, each keeping its first; or
    // 6,000 signals of 3,000 samples at 1000 Hz in chunks of 100 whole signals.
    make_typed_set("Rows/Set", {3, extent}, values, 1000.0f);
    const auto make_chunked = [&](const char* name, hsize_t rows, hsize_t columns, hsize_t chunk_rows,
                                  hsize_t chunk_columns, bool compressed) {
        make_chunked_int8(
            name, {rows, columns}, {chunk_rows, chunk_columns},
            [&](hid_t creation) {
                if (compressed)
                    H5Pset_deflate(creation, 1);
            },
            values, 1000.0f);
    };
    make_chunked("Plain", 3, length, 3, 65536, false);
    make_chunked("Packed", 3, length, 3, 65536, true);
    make_chunked("Blocks", 6000, 3000, 100, 3000, false);
    make_typed_set("Columns/Set", {extent, 3}, values, 2000.0f);
    make_typed_set("Wide/Set", {extent, 3}, values, 1000.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 500.0f);

    enum class slabs
    {
        each_signal,
        every_signal,
        rows
    };
    struct slabbed
    {
        const char* group;
        std::int64_t axis;
        std::vector<std::int64_t> shape;
        std::uint64_t step;
        slabs by;
        bool gathered;
        std::size_t reads;
        std::size_t writes;
        // The chunks' extent along the slabs: each slab starts at a multiple of it (0: the store's).
        std::uint64_t chunk_extent;
    };
    for (const slabbed& set :
         {slabbed {"Rows", 1, {3, extent}, 2, slabs::each_signal, false, 18, 18, 0},
          slabbed {"Plain", 1, {3, extent}, 2, slabs::every_signal, false, 19, 19, 65536},
          slabbed {"Packed", 1, {3, extent}, 2, slabs::every_signal, true, 19, 2, 65536},
          slabbed {"Blocks", 1, {6000, 3000}, 2, slabs::rows, false, 20, 20, 100},
          slabbed {"Columns", 0, {extent, 3}, 4, slabs::each_signal, false, 18, 18, 0},
          slabbed {"Wide", 1, {extent, 3}, 2, slabs::rows, false, 12, 12, 0}})
    {
        SCOPED_TRACE(set.group);
        signal_testing::calls = {};
        ASSERT_TRUE(evaluate_through(signal_testing::counting_engine,
                                     {{"SourceGroup", set.group}, {"HintGroup", "Hint"}, {"Axis", set.axis}}));
        const std::string full_path = std::string("/Trial/") + set.group + "/Set";
        const auto first = std::find(signal_testing::calls.transfers.begin(), signal_testing::calls.transfers.end(),
                                     "read " + full_path);
        ASSERT_NE(first, signal_testing::calls.transfers.end());
        EXPECT_FALSE(reads_one_value(
            signal_testing::calls.regions[static_cast<std::size_t>(first - signal_testing::calls.transfers.begin())]));
        const auto axis = static_cast<std::size_t>(set.axis);
        const std::uint64_t kept = static_cast<std::uint64_t>(set.shape[axis]) / set.step;
        const bool by_rows = set.by == slabs::rows;
        // Slabs run along the axis, in samples, or along the first dimension, in rows.
        const std::size_t along = by_rows ? 0 : axis;
        const std::size_t other = 1 - along;
        const std::uint64_t units = by_rows ? static_cast<std::uint64_t>(set.shape[0]) : kept * set.step;
        // The bytes read of each sample of the signals a slab holds, or of each row; those kept.
        const std::uint64_t signals =
            set.by == slabs::each_signal ? 1
                                         : static_cast<std::uint64_t>(set.shape[0] * set.shape[1]) /
                                               static_cast<std::uint64_t>(set.shape[axis]);
        const std::uint64_t unit_bytes = by_rows ? kept * set.step : signals;
        const std::uint64_t kept_unit_bytes = by_rows ? kept : signals;
        const std::uint64_t kept_per_read = by_rows ? 1 : set.step;
        // Where each signal's (or all signals') reads and writes have reached.
        std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> reached;
        std::size_t reads = 0;
        std::size_t writes = 0;
        for (const auto& [write, region] : transfers_of(full_path))
        {
            // One signal, or whole across the other dimension: every signal, or the kept samples of
            // each row.
            const std::uint64_t across = set.by == slabs::each_signal ? 1
                                         : !by_rows                   ? static_cast<std::uint64_t>(set.shape[other])
                                         : write                      ? kept
                                                                      : kept * set.step;
            if (set.by != slabs::each_signal)
            {
                EXPECT_EQ(region[other], 0u);
            }
            EXPECT_EQ(region[2 + other], across);
            auto& [read_end, written_end] = reached[region[other]];
            const std::uint64_t count = region[2 + along];
            if (!write)
            {
                ++reads;
                EXPECT_EQ(region[along], read_end);
                if (set.chunk_extent != 0)
                {
                    EXPECT_EQ(region[along] % set.chunk_extent, 0u);
                }
                EXPECT_EQ(count % kept_per_read, 0u);
                EXPECT_TRUE(count * unit_bytes <= slab_bytes || count == kept_per_read);
                read_end += count;
                continue;
            }
            ++writes;
            // Samples kept of the slabs read alone; each slab's as soon as it is read, or, gathered,
            // whole chunks but the last.
            EXPECT_EQ(region[along], written_end);
            if (set.gathered)
            {
                EXPECT_LE((region[along] + count) * kept_per_read, read_end);
                EXPECT_EQ(region[along] % set.chunk_extent, 0u);
            }
            else
            {
                EXPECT_EQ((region[along] + count) * kept_per_read, read_end);
            }
            EXPECT_TRUE(count * kept_unit_bytes <= (set.gathered ? kept_bytes : slab_bytes) || count == 1);
            written_end += count;
        }
        EXPECT_EQ(reads, set.reads);
        EXPECT_EQ(writes, set.writes);
        EXPECT_EQ(reached.size(), set.by == slabs::each_signal ? 3u : 1u);
        for (const auto& [signal, ends] : reached)
            EXPECT_EQ(ends, std::make_pair(units, units / kept_per_read)) << signal;
    }

    std::vector<std::int8_t> rows;
    for (std::size_t j = 0; j < 3 * (length / 2); ++j)
        rows.push_back(pattern(j / (length / 2) * length + 2 * (j % (length / 2))));
    for (const char* name : {"Rows/Set", "Plain/Set", "Packed/Set"})
    {
        EXPECT_EQ(shape_of(name), (std::vector<std::int64_t>{3, extent / 2})) << name;
        EXPECT_TRUE(typed_values_of<std::int8_t>(name) == rows) << name;
    }
    std::vector<std::int8_t> columns;
    for (std::size_t j = 0; j < 3 * (length / 4); ++j)
        columns.push_back(pattern(j / 3 * 12 + j % 3));
    EXPECT_EQ(shape_of("Columns/Set"), (std::vector<std::int64_t>{extent / 4, 3}));
    EXPECT_TRUE(typed_values_of<std::int8_t>("Columns/Set") == columns);
    std::vector<std::int8_t> firsts;
    for (std::size_t j = 0; j < length; ++j)
        firsts.push_back(pattern(3 * j));
    EXPECT_EQ(shape_of("Wide/Set"), (std::vector<std::int64_t>{extent, 1}));
    EXPECT_TRUE(typed_values_of<std::int8_t>("Wide/Set") == firsts);
    std::vector<std::int8_t> blocks;
    for (std::size_t j = 0; j < 6000 * 1500; ++j)
        blocks.push_back(pattern(j / 1500 * 3000 + 2 * (j % 1500)));
    EXPECT_EQ(shape_of("Blocks/Set"), (std::vector<std::int64_t>{6000, 1500}));
    EXPECT_TRUE(typed_values_of<std::int8_t>("Blocks/Set") == blocks);
}

// A set in one filtered chunk larger than the store caches (a megabyte) was read once, then read
// whole again, its filters undone, to write its kept samples into part of the chunk, and again to
// shrink (HDF5 fills the part of the chunk left beyond the new extents): three times, each time in
// a buffer of its own, and a third slower than read in parts. Such a set is taken at its turn with
// a cache that holds its chunk: read once, written once. Where the host cannot, as before.
TEST_F(DownsampleCallable, AFilteredChunkLargerThanTheCacheIsUndoneOnce)
{
    std::vector<std::int8_t> values(3 * 1'000'000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int8_t>(i * 7 % 251);
    for (const char* group : {"Cached", "Uncached"})
        make_chunked_int8(group, {1, 3, 1'000'000}, {1, 3, 1'000'000}, ostrana_testing::through_counting_filter,
                          values, 1000.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 500.0f);
    const auto engine_without_caching_sets = [](ostrana::engine_api_id id) -> void* {
        return id == ostrana::engine_api_id::data_set_v7 ? nullptr : signal_testing::counting_engine(id);
    };
    const struct
    {
        const char* group;
        ostrana_engine_call_function engine;
        int undone;
    } cases[] = {
        {"Cached", signal_testing::counting_engine, 1},
        {"Uncached", engine_without_caching_sets, 3},
    };
    std::vector<std::int8_t> kept;
    for (std::size_t j = 0; j < 3 * 500'000; ++j)
        kept.push_back(values[j / 500'000 * 1'000'000 + 2 * (j % 500'000)]);
    for (const auto& c : cases)
    {
        ostrana_testing::counted_undoings = 0;
        ASSERT_TRUE(evaluate_through(c.engine, {{"SourceGroup", c.group}, {"HintGroup", "Hint"}})) << c.group;
        EXPECT_EQ(ostrana_testing::counted_undoings, c.undone) << c.group;
        const std::string name = std::string(c.group) + "/Set";
        EXPECT_EQ(shape_of(name), (std::vector<std::int64_t>{1, 3, 500'000})) << c.group;
        EXPECT_TRUE(typed_values_of<std::int8_t>(name) == kept) << c.group;
    }
}

// The store caches no chunk larger than a megabyte, and decompresses such a chunk whole at each
// read of any part of it: slabs of 1 MiB read a 12 MB compressed chunk twelve times. Each slab of a
// set in compressed chunks holds at least one run of chunks, however large, so that each chunk is
// read in one read: a set in one chunk is read whole, in one read, its kept samples written at
// once; a set in chunks of about 9 MB at every third sample is read a chunk at a time, each slab
// from the first whole step in its chunk to the chunk's end, its kept samples gathered to fill a
// chunk, written at once, and the rest; rows of a set of many short signals in one chunk are read
// in one slab.
TEST_F(DownsampleCallable, CompressedChunksAreReadOnceHoweverLarge)
{
    const auto pattern = [](std::size_t i) { return static_cast<std::int8_t>(i * 7 % 251); };
    const auto make_int8 = [&](const char* name, std::vector<hsize_t> extents, std::vector<hsize_t> chunk,
                               bool checksummed, float rate) {
        std::size_t count = 1;
        for (const hsize_t extent : extents)
            count *= extent;
        std::vector<std::int8_t> values(count);
        for (std::size_t i = 0; i < count; ++i)
            values[i] = pattern(i);
        make_chunked_int8(
            name, extents, chunk,
            [&](hid_t creation) {
                if (checksummed)
                    H5Pset_fletcher32(creation);
                else
                    H5Pset_deflate(creation, 1);
            },
            values, rate);
    };
    make_int8("Whole", {1, 3, 4'000'000}, {1, 3, 4'000'000}, true, 1000.0f);
    make_int8("Runs", {1, 3, 9'000'000}, {1, 3, 2'999'999}, false, 1500.0f);
    make_int8("Rows", {3'000'000, 4}, {3'000'000, 4}, false, 1000.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 500.0f);

    const struct
    {
        const char* group;
        std::vector<std::int64_t> shape;
        std::uint64_t step;
        // Each read's offsets and counts, then each write's, in order.
        std::vector<std::vector<std::uint64_t>> reads;
        std::vector<std::vector<std::uint64_t>> writes;
    } cases[] = {
        {"Whole", {1, 3, 4'000'000}, 2, {{0, 0, 0, 1, 3, 4'000'000}}, {{0, 0, 0, 1, 3, 2'000'000}}},
        {"Runs",
         {1, 3, 9'000'000},
         3,
         {{0, 0, 0, 1, 3, 2'999'999},
          {0, 0, 3'000'000, 1, 3, 2'999'998},
          {0, 0, 6'000'000, 1, 3, 2'999'997},
          {0, 0, 8'999'997, 1, 3, 3}},
         {{0, 0, 0, 1, 3, 2'999'999}, {0, 0, 2'999'999, 1, 3, 1}}},
        {"Rows", {3'000'000, 4}, 2, {{0, 0, 3'000'000, 4}}, {{0, 0, 3'000'000, 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.group);
        signal_testing::calls = {};
        ASSERT_TRUE(evaluate_through(signal_testing::counting_engine, {{"SourceGroup", c.group}, {"HintGroup", "Hint"}}));
        std::vector<std::vector<std::uint64_t>> reads;
        std::vector<std::vector<std::uint64_t>> writes;
        for (const auto& [write, region] : transfers_of(std::string("/Trial/") + c.group + "/Set"))
            (write ? writes : reads).push_back(region);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(writes, c.writes);
    }

    std::vector<std::int8_t> whole;
    for (std::size_t j = 0; j < 3 * 2'000'000; ++j)
        whole.push_back(pattern(j / 2'000'000 * 4'000'000 + 2 * (j % 2'000'000)));
    EXPECT_EQ(shape_of("Whole/Set"), (std::vector<std::int64_t>{1, 3, 2'000'000}));
    EXPECT_TRUE(typed_values_of<std::int8_t>("Whole/Set") == whole);
    std::vector<std::int8_t> runs;
    for (std::size_t j = 0; j < 3 * 3'000'000; ++j)
        runs.push_back(pattern(j / 3'000'000 * 9'000'000 + 3 * (j % 3'000'000)));
    EXPECT_EQ(shape_of("Runs/Set"), (std::vector<std::int64_t>{1, 3, 3'000'000}));
    EXPECT_TRUE(typed_values_of<std::int8_t>("Runs/Set") == runs);
    std::vector<std::int8_t> rows;
    for (std::size_t j = 0; j < 3'000'000 * 2; ++j)
        rows.push_back(pattern(j / 2 * 4 + 2 * (j % 2)));
    EXPECT_EQ(shape_of("Rows/Set"), (std::vector<std::int64_t>{3'000'000, 2}));
    EXPECT_TRUE(typed_values_of<std::int8_t>("Rows/Set") == rows);
}

// Without the engine telling how a set is stored, a set of many short signals along its last axis
// (rows of a matrix) is read in runs of whole rows: slabs of every signal along the axis would hold
// a few samples of each and read the chunks of every signal at each slab.
TEST_F(DownsampleCallable, UntoldManyShortSignalsAreReadInRows)
{
    constexpr std::size_t rows = 100'000;
    constexpr std::size_t columns = 100;
    std::vector<std::int8_t> values(rows * columns);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int8_t>(i * 7 % 251);
    make_typed_set("Matrix/Set", {rows, columns}, values, 1000.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 500.0f);

    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::engine_without_storage_layouts,
                                 {{"SourceGroup", "Matrix"}, {"HintGroup", "Hint"}, {"Axis", 1}}));
    std::uint64_t read_rows = 0;
    std::size_t reads = 0;
    for (const auto& [write, region] : transfers_of("/Trial/Matrix/Set"))
    {
        EXPECT_EQ(region[1], 0u);
        EXPECT_EQ(region[3], write ? columns / 2 : columns);
        if (!write)
        {
            EXPECT_EQ(region[0], read_rows);
            read_rows += region[2];
            ++reads;
        }
    }
    EXPECT_EQ(read_rows, rows);
    EXPECT_LE(reads, 20u);
    std::vector<std::int8_t> kept;
    for (std::size_t j = 0; j < rows * columns / 2; ++j)
        kept.push_back(values[j / 50 * columns + 2 * (j % 50)]);
    EXPECT_EQ(shape_of("Matrix/Set"), (std::vector<std::int64_t>{rows, columns / 2}));
    EXPECT_TRUE(typed_values_of<std::int8_t>("Matrix/Set") == kept);
}

// Sets [1, 3, 20000] or [1, 3, 5000] (60 KB) chunked (1, 3, 65536), as other programs write them:
// each chunk (768 KiB) outgrows its set. The checks before the run read the first value of every
// set, and the store kept the chunk that read of each set cached until the set's turn: the heap
// held a chunk for every set still to come (sets under 64 KiB were not taken again; 3,000 of them
// made 2.4 GB). And the read decompressed the first chunk of a compressed set, which was let go
// and decompressed again at its turn. Where the engine tells that nothing but the file stands
// between a set and its values, plain or through filters that can be undone here, the checks read
// no value; otherwise each set is read and taken again once checked, whatever its size. Either way
// the run holds what the store caches of one set at a time.
TEST_F(DownsampleCallable, TheChecksLeaveNoChunkCachedUntilEachSetsTurn)
{
    constexpr int count = 12;
    constexpr std::size_t chunk_bytes = 3 * 65536 * sizeof(float);
    const ostrana_testing::temp_dir folder;
    ostrana::data_store store((folder / "trial.h5").string(), ostrana::data_store::openmode::create);
    const struct
    {
        const char* name;
        ostrana_engine_call_function engine;
        hsize_t length;
        bool compressed;
        // Reads of each set: with the check's read of its first value, or without.
        int reads;
    } cases[] = {
        {"Told", signal_testing::counting_engine, 20000, false, 1},
        {"Short", signal_testing::counting_engine, 5000, false, 1},
        {"Compressed", signal_testing::counting_engine, 20000, true, 1},
        {"ShortCompressed", signal_testing::counting_engine, 5000, true, 1},
        {"Untold", signal_testing::engine_without_storage_layouts, 20000, false, 2},
        {"ShortUntold", signal_testing::engine_without_storage_layouts, 5000, false, 2},
        {"FiltersUntold", signal_testing::engine_without_storage_filters, 20000, true, 2},
        {"ShortFiltersUntold", signal_testing::engine_without_storage_filters, 5000, true, 2},
        {"PlainFiltersUntold", signal_testing::engine_without_storage_filters, 5000, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> values(3 * c.length);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(i % 1000);
        ostrana::data_group group = store.root().create_group(c.name);
        make_marker_sets(group, count, c.length, c.compressed, values);

        signal_testing::calls = {};
        const std::size_t heap_before = signal_testing::live_heap_bytes();
        ASSERT_TRUE(evaluate_through(c.engine, {{"SourceGroup", "Analogs"}, {"HintGroup", "Hint"}}, group));
        ASSERT_EQ(signal_testing::calls.heap_at_resize.size(), std::size_t{count});
        for (std::size_t s = 0; s < count; ++s)
        {
            const std::size_t heap = signal_testing::calls.heap_at_resize[s];
            EXPECT_LT(heap > heap_before ? heap - heap_before : 0, 3 * chunk_bytes) << "at the resize of set " << s;
        }
        for (int s = 0; s < count; ++s)
        {
            const std::string path = "/" + std::string(c.name) + "/Analogs/S" + std::to_string(s);
            EXPECT_EQ(std::count(signal_testing::calls.transfers.begin(), signal_testing::calls.transfers.end(),
                                 "read " + path),
                      c.reads)
                << path;
        }
        std::vector<float> kept;
        ASSERT_TRUE(group.retrieve_set("Analogs/S" + std::to_string(count - 1)).read_values(kept));
        ASSERT_EQ(kept.size(), values.size() / 2);
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], values[2 * i]) << i;
    }
}

// Identifiers HDF5 leaves for testing: filters registered by another part of the process.
constexpr H5Z_filter_t kept_filter = 310;
constexpr H5Z_filter_t gone_filter = 311;

// A filter that leaves the bytes as they are.
std::size_t unchanged_bytes(unsigned, std::size_t, const unsigned[], std::size_t bytes, std::size_t*, void**)
{
    return bytes;
}

// A filter that writes the bytes as they are and fails to read them back, as a damaged chunk does.
constexpr H5Z_filter_t unreadable_filter = 312;

std::size_t unreadable_bytes(unsigned flags, std::size_t, const unsigned[], std::size_t bytes, std::size_t*, void**)
{
    return (flags & H5Z_FLAG_REVERSE) != 0 ? 0 : bytes;
}

// A set stored through a filter that cannot be undone (its plug-in missing, as LZF written by h5py
// is to a program without h5py) refuses the run before any set changes, the message naming the set
// and the filter. Through one that can be undone, it is downsampled as any other, its first value
// unread by the checks.
TEST_F(DownsampleCallable, ASetStoredThroughAFilterThatCannotBeUndoneRefusesTheRun)
{
    const H5Z_class2_t filters[] = {
        {H5Z_CLASS_T_VERS, kept_filter, 1, 1, "kept", nullptr, nullptr, unchanged_bytes},
        {H5Z_CLASS_T_VERS, gone_filter, 1, 1, "gone", nullptr, nullptr, unchanged_bytes},
    };
    for (const H5Z_class2_t& filter : filters)
        ASSERT_GE(H5Zregister(&filter), 0);
    make_set("First", {3, 100}, ramp(300), 100.0f);
    make_filtered("Kept", kept_filter);
    make_filtered("Gone", gone_filter);
    // HDF5 lets a filter go only while no open set uses it.
    ASSERT_GE(H5Zunregister(gone_filter), 0);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);

    const pembrix::status refused = evaluate_through(
        signal_testing::counting_engine, {{"SourceSets", {"First", "Kept", "Gone"}}, {"HintGroup", "Hint"}});
    EXPECT_FALSE(refused);
    EXPECT_THAT(refused.contextual_messages(),
                ElementsAre("The values of the data set 'Gone' are stored through the HDF5 filter 311, which cannot "
                            "be undone here to read them (its plug-in is missing), so it cannot be downsampled"));
    // Nothing changed: the values of the sets that can be read, and every set's extents.
    EXPECT_EQ(values_of("First"), ramp(300));
    EXPECT_EQ(values_of("Kept"), ramp(300));
    for (const char* name : {"First", "Kept", "Gone"})
        EXPECT_EQ(shape_of(name), (std::vector<std::int64_t>{3, 100})) << name;

    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::counting_engine,
                                 {{"SourceSets", {"First", "Kept"}}, {"HintGroup", "Hint"}}));
    EXPECT_EQ(std::count(signal_testing::calls.transfers.begin(), signal_testing::calls.transfers.end(),
                         "read /Trial/Kept"),
              1);
    std::vector<float> kept;
    for (std::size_t i = 0; i < 150; ++i)
        kept.push_back(static_cast<float>(i / 50 * 100 + 2 * (i % 50)));
    EXPECT_EQ(values_of("Kept"), kept);
    EXPECT_EQ(values_of("First"), kept);
    H5Zunregister(kept_filter);
}

// The checks read no value of a set the engine tells readable: a set whose chunks fail to be read
// (damaged in the file) is found at its turn, after the sets before it were downsampled. The
// message says so, and the sets after it are left as they were.
TEST_F(DownsampleCallable, ASetFoundUnreadableAtItsTurnIsReportedWithTheSetsDoneBeforeIt)
{
    const H5Z_class2_t filter{H5Z_CLASS_T_VERS, unreadable_filter, 1, 1, "unreadable", nullptr, nullptr,
                              unreadable_bytes};
    ASSERT_GE(H5Zregister(&filter), 0);
    make_set("First", {3, 100}, ramp(300), 100.0f);
    make_filtered("Damaged", unreadable_filter);
    make_set("Last", {3, 100}, ramp(300), 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);

    const pembrix::status failed = evaluate_through(
        signal_testing::counting_engine, {{"SourceSets", {"First", "Damaged", "Last"}}, {"HintGroup", "Hint"}});
    EXPECT_FALSE(failed);
    EXPECT_THAT(failed.contextual_messages(),
                ElementsAre("The values of the data set 'Damaged' could not be read",
                            "The 1 data set(s) before 'Damaged' were downsampled; the sets after it were left as "
                            "they were"));
    EXPECT_EQ(shape_of("First"), (std::vector<std::int64_t>{3, 50}));
    EXPECT_EQ(shape_of("Damaged"), (std::vector<std::int64_t>{3, 100}));
    EXPECT_EQ(shape_of("Last"), (std::vector<std::int64_t>{3, 100}));
    EXPECT_EQ(values_of("Last"), ramp(300));
    H5Zunregister(unreadable_filter);
}

// Sets taken again once checked are found by the paths that reached them, whatever they hold: a
// newline, bytes that are not UTF-8, an absolute path, a path through a soft link.
TEST_F(DownsampleCallable, SetsTakenAgainByOddPathsAreTheSetsChecked)
{
    const std::vector<std::string> names{"Analogs/Line\nBreak", "Analogs/\xff\xfe", "Analogs/Plain"};
    for (const std::string& name : names)
        make_set(name, {3, 8000}, ramp(24000), 100.0f);
    ASSERT_GE(H5Lcreate_soft("/Trial/Analogs/Plain", trial.id(), "Linked", H5P_DEFAULT, H5P_DEFAULT), 0);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    // Without the answer that the store's chunks pass through no filter, each set is taken again.
    const pembrix::status status = evaluate_through(
        signal_testing::engine_without_storage_layouts,
        {{"SourceSets", {"/Trial/Analogs/Line\nBreak", "Analogs//\xff\xfe", "Linked"}}, {"HintGroup", "Hint"}});
    ASSERT_TRUE(status) << status.message("; ");
    for (const std::string& name : names)
    {
        EXPECT_EQ(shape_of(name), (std::vector<std::int64_t>{3, 4000})) << name;
        EXPECT_EQ(values_of(name)[4000], 8000.0f) << name;
        EXPECT_EQ(attribute_of<float>(name, "SampleRate"), 50.0f) << name;
    }
}

// A host that cannot let handles go early keeps every set open until the run ends, the sets
// downsampled all the same.
TEST_F(DownsampleCallable, WithoutEarlyReleasesEverySetStaysOpenUntilTheRunEnds)
{
    for (int s = 0; s < 3; ++s)
        make_set("Analogs/S" + std::to_string(s), {3, 10000}, ramp(30000), 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    const ssize_t open_before = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_DATASET);
    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::engine_without_early_releases,
                                 {{"SourceGroup", "Analogs"}, {"HintGroup", "Hint"}}));
    std::vector<ssize_t> opened_by_the_run;
    for (const ssize_t open : signal_testing::calls.open_sets_at_resize)
        opened_by_the_run.push_back(open - open_before);
    EXPECT_THAT(opened_by_the_run, ElementsAre(3, 3, 3));
    for (int s = 0; s < 3; ++s)
    {
        const std::string name = "Analogs/S" + std::to_string(s);
        EXPECT_EQ(shape_of(name), (std::vector<std::int64_t>{3, 5000})) << name;
        EXPECT_EQ(values_of(name)[5000], 10000.0f) << name;
    }
}

// A host whose set table cannot be asked has each set tried, resized and brought back, before
// any changes.
TEST_F(DownsampleCallable, WithAnEarlierHostSetsAreTriedBeforeAnyChanges)
{
    make_sets_that_may_shrink();
    const auto before = stored_sets();
    const pembrix::status refused = evaluate_through(
        signal_testing::earlier_host_engine, {{"SourceSets", {"Good", "Capped", "Fixed"}}, {"HintGroup", "Hint"}});
    EXPECT_FALSE(refused);
    EXPECT_THAT(refused.contextual_messages(),
                ElementsAre("The data set 'Fixed' is stored with fixed extents and cannot be resized: it cannot be "
                            "downsampled"));
    EXPECT_TRUE(stored_sets() == before);
    ASSERT_TRUE(evaluate_through(signal_testing::earlier_host_engine,
                                 {{"SourceSets", {"Good", "Capped"}}, {"HintGroup", "Hint"}}));
    EXPECT_EQ(values_of("Good"), (std::vector<float>{0, 2, 4, 6, 8}));
    EXPECT_EQ(shape_of("Capped"), (std::vector<std::int64_t>{2, 5}));
}

// A store opened read-only takes no change: its sets were refused as "stored with fixed extents",
// which they are not (the store makes every set chunked, without a maximum).
TEST_F(DownsampleCallable, ASetOfAStoreOpenedReadOnlyIsRefusedForThatReason)
{
    const ostrana_testing::temp_dir folder;
    const std::string path = (folder / "trial.h5").string();
    {
        ostrana::data_store writable(path, ostrana::data_store::openmode::create);
        ostrana::data_group group = writable.root().create_group("Trial");
        make_set_in(group, "Chunked", {1, 10}, ramp(10), 100.0f);
        make_set_in(group, "Slow", {1, 10}, ramp(10), 50.0f);
        set_float_attribute(group.create_group("Hint"), "SampleRate", 50.0f);
    }
    ostrana::data_store reader(path, ostrana::data_store::openmode::read_only);
    ostrana::data_group group = reader.root().retrieve_group("Trial");
    const pembrix::status status = ostrana::callable_builder().evaluate(
        group, request({{"SourceSets", {"Slow", "Chunked"}}, {"HintGroup", "Hint"}}));
    EXPECT_EQ(status.value(), 32);
    EXPECT_THAT(run_messages(status), ElementsAre("The data set 'Chunked' cannot be changed: its store was opened "
                                                  "read-only; it cannot be downsampled"));
    std::vector<float> values;
    ASSERT_TRUE(group.retrieve_set("Chunked").read_values(values));
    EXPECT_EQ(values, ramp(10));
    // A set at the hint's rate is not changed, so it is not refused.
    ASSERT_TRUE(ostrana::callable_builder().evaluate(group, request({{"SourceSets", {"Slow"}}, {"HintGroup", "Hint"}})));
}

TEST_F(DownsampleCallable, EmptySetsKeepNothingAndAreLabelled)
{
    make_set("NoSamples", {3, 0}, {}, 100.0f);
    make_set("NoSignals", {0, 9}, {}, 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 30.0f);
    ostrana_testing::start_recording();
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"NoSamples", "NoSignals"}}, {"HintGroup", "Hint"}})));
    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(shape_of("NoSamples"), (std::vector<std::int64_t>{3, 0}));
    EXPECT_EQ(shape_of("NoSignals"), (std::vector<std::int64_t>{0, 3}));
    EXPECT_EQ(attribute_of<float>("NoSignals", "NumSamples"), 3.0f);
}

TEST_F(DownsampleCallable, RefusalsLeaveEverySetUnchanged)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::string axis_message = "At least one set cannot be processed because the axis to use is out of range "
                                     "(i.e the number dimensions of the set is lower than the axis required)";
    const std::string rate_message =
        "At least one data set has no 'SampleRate' attribute or its value is less than or equal to 0";
    make_set("Good", {3, 20}, ramp(60), 100.0f);
    make_set("Flat", {20}, ramp(20), 100.0f);
    make_set("NoRate", {20}, ramp(20), std::nullopt);
    make_set("ZeroRate", {20}, ramp(20), 0.0f);
    make_set("NaNRate", {20}, ramp(20), nan);
    make_set("InfiniteRate", {20}, ramp(20), infinity);
    const std::pair<const char*, float> hints[] = {{"Hint", 25.0f},        {"HintNaN", nan},     {"HintZero", 0.0f},
                                                    {"HintNegative", -25.0f}, {"HintInfinite", infinity}};
    for (const auto& [path, rate] : hints)
        set_float_attribute(trial.create_group(path), "SampleRate", rate);
    trial.create_group("HintMissing");
    make_set("HintSetNaN", {1}, {0.0f}, nan);

    const json good = {"Good"};
    const std::pair<json, std::string> cases[] = {
        {{{"SourceSets", good}}, "No hint found to compute the downsample factor"},
        {{{"SourceSets", good}, {"HintGroup", "Nowhere"}, {"HintSet", "HintSetNaN"}},
         "Invalid hint group to compute the downsample factor"},
        {{{"SourceSets", good}, {"HintSet", "Nowhere"}}, "Invalid hint set to compute the downsample factor"},
        {{{"SourceSets", good}, {"HintGroup", "HintNaN"}}, "At least one denominator is NaN or 0"},
        {{{"SourceSets", good}, {"HintGroup", "HintZero"}}, "At least one denominator is NaN or 0"},
        {{{"SourceSets", good}, {"HintGroup", "HintMissing"}}, "At least one denominator is NaN or 0"},
        {{{"SourceSets", good}, {"HintSet", "HintSetNaN"}}, "At least one denominator is NaN or 0"},
        {{{"SourceSets", good}, {"HintGroup", "HintNegative"}},
         "The hint 'SampleRate' of -25 is not a finite number above 0"},
        {{{"SourceSets", good}, {"HintGroup", "HintInfinite"}},
         "The hint 'SampleRate' of inf is not a finite number above 0"},
        {{{"SourceSets", {"Good", "NoRate"}}, {"HintGroup", "Hint"}}, rate_message},
        {{{"SourceSets", {"Good", "ZeroRate"}}, {"HintGroup", "Hint"}}, rate_message},
        {{{"SourceSets", {"Good", "NaNRate"}}, {"HintGroup", "Hint"}},
         "The data set 'NaNRate' has a 'SampleRate' that is not a finite number"},
        {{{"SourceSets", {"Good", "InfiniteRate"}}, {"HintGroup", "Hint"}},
         "The data set 'InfiniteRate' has a 'SampleRate' that is not a finite number"},
        {{{"SourceSets", {"Good", "Flat"}}, {"HintGroup", "Hint"}, {"Axis", 1}}, axis_message},
        {{{"SourceSets", good}, {"HintGroup", "Hint"}, {"Axis", 2}}, axis_message},
    };
    ostrana_testing::start_recording();
    for (const auto& [configuration, message] : cases)
        expect_refused(configuration, message);
    EXPECT_TRUE(written_sets().empty());
    EXPECT_TRUE(recorded_sets("resize_set").empty());
    EXPECT_EQ(shape_of("Good"), (std::vector<std::int64_t>{3, 20}));
    EXPECT_EQ(attribute_of<float>("Good", "SampleRate"), 100.0f);
}

// A set of references into Points (as slice-set makes them) cannot shrink: downsampling it wrote
// every second sample over the first half of Points' own samples and labelled the slice 50 Hz.
// A text set cannot be read as numbers. Both refuse the run before anything changes.
TEST_F(DownsampleCallable, SetsThatReferToAnotherOrHoldTextsAreRefusedUnchanged)
{
    const std::vector<float> points = ramp(3 * 2 * 60);
    make_set("Points", {3, 2, 60}, points, 100.0f);
    make_slice("Markers/LASI", "Points", {0, 0, 0, 3, 1, 60});
    make_slice("Markers/RASI", "Points", {0, 1, 0, 3, 1, 60});
    make_set("Analogs/Good", {1, 1, 60}, ramp(60), 100.0f);
    const std::vector<std::string> letters{"a", "b", "c", "d", "e", "f"};
    make_typed_set<std::string>("Labels", {6}, letters, 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    ostrana_testing::start_recording();
    expect_refused({{"SourceSets", {"Analogs/Good", "Markers/LASI"}}, {"HintGroup", "Hint"}},
                   "The data set 'Markers/LASI' refers to the values of another set and cannot be resized: it cannot "
                   "be downsampled");
    expect_refused({{"SourceGroup", "Markers"}, {"HintGroup", "Hint"}},
                   "The data set 'Markers/LASI' refers to the values of another set and cannot be resized: it cannot "
                   "be downsampled");
    expect_refused({{"SourceSets", {"Analogs/Good", "Labels"}}, {"HintGroup", "Hint"}},
                   "The data set 'Labels' holds texts and cannot be downsampled");
    EXPECT_TRUE(written_sets().empty());
    EXPECT_TRUE(recorded_sets("resize_set").empty());
    EXPECT_EQ(values_of("Points"), points);
    EXPECT_EQ(trial.retrieve_set("Markers/LASI").shape(true).dimensions(), (std::vector<std::int64_t>{3, 1, 60}));
    EXPECT_FALSE(trial.retrieve_set("Markers/LASI").exists_attribute("NumSamples"));
    EXPECT_EQ(attribute_of<float>("Markers/LASI", "SampleRate"), 100.0f);
    EXPECT_EQ(values_of("Analogs/Good"), ramp(60));
    EXPECT_EQ(typed_values_of<std::string>("Labels"), letters);
    EXPECT_EQ(attribute_of<float>("Labels", "SampleRate"), 100.0f);
}

// A set of references that keeps its rate is not changed, so it is not refused.
TEST_F(DownsampleCallable, ASetOfReferencesAtTheHintRateIsLeftAlone)
{
    make_set("Points", {3, 2, 60}, ramp(3 * 2 * 60), 50.0f);
    make_slice("Markers/LASI", "Points", {0, 0, 0, 3, 1, 60}, 50.0f);
    make_set("Analogs/Good", {1, 1, 60}, ramp(60), 100.0f);
    set_float_attribute(trial.create_group("Hint"), "SampleRate", 50.0f);
    ASSERT_TRUE(evaluate(request({{"SourceSets", {"Markers/LASI", "Analogs/Good"}}, {"HintGroup", "Hint"}})));
    EXPECT_EQ(trial.retrieve_set("Markers/LASI").shape(true).dimensions(), (std::vector<std::int64_t>{3, 1, 60}));
    EXPECT_EQ(shape_of("Analogs/Good"), (std::vector<std::int64_t>{1, 1, 30}));
}

TEST(DownsampleSteps, WholePartOfTheRatioInFloat32)
{
    using namespace ostrana::signal;
    EXPECT_EQ(downsample_step(100.0f, 30.0f), 3u);
    EXPECT_EQ(downsample_step(100.0f, 80.0f), 1u);
    EXPECT_EQ(downsample_step(100.0f, 200.0f), 1u);
    // 0.3f / 0.1f is 3 in float32 (2.99999991 exactly).
    EXPECT_EQ(downsample_step(0.3f, 0.1f), 3u);
    EXPECT_EQ(downsample_step(3.0e38f, 1.0e-30f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(downsampled_length(101, 2), 50u);
    EXPECT_EQ(downsampled_length(5, std::numeric_limits<std::uint64_t>::max()), 0u);
    EXPECT_EQ(downsampled_rate(100.0f, 3), 33.333332f);
}

// A block [outer, length, inner] downsampled in place along its middle dimension keeps, for each
// signal, the samples the signal alone keeps: those of whole steps, or, a slab that ends where a
// chunk ends rather than at a whole step, every sample at a whole step within it, the first of a
// last partial step too.
TEST(DownsampleSteps, ABlockKeepsWhatEachOfItsSignalsKeeps)
{
    using namespace ostrana::signal;
    EXPECT_EQ(samples_at_steps(10, 3), 4u);
    EXPECT_EQ(samples_at_steps(9, 3), 3u);
    EXPECT_EQ(samples_at_steps(0, 3), 0u);
    EXPECT_EQ(samples_at_steps(5, std::numeric_limits<std::uint64_t>::max()), 1u);
    const struct
    {
        std::uint64_t outer, length, inner, step;
    } cases[] = {{1, 10, 1, 2}, {2, 7, 3, 3}, {3, 5, 2, 1}, {2, 4, 1, 5}, {1, 9, 4, 4}, {2, 9, 1, 3}, {1, 3, 2, 7},
                 {1, 10, 1, 3}, {2, 8, 1, 3}};
    for (const auto& c : cases)
        for (const bool partial_step : {false, true})
        {
            std::vector<int> values(c.outer * c.length * c.inner);
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = static_cast<int>(i);
            // The samples at whole steps, of whole steps only unless partial_step.
            const std::uint64_t end = partial_step ? c.length : c.length / c.step * c.step;
            std::vector<int> expected;
            for (std::uint64_t o = 0; o < c.outer; ++o)
                for (std::uint64_t i = 0; i < end; i += c.step)
                    for (std::uint64_t n = 0; n < c.inner; ++n)
                        expected.push_back(values[(o * c.length + i) * c.inner + n]);
            if (partial_step)
                keep_samples_at_steps_in_block(values.data(), c.outer, c.length, c.inner, c.step);
            else
                keep_every_step_in_block(values.data(), c.outer, c.length, c.inner, c.step);
            values.resize(expected.size());
            EXPECT_EQ(values, expected) << c.outer << " " << c.length << " " << c.inner << " " << c.step << " "
                                        << partial_step;
        }
}

} // namespace
