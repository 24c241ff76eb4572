// Choosing the sets of an in-place callable by name, by group and recursively, seen through the
// Butterworth callable: which sets are written, in which order, and how often.
#include "counting_engine.h"
#include "signal_plugin_fixture.h"

#include <ostrana_testing/h5py_reader.h>
#include <ostrana_testing/links_leading_nowhere.h>
#include <ostrana_testing/temp_dir.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using nlohmann::json;
using strings = std::vector<std::string>;
using testing::ElementsAre;

class SourceSelection : public signal_testing::SignalPlugin
{
protected:
    void SetUp() override
    {
        SignalPlugin::SetUp();
        for (int i = 0; i < 40; ++i)
            signal.push_back(static_cast<float>(std::sin(0.4 * i) + 0.1 * (i % 3)));
        for (const char* path : {"Markers/LASI", "Markers/RASI", "Markers/Left/LKNE", "Markers/Left/Foot/LTOE",
                                 "Markers/Right/RKNE", "Reference/LASI"})
            make_set(path, {1, 40}, signal);
    }

    pembrix::status filter(json selection)
    {
        selection["callable_unit"] = "zandok.signal.apply-set-butterworth";
        selection["CutoffFrequency"] = 6.0;
        selection["Order"] = 4;
        return evaluate(selection);
    }

    std::vector<float> signal;
};

TEST_F(SourceSelection, NamedSetsThenTheGroupsOwnSets)
{
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceSets", {"Markers/Left/LKNE"}}, {"SourceGroup", "Markers"}}));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/Left/LKNE", "/Trial/Markers/LASI", "/Trial/Markers/RASI"}));
}

TEST_F(SourceSelection, RecursiveScanVisitsEachGroupBeforeItsChildren)
{
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceGroup", "Markers"}, {"ScanRecursive", true}}));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/LASI", "/Trial/Markers/RASI", "/Trial/Markers/Left/LKNE",
                                       "/Trial/Markers/Left/Foot/LTOE", "/Trial/Markers/Right/RKNE"}));
}

TEST_F(SourceSelection, RecursiveScanOfAGroupWithoutChildrenTakesItsOwnSets)
{
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceGroup", "Markers/Left/Foot"}, {"ScanRecursive", true}}));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/Left/Foot/LTOE"}));
}

TEST_F(SourceSelection, ASetReachedSeveralWaysIsFilteredOnce)
{
    ASSERT_TRUE(filter({{"SourceSets", {"Reference/LASI"}}}));
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceSets", {"Markers/LASI", "Markers//LASI", "./Markers/LASI/"}},
                        {"SourceGroup", "Markers/"},
                        {"ScanRecursive", true}}));
    const strings written = written_sets();
    EXPECT_EQ(std::count(written.begin(), written.end(), "/Trial/Markers/LASI"), 1);
    EXPECT_EQ(written.front(), "/Trial/Markers/LASI");
    EXPECT_EQ(written.size(), 5u);
    EXPECT_EQ(values_of("Markers/LASI"), values_of("Reference/LASI"));
    EXPECT_NE(values_of("Markers/LASI"), signal);
}

// One stored set named by its path from the callable's group and from the file's root, and found
// through another hard link by name and in its group, was filtered once per path.
TEST_F(SourceSelection, ASetReachedByOtherPathsOrHardLinksIsFilteredOnce)
{
    ASSERT_TRUE(filter({{"SourceSets", {"Reference/LASI"}}}));
    ASSERT_TRUE(trial.create_group("Links").create_hard_link("LASI", trial.retrieve_set("Markers/LASI")));
    ostrana_testing::start_recording();
    ASSERT_TRUE(filter({{"SourceSets", {"Markers/LASI", "/Trial/Markers/LASI", "Links/LASI"}},
                        {"SourceGroup", "Links"}}));
    EXPECT_EQ(written_sets(), (strings{"/Trial/Markers/LASI"}));
    EXPECT_EQ(values_of("Markers/LASI"), values_of("Reference/LASI"));
}

// An acquisition split into one set per channel, with many channels never seen: all-NaN sets of
// one shape look alike in everything but their storage. Each was compared with every set chosen
// before it that looked alike (1,000 such sets cost half a million comparisons); found again by
// the key of its stored set, none is compared, and a set reached twice is still processed once.
// A host without keys still tells them apart, comparing them.
TEST_F(SourceSelection, LookAlikeSetsAreToldApartByTheirStoredSetsWithoutComparingThem)
{
    constexpr int count = 200;
    const std::vector<float> unseen(300, std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < count; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Unseen/M%03d", i);
        make_set(name, {1, 3, 100}, unseen);
    }
    // Listed after the sets: the first of them found again through another hard link.
    ASSERT_TRUE(trial.retrieve_group("Unseen").create_hard_link("Z", trial.retrieve_set("Unseen/M000")));
    // Opposite flips the sign of every NaN: a set processed twice would come back as it was.
    current_unit = "zandok.signal.apply-set-opposite";
    const auto signs_are = [&](std::uint32_t sign) {
        for (const std::string& name : trial.retrieve_group("Unseen").list_set_children_name())
            for (float value : values_of("Unseen/" + name))
                if ((std::bit_cast<std::uint32_t>(value) & 0x80000000u) != sign)
                    return false;
        return true;
    };
    ASSERT_TRUE(signs_are(0));
    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::counting_engine, {{"SourceGroup", "Unseen"}}));
    EXPECT_EQ(signal_testing::calls.comparisons, 0u);
    EXPECT_TRUE(signs_are(0x80000000u));

    signal_testing::calls = {};
    ASSERT_TRUE(evaluate_through(signal_testing::earlier_host_engine, {{"SourceGroup", "Unseen"}}));
    EXPECT_GE(signal_testing::calls.comparisons, static_cast<std::size_t>(count));
    EXPECT_TRUE(signs_are(0));
}

// A source group holding a link that leads nowhere (or an external link into a file that another
// store of the process holds read-only, which this store cannot open) lists nothing through the
// store's listings. Every in-place callable still reaches each set beside it, as in the same group
// without the link, and names the link in a warning; with ScanRecursive, so does every group
// below it, and downsampling gives each group its new rate.
// The values are read back with h5py.
TEST_F(SourceSelection, EveryInPlaceCallableReachesTheSetsBesideALinkThatLeadsNowhere)
{
    const ostrana_testing::temp_dir dir;
    const std::string held = (dir / "held.h5").string();
    {
        ostrana::data_store other(held, ostrana::data_store::openmode::create);
        ostrana::data_group top = other.root();
        make_set_in(top, "x", {1, 40}, signal);
    }
    const ostrana::data_store holder(held, ostrana::data_store::openmode::read_only);
    std::vector<ostrana_testing::link_leading_nowhere> links =
        ostrana_testing::links_leading_nowhere((dir / "missing.h5").string());
    links.push_back({"an external link into a file another store holds read-only", [&](hid_t group, const std::string& name) {
                         return H5Lcreate_external(held.c_str(), "/x", group, name.c_str(), H5P_DEFAULT, H5P_DEFAULT) >= 0;
                     }});
    const std::pair<const char*, json> callables[] = {
        {"zandok.signal.apply-set-butterworth", {{"CutoffFrequency", 6.0}, {"Order", 4}}},
        {"zandok.signal.apply-set-rectify", json::object()},
        {"zandok.signal.apply-set-downsample", {{"HintSet", "Hint"}}},
        {"zandok.signal.apply-set-fill-gap", {{"MaxGapLength", 3}}},
        {"zandok.signal.apply-set-baseline-offset", json::object()},
        {"zandok.signal.apply-set-opposite", json::object()},
    };
    const struct
    {
        const char* group; // where the link goes
        bool recursive;
    } places[] = {{"Data", false}, {"Data", true}, {"Data/Sub", true}};
    std::vector<float> gapped = signal;
    gapped[5] = std::numeric_limits<float>::quiet_NaN();
    // Data/A, Data/B and Data/Sub/C, the two groups with the rate of their sets (which downsampling
    // changes), and a set of half the rate to downsample to.
    const auto prepare = [&](const std::string& file) {
        ostrana::data_store stored(file, ostrana::data_store::openmode::create);
        ostrana::data_group top = stored.root();
        make_set_in(top, "Data/A", {1, 40}, gapped);
        make_set_in(top, "Data/B", {1, 40}, signal);
        make_set_in(top, "Data/Sub/C", {1, 40}, gapped);
        set_float_attribute(top.retrieve_group("Data"), "SampleRate", 100.0f);
        set_float_attribute(top.retrieve_group("Data/Sub"), "SampleRate", 100.0f);
        make_set_in(top, "Hint", {1}, {0.0f}, 50.0f);
        return stored;
    };
    const std::string values = R"(for name in ("A", "B", "Sub/C"):
    print(name, ",".join(repr(float(v)) for v in f["Data/" + name][()].flat))
print("rates", f["Data"].attrs["SampleRate"], f["Data/Sub"].attrs["SampleRate"]))";
    const std::string plain = (dir / "plain.h5").string();
    const std::string linked = (dir / "linked.h5").string();
    for (const auto& [unit, arguments] : callables)
        for (const auto& place : places)
        {
            json configuration = arguments;
            configuration["callable_unit"] = unit;
            configuration["SourceGroup"] = "Data";
            configuration["ScanRecursive"] = place.recursive;
            {
                ostrana::data_store stored = prepare(plain);
                ostrana::data_group top = stored.root();
                const pembrix::status status = ostrana::callable_builder().evaluate(top, configuration);
                ASSERT_TRUE(status) << unit << ": " << status.message("\n - ");
            }
            const std::string expected = ostrana_testing::h5py_print(OSTRANA_PYTHON, plain, values);
            for (const ostrana_testing::link_leading_nowhere& link : links)
            {
                SCOPED_TRACE(std::string(unit) + ", " + link.kind + " in " + place.group);
                const std::size_t warned_before = core_log.messages_starting_with("warning: The link '").size();
                {
                    ostrana::data_store stored = prepare(linked);
                    ostrana::data_group top = stored.root();
                    ASSERT_TRUE(link.make(top.retrieve_group(place.group).id(), "Broken"));
                    const pembrix::status status = ostrana::callable_builder().evaluate(top, configuration);
                    ASSERT_TRUE(status) << status.message("\n - ");
                }
                EXPECT_EQ(ostrana_testing::h5py_print(OSTRANA_PYTHON, linked, values), expected);
                strings warned = core_log.messages_starting_with("warning: The link '");
                warned.erase(warned.begin(), warned.begin() + static_cast<std::ptrdiff_t>(warned_before));
                EXPECT_EQ(warned, strings{std::string(place.group) +
                                          "/Broken' leads to no group or set: it was left out of the source sets"});
            }
        }
}

// The reducing callables list SourceGroup (without NamesFilter) beside a link that leads nowhere
// too: each reduces the sets beside it as in the same group without the link, and names the link
// in a warning. The results are read back with h5py.
TEST_F(SourceSelection, EveryReducingCallableReducesTheSetsBesideALinkThatLeadsNowhere)
{
    const ostrana_testing::temp_dir dir;
    const std::vector<ostrana_testing::link_leading_nowhere> links =
        ostrana_testing::links_leading_nowhere((dir / "missing.h5").string());
    const std::pair<const char*, json> callables[] = {
        {"zandok.signal.average-set", {{"DestinationGroup", "Out"}}},
        {"zandok.signal.average-set-2", {{"DestinationSet", "Out/All"}}},
        {"zandok.signal.extract-set-maximum-extrema", {{"DestinationGroup", "Out"}}},
    };
    // Data/A and Data/B, of the shape [3, 1, N] that every reducing callable takes.
    const auto prepare = [&](const std::string& file) {
        ostrana::data_store stored(file, ostrana::data_store::openmode::create);
        ostrana::data_group top = stored.root();
        for (const auto& [name, offset] : {std::pair{"Data/A", 0.0f}, std::pair{"Data/B", 2.5f}})
        {
            std::vector<float> values;
            for (int component = 0; component < 3; ++component)
                for (const float value : signal)
                    values.push_back(value * static_cast<float>(component + 1) + offset);
            make_set_in(top, name, {3, 1, 40}, values);
        }
        return stored;
    };
    const std::string results = R"(def show(name, item):
    if isinstance(item, h5py.Dataset):
        print(name, item.shape, ",".join(repr(float(v)) for v in item[()].flat))
if "Out" in f:
    f["Out"].visititems(show))";
    const std::string plain = (dir / "plain.h5").string();
    const std::string linked = (dir / "linked.h5").string();
    for (const auto& [unit, arguments] : callables)
    {
        json configuration = arguments;
        configuration["callable_unit"] = unit;
        configuration["SourceGroup"] = "Data";
        {
            ostrana::data_store stored = prepare(plain);
            ostrana::data_group top = stored.root();
            const pembrix::status status = ostrana::callable_builder().evaluate(top, configuration);
            ASSERT_TRUE(status) << unit << ": " << status.message("\n - ");
        }
        const std::string expected = ostrana_testing::h5py_print(OSTRANA_PYTHON, plain, results);
        // Both sets were reduced: each into a set of its name, or as the two columns of one set.
        const auto holds = [&](const char* text) { return expected.find(text) != std::string::npos; };
        ASSERT_TRUE((holds("A (3, 1") && holds("B (3, 1")) || holds("All (3, 2, 1)")) << unit << ": " << expected;
        for (const ostrana_testing::link_leading_nowhere& link : links)
        {
            SCOPED_TRACE(std::string(unit) + ", " + link.kind);
            const std::size_t warned_before = core_log.messages_starting_with("warning: The link '").size();
            {
                ostrana::data_store stored = prepare(linked);
                ostrana::data_group top = stored.root();
                ASSERT_TRUE(link.make(top.retrieve_group("Data").id(), "Broken"));
                const pembrix::status status = ostrana::callable_builder().evaluate(top, configuration);
                ASSERT_TRUE(status) << status.message("\n - ");
            }
            EXPECT_EQ(ostrana_testing::h5py_print(OSTRANA_PYTHON, linked, results), expected);
            strings warned = core_log.messages_starting_with("warning: The link '");
            warned.erase(warned.begin(), warned.begin() + static_cast<std::ptrdiff_t>(warned_before));
            EXPECT_EQ(warned, strings{"Data/Broken' leads to no group or set: it was left out of the source sets"});
        }
    }
}

// A host without the table that names every link cannot tell a group whose listings come back
// empty from one a link that leads nowhere hides: the run is refused, naming the group, and
// changes nothing (a reducing callable makes no destination either).
TEST_F(SourceSelection, AnEarlierHostRefusesASourceGroupItCannotList)
{
    ASSERT_TRUE(H5Lcreate_soft("/nowhere", trial.retrieve_group("Markers/Left").id(), "Broken", H5P_DEFAULT,
                               H5P_DEFAULT) >= 0);
    const auto before = stored_sets();
    const std::pair<const char*, json> cases[] = {
        {"zandok.signal.apply-set-rectify", {{"SourceGroup", "Markers/Left"}}},
        {"zandok.signal.apply-set-rectify", {{"SourceGroup", "Markers"}, {"ScanRecursive", true}}},
        {"zandok.signal.average-set", {{"SourceGroup", "Markers/Left"}, {"DestinationGroup", "Out"}}},
        {"zandok.signal.average-set-2", {{"SourceGroup", "Markers/Left"}, {"DestinationSet", "Out/All"}}},
        {"zandok.signal.extract-set-maximum-extrema", {{"SourceGroup", "Markers/Left"}, {"DestinationGroup", "Out"}}},
    };
    for (const auto& [unit, selection] : cases)
    {
        current_unit = unit;
        const pembrix::status status = evaluate_through(ostrana_testing::host_without_link_names, selection);
        EXPECT_EQ(status.value(), 32) << unit << " " << selection.dump();
        EXPECT_THAT(status.contextual_messages(),
                    ElementsAre("Impossible to list the group 'Markers/Left': it lists nothing, and this engine cannot "
                                "name its links to tell an empty group from one whose members a link that leads "
                                "nowhere hides"))
            << unit << " " << selection.dump();
        EXPECT_FALSE(trial.exists_group("Out")) << unit;
    }
    EXPECT_EQ(stored_sets(), before);
}

TEST_F(SourceSelection, FailuresNameWhatWasNotFound)
{
    const std::pair<json, const char*> cases[] = {
        {json::object(), "No source found to get data set(s)"},
        {{{"SourceSets", {"Markers/LASI", "Markers/Nowhere", "Markers/RASI"}}}, "No data set 'Markers/Nowhere' found"},
        {{{"SourceSets", {"Markers/Left"}}}, "No data set 'Markers/Left' found"},
        {{{"SourceGroup", "Nowhere/%s"}}, "Invalid source group 'Nowhere/%s' to find data set(s)"},
        {{{"SourceSets", {"Markers/LASI"}}, {"SourceGroup", "Markers/LASI"}},
         "Invalid source group 'Markers/LASI' to find data set(s)"},
    };
    ostrana_testing::start_recording();
    for (const auto& [selection, message] : cases)
    {
        const pembrix::status status = filter(selection);
        EXPECT_EQ(status.value(), 32) << selection.dump();
        EXPECT_THAT(status.contextual_messages(),
                    ElementsAre("Failure(s) when evaluating callable 'zandok.signal.apply-set-butterworth@0.1.0':",
                                message))
            << selection.dump();
    }
    // An empty list is no list.
    const pembrix::status status = filter({{"SourceSets", json::array()}});
    EXPECT_EQ(status.value(), 32);
    EXPECT_THAT(status.contextual_messages(),
                ElementsAre("Failure(s) when evaluating callable 'zandok.signal.apply-set-butterworth@0.1.0':",
                            "No source found to get data set(s)"));

    EXPECT_TRUE(written_sets().empty());
    EXPECT_EQ(values_of("Markers/LASI"), signal);
}

} // namespace
