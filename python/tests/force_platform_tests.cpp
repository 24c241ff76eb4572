// The force-platform rebuild's channel tagging and the force-platform getters on acquisitions
// built through the data library, with metadata laid out as the C3D import stores it. No
// plug-in is loaded: the detection and wrench callables fail, which the rebuild tolerates and
// the wrench getters report.
#include "embedded_python.h"
#include "store_fixtures.h"

#include <ostrana/callable_builder.h>
#include <ostrana/plugin_manager.h>

#include <ostrana_testing/acquisition_requests.h>
#include <ostrana_testing/c3d_samples.h>

#include <pembrix/logger_registry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;
using dims = std::vector<std::int64_t>;

// Each test builds its acquisition in `store` with make_acquisition, may edit `platforms_metadata`
// before calling the module, then checks the channel tags, the returned Python objects or the text
// caught by `module_log`. No test here loads a plug-in, so what is left to see is the channel
// matching, the metadata checks and the refusals.
class force_platforms : public python_test
{
protected:
    // `module_log` is a member, so it is already constructed when this body registers its stream.
    // A call into the module before this point could tie the logger to another stream, and
    // module_logged would then find nothing.
    force_platforms()
    {
        // The module logger takes the registered stream of its name on first use.
        pembrix::register_logger(module_log.stream(), true);
    }

    // Two platforms of 6 channels over 12 analog channels "A1".."A12" (labels as given), CHANNEL
    // (6, 2) holding 1, 7, 2, 8, ... so that platform 0 has channels 1 to 6, CORNERS (3, 4, 2)
    // holding 0 to 23, ORIGIN (3, 2) holding 100 to 105, TYPE 2 and 4, ANALOG:RATE 1000.
    void make_acquisition(const strings& labels = default_labels(), bool with_indices = true)
    {
        // `root` is a handle into `store`. A test that assigns a new store must call
        // make_acquisition again, which also renews `platforms_metadata`.
        ostrana::data_group root = store.root();
        ostrana::data_group analogs = fixtures::add_channel_group(root, "Format/Data/AnalogsExport", 5, "EMG");
        std::int32_t index = 0;
        // The sets take the split names while LABELS below keeps the labels as given, so a CHANNEL
        // number finds its set only if the module applies the same split. The indices count from
        // 0, one less than the CHANNEL numbers.
        for (const auto& name : strings(split_names(labels)))
        {
            // Samples start at 100 times the index, so a channel can be told by its values: "A7"
            // has index 6 and holds 600 to 604.
            auto set = fixtures::add_channel(analogs, name, with_indices ? std::optional(index) : std::nullopt, {1, 1, 5},
                                             100.0 * index, name, "N");
            // The 100 differs from the ANALOG:RATE of 1000 on purpose: a channel found at 1000
            // afterwards can only have been given it by the rebuild.
            set.create_attribute("SampleRate", ostrana::data_shape(false), ostrana::dt_float64).write(100.0);
            ++index;
        }
        ostrana::data_group analog = root.create_group("Format/Metadata/ANALOG");
        put(analog, "LABELS", labels, {static_cast<std::int64_t>(labels.size())});
        analog.create_attribute("RATE", ostrana::data_shape(false), ostrana::dt_float32).write(1000.0f);
        platforms_metadata = root.create_group("Format/Metadata/FORCE_PLATFORM");
        put<std::int16_t>(platforms_metadata, "USED", {2}, {});
        // The last dimension varies fastest: entry c of platform p lies at 2 * c + p. Platform 0
        // reads positions 0, 2, 4, ... (1 to 6) and platform 1 reads positions 1, 3, 5, ... (7 to
        // 12).
        put<std::int16_t>(platforms_metadata, "CHANNEL", {1, 7, 2, 8, 3, 9, 4, 10, 5, 11, 6, 12}, {6, 2});
        std::vector<float> corners;
        for (int i = 0; i < 24; ++i)
            corners.push_back(static_cast<float>(i));
        // Element (axis, corner, platform) lies at 8 * axis + 2 * corner + platform, so the first
        // axis of platform 1 is 1, 3, 5, 7.
        put(platforms_metadata, "CORNERS", corners, {3, 4, 2});
        put<float>(platforms_metadata, "ORIGIN", {100, 101, 102, 103, 104, 105}, {3, 2});
        put<std::int16_t>(platforms_metadata, "TYPE", {2, 4}, {2});
    }

    static strings default_labels()
    {
        strings labels;
        for (int i = 1; i <= 12; ++i)
            labels.push_back("A" + std::to_string(i));
        return labels;
    }

    static strings split_names(const strings& labels) { return qvt::split_channel_names(labels); }

    // An empty shape makes a scalar from the first value, so `values` must not be empty then.
    // Tests also call this on a name that make_acquisition has written and count on the new values
    // and shape taking the place of the old. T must be spelled out when the values are a braced
    // list, which cannot be deduced.
    template <typename T>
    static void put(ostrana::data_group group, const std::string& name, const std::vector<T>& values, const dims& shape)
    {
        ostrana::data_attribute attribute = group.create_attribute(
            name, shape.empty() ? ostrana::data_shape(false) : ostrana::data_shape(shape), ostrana::data_type_of<T>());
        if (shape.empty())
            attribute.write(values.front());
        else
            attribute.write_values(values);
    }

    ostrana::data_set channel(const std::string& name)
    {
        return store.root().retrieve_set("Format/Data/AnalogsExport/" + name);
    }

    // Each channel's "DevicesIndex", -1 when it has none.
    std::map<std::string, std::int32_t> tags()
    {
        // Keyed by channel name, so tests compare whole states with == and do not depend on the
        // order of the channels. The -1 cannot be taken for a tag, as tags count platforms from 0.
        std::map<std::string, std::int32_t> out;
        for (const auto& set : qvt::list_channels(store.root().retrieve_group("Format/Data/AnalogsExport")))
            out[qvt::channel_name(set)] =
                set.exists_attribute("DevicesIndex") ? set.retrieve_attribute("DevicesIndex").read<std::int32_t>() : -1;
        return out;
    }

    // Owns both returned objects. The bindings made from it hold the bare pointers of get(), so a
    // `results` must stay alive as long as they are used.
    struct results
    {
        qvt::py_ref platforms;
        qvt::py_ref info;
    };

    results get_force_platforms()
    {
        // The getter hands back its two arrays through reference parameters; the pair that
        // collects them is moved from, so ownership passes to the caller without an extra
        // reference.
        output_pair out = call_with_outputs(
            [&](PyObject*& platforms, PyObject*& info) { qvtGetForcePlatforms(platforms, info, store); });
        return {std::move(out.first), std::move(out.second)};
    }

    bool module_logged(const std::string& text) const
    {
        // A substring is enough, so callers give only the part of a message that matters to them.
        for (const auto& line : module_log.messages())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    ostrana_testing::log_capture module_log{"quenthory"};
    ostrana::data_store store;
    // Empty until make_acquisition sets it, so tests edit the platform parameters only after that
    // call.
    ostrana::data_group platforms_metadata;
};

// The rebuild returns true although the detection callable fails: tags and rates are written all
// the same, and only the platform groups under "Devices" stay absent. Channel 6 is the last of
// platform 0 and channel 7 the first of platform 1.
TEST_F(force_platforms, channel_numbers_are_read_component_major_and_tag_each_platform_from_zero)
{
    make_acquisition();
    EXPECT_TRUE(qvt::compute_force_platform_wrenches(store.root(), 10.0));
    const auto all = tags();
    for (int c = 1; c <= 12; ++c)
        EXPECT_EQ(all.at("A" + std::to_string(c)), c <= 6 ? 0 : 1) << c;
    EXPECT_EQ(channel("A1").retrieve_attribute("SampleRate").read<double>(), 1000.0) << "ANALOG:RATE";
    EXPECT_FALSE(store.root().exists_group("Devices/ForcePlate/FP1")) << "no detection without the C3D plug-in";
}

TEST_F(force_platforms, duplicate_and_padded_labels_tag_the_sets_the_split_made)
{
    // Spaces are trimmed at both ends and a name already taken gets the next free suffix. The
    // fifth label trims to "Fz_1", which the second "Fz" already holds, so it becomes "Fz_1_1".
    EXPECT_EQ(split_names({"Fz", "Fz", "Mx", "Fz", "Fz_1 ", "Fx1  ", "  Fx1"}),
              (strings{"Fz", "Fz_1", "Mx", "Fz_2", "Fz_1_1", "Fx1", "Fx1_1"}));
    strings labels = default_labels();
    labels[0] = "Fz";
    labels[1] = "Fz";
    labels[6] = "Fx1  ";
    make_acquisition(labels);
    // Platform 0 now reads 2, 3, 4, 5, 6, 12 and platform 1 reads 7 to 12. Number 2 must lead to
    // "Fz_1" and not to "Fz", which a lookup by the raw label would find first. Number 7 is the
    // padded "Fx1  ", tagged under its trimmed name.
    put<std::int16_t>(platforms_metadata, "CHANNEL", {2, 7, 3, 8, 4, 9, 5, 10, 6, 11, 12, 12}, {6, 2});
    qvt::compute_force_platform_wrenches(store.root(), 10.0);
    const auto all = tags();
    EXPECT_EQ(all.at("Fz"), -1) << "channel 1 belongs to no platform";
    EXPECT_EQ(all.at("Fz_1"), 0) << "channel 2 is the second Fz";
    EXPECT_EQ(all.at("Fx1"), 1);
}

TEST_F(force_platforms, a_rebuild_clears_the_tags_of_the_previous_one_and_is_idempotent)
{
    make_acquisition();
    qvt::compute_force_platform_wrenches(store.root(), 10.0);
    // With one platform left in use, "A7" to "A12" are still named by CHANNEL but must lose the
    // tag 1 they got from the first rebuild.
    put<std::int16_t>(platforms_metadata, "USED", {1}, {});
    qvt::compute_force_platform_wrenches(store.root(), 10.0);
    const auto once = tags();
    for (int c = 1; c <= 12; ++c)
        EXPECT_EQ(once.at("A" + std::to_string(c)), c <= 6 ? 0 : -1) << c;
    qvt::compute_force_platform_wrenches(store.root(), 10.0);
    EXPECT_EQ(tags(), once);
    // Clearing must not depend on the platform parameters being there: with the group gone, the
    // tags of platform 0 have to go too.
    store.root().delete_group("Format/Metadata/FORCE_PLATFORM");
    qvt::compute_force_platform_wrenches(store.root(), 10.0);
    for (const auto& [name, tag] : tags())
        EXPECT_EQ(tag, -1) << name;
}

TEST_F(force_platforms, channels_without_an_index_get_one_after_the_highest)
{
    make_acquisition(default_labels(), false);
    // "A12" is the only channel with an index. The others must be numbered from 41 on, and "A12"
    // must keep its 40 though it comes last in platform 1.
    channel("A12").create_attribute("RelativeSetIndex", ostrana::data_shape(false), ostrana::dt_int32).write(40);
    qvt::tag_force_platform_channels(store.root());
    std::vector<std::int64_t> indices;
    for (int c = 1; c <= 12; ++c)
        indices.push_back(qvt::relative_set_index(channel("A" + std::to_string(c))));
    // "A1" to "A6" get 41 to 46 for platform 0, then "A7" to "A11" get 47 to 51 for platform 1.
    // Values that collided would make the order of the channels ambiguous.
    EXPECT_EQ(indices, (std::vector<std::int64_t>{41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 40}))
        << "platform by platform, channel by channel, unique";
}

TEST_F(force_platforms, corners_origin_and_type_are_the_platform_slices_of_the_parameters)
{
    make_acquisition();
    const results r = get_force_platforms();
    const bindings names = {{"p", r.platforms.get()}, {"i", r.info.get()}};
    // The platforms come as a flat array and the information as a column, hence `p[1]` but `i[1,
    // 0]` for the same platform.
    EXPECT_TRUE(holds("p.dtype == object and p.shape == (2,) and i.dtype == object and i.shape == (2, 1)", names));
    EXPECT_TRUE(holds("list(p[0]) == ['channels', 'corners', 'origin', 'type']", names));
    // The slice is taken along the last dimension, the platform's. Platform 1 is written out in
    // full, so that a transposed or wrongly strided read cannot pass.
    EXPECT_TRUE(holds("p[0]['corners'].dtype == np.float64 and "
                      "(p[0]['corners'] == np.arange(24.0).reshape(3, 4, 2)[:, :, 0]).all() and "
                      "(p[1]['corners'] == [[1, 3, 5, 7], [9, 11, 13, 15], [17, 19, 21, 23]]).all()",
                      names));
    EXPECT_TRUE(holds("p[0]['origin'].tolist() == [100, 102, 104] and p[1]['origin'].tolist() == [101, 103, 105]",
                      names));
    // TYPE is stored as int16 here, yet Python must receive a plain float and not a NumPy scalar;
    // `type(...) is float` tells them apart.
    EXPECT_TRUE(holds("type(p[0]['type']) is float and (p[0]['type'], p[1]['type']) == (2.0, 4.0)", names));
    // Names sort as text, which puts "A10" before "A7".
    EXPECT_TRUE(holds("sorted(p[0]['channels']) == ['A1', 'A2', 'A3', 'A4', 'A5', 'A6'] and "
                      "sorted(p[1]['channels']) == ['A10', 'A11', 'A12', 'A7', 'A8', 'A9']",
                      names));
    EXPECT_TRUE(holds("p[1]['channels']['A7'].tolist() == [600, 601, 602, 603, 604]", names));
    // The fixture writes no calibration matrix, and the getter then gives the 6 by 6 identity. The
    // frequency is the ANALOG:RATE of 1000, not the 100 first written on the channels.
    EXPECT_TRUE(holds("list(i[1, 0]) == ['units', 'frequency', 'cal_matrix'] and i[1, 0]['frequency'] == 1000.0 and "
                      "i[1, 0]['units'] == {'A%d' % c: 'N' for c in range(7, 13)} and "
                      "(i[1, 0]['cal_matrix'] == np.eye(6)).all() and i[1, 0]['cal_matrix'].dtype == np.float64",
                      names));
}

TEST_F(force_platforms, a_platform_with_incomplete_metadata_is_none_and_logged)
{
    // One row per broken parameter: the attribute replaced, its new values and shape, a part of
    // the expected message, and whether platform 0 survives. The values are floats for each row,
    // so CHANNEL and TYPE are stored here as float32 where make_acquisition writes int16.
    struct change
    {
        const char* name;
        std::vector<float> values;
        dims shape;
        const char* logged;
        bool first_kept;
    };
    // Messages count platforms and entries from 1, while tags and array positions count from 0.
    // The 0 at flat position 11 is thus entry 6 of platform 2, and the -7 at position 1 its entry
    // 1. CORNERS of shape (3, 8) has all 24 values but no platform dimension, so even the first
    // platform is refused; ORIGIN of shape (3) still serves the first.
    const std::vector<change> changes = {
        {"CHANNEL", {1, 7, 2, 8, 3, 9, 4, 10, 5, 11, 6, 13}, {6, 2}, "names the analog channel 13", true},
        {"CHANNEL", {1, 7, 2, 8, 3, 9, 4, 10, 5, 11, 6, 0}, {6, 2},
         "Force platform 2 has no analog channel at entry 6 of FORCE_PLATFORM:CHANNEL (the entry holds 0)", true},
        {"CHANNEL", {1, -7, 2, 8, 3, 9, 4, 10, 5, 11, 6, 12}, {6, 2},
         "Force platform 2 has no analog channel at entry 1 of FORCE_PLATFORM:CHANNEL (the entry holds -7)", true},
        {"CHANNEL", {1, 2, 3, 4, 5, 6}, {6, 1}, "FORCE_PLATFORM:CHANNEL holds no values for force platform 2", true},
        {"CORNERS", std::vector<float>(12, 1.0f), {3, 4, 1}, "FORCE_PLATFORM:CORNERS holds no values for force platform 2",
         true},
        {"CORNERS", std::vector<float>(24, 1.0f), {3, 8}, "FORCE_PLATFORM:CORNERS holds no values for force platform 1",
         false},
        {"ORIGIN", {0, 0, 0}, {3}, "FORCE_PLATFORM:ORIGIN holds no values for force platform 2", true},
        {"TYPE", {2}, {1}, "FORCE_PLATFORM:TYPE holds no values for force platform 2", true},
    };
    for (const auto& c : changes)
    {
        // A fresh store for each row, or the parameter broken by the row before would still be
        // broken.
        store = ostrana::data_store();
        make_acquisition();
        put(platforms_metadata, c.name, c.values, c.shape);
        const results r = get_force_platforms();
        const bindings names = {{"p", r.platforms.get()}, {"i", r.info.get()}};
        // A refused platform leaves None in its place and the arrays keep their length, so
        // positions still match the platform numbers.
        EXPECT_TRUE(holds("p.shape == (2,) and p[1] is None and i.shape == (2, 1) and i[1, 0] is None", names))
            << c.name;
        EXPECT_EQ(holds("p[0] is not None and i[0, 0] is not None", names), c.first_kept) << c.name;
        EXPECT_TRUE(module_logged(c.logged)) << c.name;
        // "A7" must stay untagged even in the rows where CHANNEL is intact and only CORNERS,
        // ORIGIN or TYPE falls short.
        EXPECT_EQ(tags().at("A7"), -1) << c.name << ": the skipped platform tags nothing";
    }
}

TEST_F(force_platforms, without_platforms_every_array_is_empty)
{
    make_acquisition();
    // No platform in use and no parameter group at all must look the same to the caller. The
    // deletion runs second because both rounds share one store.
    for (const bool remove : {false, true})
    {
        if (remove)
            store.root().delete_group("Format/Metadata/FORCE_PLATFORM");
        else
            put<std::int16_t>(platforms_metadata, "USED", {0}, {});
        const results r = get_force_platforms();
        qvt::py_ref wrenches(qvtGetForcePlatformWrenches(store));
        qvt::py_ref reactions(qvtGetGroundReactionWrenches(store));
        // The wrench getters return empty arrays here instead of reporting a missing callable:
        // with no platform there is nothing to detect.
        EXPECT_TRUE(holds("p.shape == (0,) and i.shape == (0, 1) and w.shape == (0,) and g.shape == (0,)",
                          {{"p", r.platforms.get()}, {"i", r.info.get()}, {"w", wrenches.get()}, {"g", reactions.get()}}));
    }
}

TEST_F(force_platforms, without_the_plugins_the_wrench_getters_name_the_callable_missing)
{
    make_acquisition();
    // Each lambda has its own type, so both are wrapped in std::function to share one list. The
    // py_ref releases the result should a call return one instead of raising.
    for (const auto& call : {std::function<void()>([&] { qvt::py_ref result(qvtGetForcePlatformWrenches(store, 1)); }),
                             std::function<void()>([&] { qvt::py_ref result(qvtGetGroundReactionWrenches(store)); })})
    {
        const auto refused = translate(call);
        EXPECT_EQ(refused.type, PyExc_RuntimeError);
        EXPECT_EQ(refused.message, "Impossible to compute the force platform wrenches: the callable "
                                   "'org.c3d.forceplate-detect' of the C3D plug-in is not loaded (reload() loads the "
                                   "plug-ins again)");
    }
}

TEST_F(force_platforms, wrench_arrays_hold_none_where_no_platform_was_built)
{
    // Platforms of types no detection builds are skipped: nothing needs a plug-in.
    make_acquisition();
    platforms_metadata.delete_attribute("TYPE");
    put<std::int16_t>(platforms_metadata, "TYPE", {7, 9}, {2});
    qvt::py_ref wrenches(qvtGetForcePlatformWrenches(store, 1));
    qvt::py_ref reactions(qvtGetGroundReactionWrenches(store, 5.0));
    // One None per platform in use, not an empty array, so that a position still names its
    // platform.
    EXPECT_TRUE(holds("w.dtype == object and w.tolist() == [None, None] and g.tolist() == [None, None]",
                      {{"w", wrenches.get()}, {"g", reactions.get()}}));
}

TEST_F(force_platforms, the_local_frame_and_other_options_are_refused_before_anything_is_rebuilt)
{
    make_acquisition();
    const auto local = translate([&] { qvt::py_ref result(qvtGetForcePlatformWrenches(store, 0)); });
    EXPECT_EQ(local.type, PyExc_RuntimeError);
    EXPECT_EQ(local.message, "The option to retrieve wrenches in local frame is not yet supported in this version. If "
                             "you expected this feature for your current uses, please contact Zandok for further "
                             "discussion.");
    const auto other = translate([&] { qvt::py_ref result(qvtGetForcePlatformWrenches(store, 2)); });
    EXPECT_EQ(other.message, "Only an integer with value of 0 and 1 is admissible for inglobalframe argument.");
    // A rebuild would have tagged "A1" with 0, so the -1 shows that both options were refused
    // before any tag was written.
    EXPECT_EQ(tags().at("A1"), -1);
}

TEST_F(force_platforms, platforms_without_the_analog_group_raise_the_group_message)
{
    make_acquisition();
    store.root().delete_group("Format/Data/AnalogsExport");
    const auto raised = translate([&] { get_force_platforms(); });
    EXPECT_EQ(raised.type, PyExc_RuntimeError);
    EXPECT_EQ(raised.message, "Impossible to retrieve group with path : 'Format/Data/AnalogsExport'");
}

// A sample imported and its analogs split as a read does, with the shipped plug-ins loaded.
class rebuilt_sample : public python_test
{
protected:
    // The plug-ins are loaded before the import and the split, which run callables. A failed
    // ASSERT here ends the set-up, and GoogleTest then skips the test body.
    void SetUp() override
    {
        for (const char* plugin : {"c3d-format", "wqr-ostrana_classical-mechanics", "wqr-ostrana_data-modifier"})
            ASSERT_TRUE(manager.load(&handle, std::string(OSTRANA_PLUGIN_DIR) + "/" + plugin + ".so")) << plugin;
        ASSERT_TRUE(ostrana_testing::import_c3d_file(root, ostrana_testing::c3d_sample_path("sample03_gait-pig.c3d")));
        ASSERT_TRUE(ostrana::callable_builder().evaluate(root, ostrana_testing::analog_split_request()));
    }

    // Members are destroyed in reverse order, so the store and its root go before the plug-in
    // handle and manager. `root` is initialised from `store` and must stay declared after it.
    ostrana::plugin_manager manager;
    ostrana::plugin_handle handle;
    ostrana::data_store store;
    ostrana::data_group root = store.root();
};

TEST_F(rebuilt_sample, platform_groups_and_wrench_sets_carry_their_index_and_the_analog_rate)
{
    // The second round rebuilds over the groups and sets that the first one left, and must find
    // the same state.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(qvt::compute_force_platform_wrenches(root, 10.0));
        const auto rate = root.retrieve_group("Format/Data/AnalogsExport").retrieve_attribute("SampleRate").read<float>();
        ASSERT_EQ(rate, 800.0f);
        for (int n = 1; n <= 2; ++n)
        {
            const auto platform = root.retrieve_group("Devices/ForcePlate/FP" + std::to_string(n));
            ASSERT_TRUE(platform) << n;
            EXPECT_EQ(platform.retrieve_attribute("DevicesIndex").type(), ostrana::dt_int32);
            // The platform groups carry their number from 1, as in "FP1", whereas the
            // "DevicesIndex" of a channel counts from 0.
            EXPECT_EQ(platform.retrieve_attribute("DevicesIndex").read<std::int32_t>(), n);
            for (const char* name : {"W_HO", "W_HO^LCS", "W_POA", "W_POA^LCS"})
            {
                const auto wrench = platform.retrieve_set(name);
                ASSERT_TRUE(wrench) << n << name;
                EXPECT_EQ(wrench.shape(true).dimensions().front(), 9) << name;
                const auto sample_rate = wrench.retrieve_attribute("SampleRate");
                EXPECT_EQ(sample_rate.type(), ostrana::dt_float32) << name;
                // The stored type and the value are checked apart; the value must equal the rate
                // of the analog group exactly.
                EXPECT_EQ(sample_rate.read<float>(), rate) << name;
            }
        }
    }
}

} // namespace

namespace {

// Two channels keeping one "OriginalName" (written by another writer than the module, whose
// relabels never make two): the one of lower "RelativeSetIndex" is the platform's, as the C3D
// plug-in's detection and export take it, whatever the names' order.
TEST_F(force_platforms, of_two_channels_keeping_one_original_name_the_earlier_is_the_platforms)
{
    // "B_copy" sorts before "Left" and "Z_copy" after it. "Left" must win in both rounds, so
    // neither the first nor the last name in order can be what decides.
    for (const bool later_sorts_first : {true, false})
    {
        store = ostrana::data_store();
        make_acquisition();
        ostrana::data_group analogs = store.root().retrieve_group("Format/Data/AnalogsExport");
        // A1 moved to "Left", and a copy of later index keeping "A1" too.
        const std::string copy = later_sorts_first ? "B_copy" : "Z_copy";
        // "Left" takes index 0, the one "A1" had, and the copy takes 12, past the 11 of "A12".
        // LABELS still says "A1" for channel 1, so only "OriginalName" can lead there once the set
        // "A1" is deleted.
        ostrana::data_set left = fixtures::add_channel(analogs, "Left", 0, {1, 1, 5}, 7.0, "Left", "N");
        qvt::create_scalar_attribute(left, "OriginalName", std::string("A1"));
        analogs.delete_set("A1");
        ostrana::data_set later = fixtures::add_channel(analogs, copy, 12, {1, 1, 5}, 9.0, copy, "N");
        qvt::create_scalar_attribute(later, "OriginalName", std::string("A1"));

        // The finder is built after the edits and asked directly first; the getter and the tags
        // below must then agree with its choice.
        const qvt::platform_channel_finder finder(analogs);
        ASSERT_TRUE(finder.find("A1").has_value()) << copy;
        EXPECT_EQ(qvt::channel_name(*finder.find("A1")), "Left") << copy;
        const results r = get_force_platforms();
        EXPECT_TRUE(holds("sorted(p[0]['channels']) == ['A2', 'A3', 'A4', 'A5', 'A6', 'Left']",
                          {{"p", r.platforms.get()}}))
            << copy;
        EXPECT_EQ(tags().at("Left"), 0) << copy;
        EXPECT_EQ(tags().at(copy), -1) << copy;
    }
}

} // namespace
