// set-gather through the host: the references gathered from several sources read back the
// experiments and selections in order; sources found under "Trials"; sources and parameters that
// are skipped, and shapes checked before anything is selected.
#include "data_modifier_test_support.h"

#include <ostrana_testing/callable_through.h>
#include <ostrana_testing/h5py_reader.h>
#include <ostrana_testing/links_leading_nowhere.h>
#include <ostrana_testing/temp_dir.h>

namespace {

using namespace data_modifier_testing;

// Builds source groups with known numbers, runs the gathering callable on them and reads the
// result back through the references it wrote. Values encode where they came from: the offset
// tells the source, the tens the row and the units the experiment, so a wrong order or a wrong
// selection shows in the numbers. Both gathered sets, "Experiments" and "Selected", must stay in
// step, entry by entry. Problems with a single source are looked for in the log, as the run still
// succeeds; problems that stop the run are looked for in its status.
class SetGather : public DataModifierPlugin
{
protected:
    // <source>/Parameters/<parameter>: "Experiments" (rows, experiments) holding offset + 10 * row +
    // experiment, and "Selected" (selected) holding offset + entry.
    void make_parameter(const std::string& source, const std::string& parameter, std::int64_t rows,
                        std::int64_t experiments, std::int64_t selected, float offset)
    {
        make_parameter_in(root, source, parameter, rows, experiments, selected, offset);
    }

    // Static and given its top group, so that it can also fill a store other than the fixture's
    // own, as the test with h5py does.
    static void make_parameter_in(ostrana::data_group top, const std::string& source, const std::string& parameter,
                                  std::int64_t rows, std::int64_t experiments, std::int64_t selected, float offset)
    {
        ostrana::data_group group = top.create_group(source + "/Parameters/" + parameter);
        std::vector<float> values;
        // Rows are the outer loop because the set is written in row-major order. With offset 100,
        // row 2 of experiment 1 holds 121.
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t e = 0; e < experiments; ++e)
                values.push_back(offset + static_cast<float>(10 * r + e));
        write_set(group, "Experiments", {rows, experiments}, values);
        std::vector<float> entries;
        for (std::int64_t i = 0; i < selected; ++i)
            entries.push_back(offset + static_cast<float>(i));
        write_set(group, "Selected", {selected}, entries);
    }

    // The values must be as many as the product of the shape, for write() gets only a pointer and
    // cannot check the length.
    static void write_set(ostrana::data_group group, const std::string& name, const std::vector<std::int64_t>& shape,
                          const std::vector<float>& values)
    {
        ostrana::data_set set = group.create_set(name, ostrana::data_shape(shape), ostrana::dt_float32);
        EXPECT_TRUE(set.select(ostrana::data_shape(shape), false).write(values.data())) << name;
    }

    static void replace_by_dangling_references(ostrana::data_group group, const std::string& name)
    {
        // The name has to be freed first, as the reference set takes it over.
        group.delete_set(name);
        {
            // The inner block closes the handle on "Gone" before the set is deleted; HDF5 keeps
            // the storage of a deleted object for as long as it is open.
            const ostrana::data_set gone = group.create_set("Gone", ostrana::data_shape{2}, ostrana::dt_float32);
            const std::uint64_t whole[] = {0, 2};
            group.create_set(name, gone.select(whole, 2, true));
        }
        group.delete_set("Gone");
        // Confirms the state that the calling test depends on. A failing ASSERT here leaves only
        // this helper, not the test that called it.
        ASSERT_TRUE(extents(group.retrieve_set(name)).empty()) << name;
    }

    // Column e of a make_parameter "Experiments" set, as its reference reads it.
    static std::vector<float> column(std::int64_t rows, std::int64_t e, float offset)
    {
        // One reference covers a whole column, so its values step by 10: column(3, 1, 100) is 101,
        // 111, 121.
        std::vector<float> values;
        for (std::int64_t r = 0; r < rows; ++r)
            values.push_back(offset + static_cast<float>(10 * r + e));
        return values;
    }

    // An empty list of sources asks for a search under "Trials", and an empty list of parameters
    // takes those of the first source.
    pembrix::status gather(const strings& sources, const strings& parameters = {},
                           const std::string& destination = "Gathered")
    {
        return evaluate({{"callable_unit", "data-modifier.set-gather"},
                         {"SourceGroups", sources},
                         {"DestinationGroup", destination},
                         {"ParametersList", parameters}});
    }

    // Reads below "Gathered" only, so a test that passes another destination to gather() cannot
    // use it.
    std::vector<float> gathered(const std::string& parameter, const std::string& set) const
    {
        return read_all(root.retrieve_set("Gathered/Parameters/" + parameter + "/" + set));
    }
};

TEST_F(SetGather, GathersOneReferencePerExperimentOfEverySourceInOrder)
{
    make_parameter("First", "Knee", 3, 4, 4, 100.0f);
    make_parameter("Second", "Knee", 3, 2, 2, 200.0f);
    const pembrix::status status = gather({"First", "Second"});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_TRUE(status.contextual_messages().empty());

    const ostrana::data_set experiments = root.retrieve_set("Gathered/Parameters/Knee/Experiments");
    EXPECT_EQ(experiments.type(), ostrana::dt_float32_ref);
    // Four experiments and two make 6 references, each to a region of 3 rows by 1 column.
    EXPECT_EQ(extents(experiments), (std::vector<std::int64_t>{6, 3, 1}));
    // Reading goes reference by reference, so the values come column by column (100, 110, 120,
    // 101, ...) and not in the row order of the source sets.
    std::vector<float> expected;
    for (std::int64_t e = 0; e < 4; ++e)
        for (float v : column(3, e, 100.0f))
            expected.push_back(v);
    for (std::int64_t e = 0; e < 2; ++e)
        for (float v : column(3, e, 200.0f))
            expected.push_back(v);
    EXPECT_EQ(read_all(experiments), expected);
    EXPECT_EQ(gathered("Knee", "Selected"), (std::vector<float>{100, 101, 102, 103, 200, 201}));
    EXPECT_EQ(extents(root.retrieve_set("Gathered/Parameters/Knee/Selected")), (std::vector<std::int64_t>{6, 1}));
}

TEST_F(SetGather, AShorterSelectedSetTakesTheFirstExperiments)
{
    // Four experiments but two selected entries: only columns 0 and 1 are gathered, giving 100,
    // 110, 101, 111.
    make_parameter("First", "Knee", 2, 4, 2, 100.0f);
    ASSERT_TRUE(gather({"First"}));
    std::vector<float> expected = column(2, 0, 100.0f);
    for (float v : column(2, 1, 100.0f))
        expected.push_back(v);
    EXPECT_EQ(gathered("Knee", "Experiments"), expected);
    EXPECT_EQ(gathered("Knee", "Selected"), (std::vector<float>{100, 101}));
}

TEST_F(SetGather, EntriesOfASelectedSetOfSeveralDimensionsAreTakenWhole)
{
    make_parameter("First", "Knee", 1, 2, 2, 100.0f);
    ostrana::data_group knee = root.retrieve_group("First/Parameters/Knee");
    knee.delete_set("Selected");
    // Entries are counted along the first dimension, so this set has 2, matching the 2
    // experiments, and each entry brings both of its values.
    write_set(knee, "Selected", {2, 2}, {1.0f, 2.0f, 3.0f, 4.0f});
    const pembrix::status status = gather({"First"}, {"Knee"});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(gathered("Knee", "Selected"), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(gathered("Knee", "Experiments"), (std::vector<float>{100.0f, 101.0f}));
}

TEST_F(SetGather, ALongerSelectedSetSkipsItsSourceAndKeepsTheListsInStep)
{
    // Three entries against two experiments. Neither set of this source is used, because taking
    // one of them alone would shift Selected against Experiments for the sources that follow.
    make_parameter("First", "Knee", 2, 2, 3, 100.0f);
    make_parameter("Second", "Knee", 2, 1, 1, 200.0f);
    const pembrix::status status = gather({"First", "Second"});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(logged("error"), strings{"Parameter 'Knee' of the source group 'First' is skipped: its 'Selected' set "
                                       "has 3 entries but its 'Experiments' set only 2 experiments"});
    EXPECT_EQ(gathered("Knee", "Experiments"), column(2, 0, 200.0f));
    EXPECT_EQ(gathered("Knee", "Selected"), std::vector<float>{200});
}

TEST_F(SetGather, SetsWithoutDimensionsAreRefusedBeforeAnythingIsSelected)
{
    // The store keeps no scalar sets, but a set of references whose target is gone (and whose
    // place nothing has taken yet) reports no dimension at all.
    make_parameter("Good", "Knee", 2, 1, 1, 200.0f);
    make_parameter("ScalarExperiments", "Knee", 2, 1, 1, 100.0f);
    make_parameter("ScalarSelected", "Knee", 2, 1, 1, 100.0f);
    replace_by_dangling_references(root.retrieve_group("ScalarExperiments/Parameters/Knee"), "Experiments");
    replace_by_dangling_references(root.retrieve_group("ScalarSelected/Parameters/Knee"), "Selected");
    // Made now, so that the run makes nothing where the lost targets were.
    root.create_group("Gathered/Parameters");
    const pembrix::status status = gather({"ScalarExperiments", "ScalarSelected", "Good"}, {"Knee"});
    ASSERT_TRUE(status) << status.message("\n - ");
    // The store adds its own lines on the references it cannot follow.
    strings skipped = logged("error");
    // rfind() with position 0 tests for a prefix. Only the callable's own lines about Knee are
    // kept for the comparison.
    std::erase_if(skipped, [](const std::string& line) { return line.rfind("Parameter 'Knee'", 0) != 0; });
    EXPECT_EQ(skipped,
              (strings{"Parameter 'Knee' of the source group 'ScalarExperiments' is skipped: its 'Experiments' set has "
                       "no dimension to select along",
                       "Parameter 'Knee' of the source group 'ScalarSelected' is skipped: its 'Selected' set has no "
                       "dimension to select along"}));
    EXPECT_EQ(gathered("Knee", "Experiments"), column(2, 0, 200.0f));
    EXPECT_EQ(gathered("Knee", "Selected"), std::vector<float>{200});
}

TEST_F(SetGather, WithoutSourceGroupsTakesTheReductionsThenAnalysesOfEveryTrial)
{
    // The analysis is made before the reduction so that creation order cannot explain the result.
    // The order is kept within each trial: A's reduction (100), A's analysis (300), then B's
    // reduction (200), not all reductions first.
    make_parameter("Trials/A/Analyses/N1", "Hip", 1, 1, 1, 300.0f);
    make_parameter("Trials/A/Reductions/R1", "Hip", 1, 1, 1, 100.0f);
    make_parameter("Trials/B/Reductions/R2", "Hip", 1, 1, 1, 200.0f);
    // A trial with neither subgroup costs a warning and does not fail the run.
    root.create_group("Trials/C/Other");
    const pembrix::status status = gather({});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(logged("warning"), strings{"Trial group 'C' has no Reductions or Analyses subgroup"});
    EXPECT_EQ(gathered("Hip", "Selected"), (std::vector<float>{100, 300, 200}));
}

TEST_F(SetGather, ParametersComeFromTheFirstSourceWhenNotListed)
{
    // Ankle exists in the first source only. It is still gathered from there, and its absence in
    // the second is a warning.
    make_parameter("First", "Ankle", 1, 1, 1, 100.0f);
    make_parameter("First", "Knee", 1, 1, 1, 110.0f);
    make_parameter("Second", "Knee", 1, 1, 1, 210.0f);
    ASSERT_TRUE(gather({"First", "Second"}));
    EXPECT_EQ(root.retrieve_group("Gathered/Parameters").list_group_children_name(), (strings{"Ankle", "Knee"}));
    EXPECT_EQ(gathered("Ankle", "Selected"), std::vector<float>{100});
    EXPECT_EQ(gathered("Knee", "Selected"), (std::vector<float>{110, 210}));
    EXPECT_EQ(logged("warning"), strings{"Parameter 'Ankle' does not exist in trial group."});
}

TEST_F(SetGather, SourcesWithoutTheParameterSetsAreSkippedWithTheirReason)
{
    make_parameter("Good", "Knee", 1, 1, 1, 100.0f);
    root.create_group("NoParameters");
    root.create_group("NoExperiments/Parameters/Knee").create_set("Selected", ostrana::data_shape{1},
                                                                   ostrana::dt_float32);
    root.create_group("NoSelected/Parameters/Knee").create_set("Experiments", ostrana::data_shape{1, 1},
                                                                ostrana::dt_float32);
    // Each unusable source comes before the good one. "Missing" leaves no line in the warnings or
    // errors compared below, whereas the group without Parameters gives a warning and the absent
    // sets give errors.
    const pembrix::status status = gather({"NoParameters", "Missing", "NoExperiments", "NoSelected", "Good"}, {"Knee"});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(logged("warning"), strings{"Source group has no Parameters subgroup."});
    EXPECT_EQ(logged("error"),
              (strings{"Parameter contains no 'Experiments' set.", "Parameter contains no 'Selected' set."}));
    EXPECT_EQ(gathered("Knee", "Selected"), std::vector<float>{100});
}

TEST_F(SetGather, ASecondRunLeavesTheGatheredSetsAsTheyWere)
{
    make_parameter("First", "Knee", 1, 2, 2, 100.0f);
    ASSERT_TRUE(gather({"First"}));
    // The second run has one more source than the first. The sets are not extended with its 200,
    // and each of the two reports that it was kept.
    make_parameter("Second", "Knee", 1, 1, 1, 200.0f);
    const pembrix::status status = gather({"First", "Second"});
    ASSERT_TRUE(status) << status.message("\n - ");
    EXPECT_EQ(gathered("Knee", "Selected"), (std::vector<float>{100, 101}));
    EXPECT_EQ(logged("warning"),
              (strings{"The parameter 'Knee' already holds a gathered 'Experiments' set; it is left as it was",
                       "The parameter 'Knee' already holds a gathered 'Selected' set; it is left as it was"}));
}

// The trials, their reductions and the first source's parameters are listed whatever link that
// leads nowhere their groups hold: every source is gathered, the link named in a warning. The
// gathered references are followed by h5py.
TEST_F(SetGather, EverySourceAndParameterBesideALinkThatLeadsNowhereIsGathered)
{
    const ostrana_testing::temp_dir dir;
    // One place for each level that is listed: the reductions of a trial, the parameters of the
    // first source, and the trials themselves. The second has to be in T1, since the parameter
    // names are taken from the first source.
    const struct
    {
        const char* group; // where the link is
        const char* outcome;
    } places[] = {
        {"Trials/T2/Reductions", "it was left out of the gathered sources"},
        {"Trials/T1/Reductions/R/Parameters", "it was left out of the gathered parameters"},
        {"Trials", "it was left out of the gathered trials"},
    };
    // Each reference of a gathered set, as the values of its region, and how many there are.
    const std::string references = R"(for name in ("Experiments", "Selected"):
    refs = f["Out/Parameters/P1/" + name][()]
    print(name, len(refs), ";".join(",".join(repr(float(v)) for v in f[r][r].flat) for r in refs)))";
    // Each group between semicolons is one reference: two rows for an experiment, one value for a
    // selected entry, T1 before T2.
    const std::string expected =
        "Experiments 6 100.0,110.0;101.0,111.0;102.0,112.0;200.0,210.0;201.0,211.0;202.0,212.0\n"
        "Selected 6 100.0;101.0;102.0;200.0;201.0;202.0";
    for (const ostrana_testing::link_leading_nowhere& link :
         ostrana_testing::links_leading_nowhere((dir / "missing.h5").string()))
        for (const auto& place : places)
        {
            SCOPED_TRACE(std::string(link.kind) + " in " + place.group);
            const std::string file = (dir / "gather.h5").string();
            // The log grows over all rounds of the loop, so the count taken here marks where the
            // lines of this round begin.
            const std::size_t warnings_before = logged("warning").size();
            {
                // The block ends the life of the store and its group, so the file is closed before
                // h5py opens it. Each round starts again from a newly created file.
                ostrana::data_store stored(file, ostrana::data_store::openmode::create);
                ostrana::data_group top = stored.root();
                make_parameter_in(top, "Trials/T1/Reductions/R", "P1", 2, 3, 3, 100.0f);
                make_parameter_in(top, "Trials/T2/Reductions/R", "P1", 2, 3, 3, 200.0f);
                // The link can only be added once both sources exist, because they create the
                // group it goes into.
                ASSERT_TRUE(link.make(top.retrieve_group(place.group).id(), "Broken"));
                // Evaluated directly on the top group of this file rather than through gather(),
                // which has no argument for another store.
                const pembrix::status status = ostrana::callable_builder().evaluate(
                    top, {{"callable_unit", "data-modifier.set-gather"},
                          {"SourceGroups", json::array()},
                          {"DestinationGroup", "Out"},
                          {"ParametersList", json::array()}});
                EXPECT_TRUE(status) << status.message("\n - ");
            }
            EXPECT_EQ(ostrana_testing::h5py_print(OSTRANA_PYTHON, file, references), expected);
            strings warnings = logged("warning");
            warnings.erase(warnings.begin(), warnings.begin() + static_cast<std::ptrdiff_t>(warnings_before));
            EXPECT_EQ(warnings, strings{"The link '" + std::string(place.group) +
                                        "/Broken' leads to no group or set: " + place.outcome});
        }

    // A host without the table that names every link cannot tell such a group from an empty one:
    // the run is refused, naming it, before anything is written.
    make_parameter("Trials/T1/Reductions/R", "P1", 2, 3, 3, 100.0f);
    root.create_group("Trials/T2/Reductions");
    // HDF5 accepts a soft link without looking for its target. It is the only member of the group,
    // which therefore lists nothing. The call returns a negative value on failure.
    ASSERT_TRUE(H5Lcreate_soft("/nowhere", root.retrieve_group("Trials/T2/Reductions").id(), "Broken", H5P_DEFAULT,
                               H5P_DEFAULT) >= 0);
    const pembrix::status status = ostrana_testing::evaluate_through(
        "data-modifier.set-gather", ostrana_testing::host_without_link_names,
        {{"SourceGroups", json::array()}, {"DestinationGroup", "Out"}, {"ParametersList", json::array()}}, root,
        core_log.stream());
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(status.contextual_messages(),
              strings{"Impossible to list the group 'Trials/T2/Reductions': it lists nothing, and this engine cannot "
                      "name its links to tell an empty group from one whose members a link that leads nowhere hides"});
    // T1 alone could have been gathered, but the listing of T2 fails the whole run before the
    // destination is made.
    EXPECT_FALSE(root.exists_group("Out"));
}

TEST_F(SetGather, FailsWithoutSourcesOrWhereNothingCanBeWritten)
{
    make_parameter("First", "Knee", 1, 1, 1, 100.0f);
    root.create_set("Taken", ostrana::data_shape{1}, ostrana::dt_float32);
    root.create_group("Blocked").create_set("Parameters", ostrana::data_shape{1}, ostrana::dt_float32);
    root.create_group("BlockedKnee/Parameters").create_set("Knee", ostrana::data_shape{1}, ostrana::dt_float32);
    // The destinations are blocked one level deeper each time by a set where a group is needed:
    // the destination itself, then its Parameters, then Knee.
    const struct
    {
        strings sources;
        const char* destination;
        strings messages;
    } cases[] = {
        {{"Missing"}, "Out", {"No valid source groups."}},
        {{"First"}, "Taken", {"Error to create the group 'Taken'", "No valid destination_group"}},
        {{"First"}, "", {"No 'DestinationGroup' argument found"}},
        {{"First"}, "Blocked", {"Error to create the group 'Parameters'"}},
        {{"First"}, "BlockedKnee", {"Error to create the group 'Knee'"}},
    };
    for (const auto& c : cases)
    {
        const pembrix::status status = gather(c.sources, {"Knee"}, c.destination);
        EXPECT_EQ(status.value(), 32) << c.destination;
        EXPECT_EQ(messages(status), c.messages) << c.destination;
    }
    // The case without a usable source stops before its destination is created.
    EXPECT_FALSE(root.exists_group("Out"));
}

} // namespace
