// The importer with handlers of the test process: the device test, the choice by identifier,
// content and extension, the kept choice, the stages with their contexts, logs and statuses, the
// muted history and the removal of what a failed import created.
#include "import_export_test_support.h"

#include <ostrana/data_errc.h>
#include <ostrana/data_importer.h>
#include <ostrana/data_store.h>
#include <ostrana/engine_call.h>
#include <ostrana/engine_record.h>

#include <pembrix/io_buffer.h>
#include <pembrix/io_file.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <system_error>

using namespace import_export_testing;
using ostrana::data_errc;

namespace {

// A read-only memory device without a name.
struct memory_device
{
    explicit memory_device(std::string bytes = "content") : content(std::move(bytes))
    {
        // The pointer and size come from the member, because the parameter has already been moved
        // from and its state is unspecified.
        device.open(content.data(), static_cast<std::int64_t>(content.size()));
    }

    // Declared ahead of the device, so it is built first and destroyed last: the bytes handed to
    // open are there for as long as the device is.
    std::string content;
    pembrix::io_buffer device;
};

// A file opened for reading; its name is its path.
struct named_device
{
    explicit named_device(const std::string& name, const std::string& content = "content")
    {
        // The stream is a temporary: it is destroyed at the semicolon, which flushes and closes
        // the file before the next line opens it for reading. Binary mode keeps the bytes as given
        // on platforms that translate line ends.
        std::ofstream(dir / name, std::ios::binary) << content;
        device.open(dir / name, pembrix::io_device::in);
    }

    // Members are destroyed in reverse order, so the device goes before the directory that holds
    // its file.
    ostrana_testing::temp_dir dir;
    pembrix::io_file device;
};

// Groups and sets handed out through the engine's data tables, as a format handler gets them; the
// creation slots mark what they created.
const ostrana::data_group_api& group_table()
{
    // engine_call returns an untyped pointer, so the cast has to name the table type that belongs
    // to the id passed; the compiler cannot check the pair.
    return *static_cast<const ostrana::data_group_api*>(ostrana::engine_call(ostrana::engine_api_id::data_group_v1));
}

// The path is relative to the first group of the context, which is the destination of the import,
// and may span levels, as in "New/Sub". The result refers to the handle inside the context's own
// object rather than to a copy.
ostrana::data_group& create_group(ostrana::data_format_handler_context& context, const std::string& path)
{
    ostrana::data_group_contextualized* group = nullptr;
    group_table().create_group(&group, context.groups[0], path.c_str());
    return group->handle;
}

// Reaches a group that exists already through the retrieve slot, so that a test can write on it
// without any creation call being involved.
ostrana::data_group& retrieve_group(ostrana::data_format_handler_context& context, const std::string& path)
{
    ostrana::data_group_contextualized* group = nullptr;
    group_table().retrieve_group(&group, context.groups[0], path.c_str());
    return group->handle;
}

// Asks for a one-dimensional set of two elements. The outcome of the call is dropped, so a refused
// creation does not change what the handler returns: the tests choose that result separately.
void create_set(ostrana::data_format_handler_context& context, const std::string& path)
{
    const auto& sets = *static_cast<const ostrana::data_set_api*>(ostrana::engine_call(ostrana::engine_api_id::data_set_v1));
    ostrana::data_set_contextualized* set = nullptr;
    const std::int64_t dimensions[] = {2};
    sets.create_set(&set, context.groups[0], path.c_str(), dimensions, 1);
}

TEST(ImporterDevice, NoHandlerLoaded)
{
    // No plug-in is constructed in this test, so a valid, readable device is all the importer has
    // and the status can only be about the handlers.
    memory_device memory;
    ostrana::data_importer importer(&memory.device);
    const auto status = importer.detect_format();
    EXPECT_EQ(code_of(status), 32);
    EXPECT_EQ(status.category_message(), "No handler found to support the given I/O device and/or format");
    EXPECT_TRUE(status.contextual_messages().empty());
    EXPECT_TRUE(ostrana::data_importer::available_formats().empty());
}

TEST(ImporterDevice, MissingClosedOrWriteOnlyDevicesAreRefused)
{
    // A handler that would recognise any content is registered first, so that each refusal below
    // must come from the device and not from a failed search.
    fake_plugin plugin({"org.fake.a"});
    fakes[0].signature = OSTRANA_SIGNATURE_RECOGNISED;

    ostrana::data_importer without_device;
    EXPECT_EQ(code_of(without_device.detect_format()), 2);

    pembrix::io_buffer closed;
    ostrana::data_importer on_closed(&closed);
    EXPECT_EQ(code_of(on_closed.detect_format()), 2);

    char memory[4] = {};
    pembrix::io_buffer write_only;
    // This device is open, unlike the one before, but for output alone: the importer requires a
    // device it can read from.
    write_only.open(memory, sizeof memory, pembrix::io_device::out, false);
    ostrana::data_importer on_write_only(&write_only);
    const auto status = on_write_only.detect_format();
    EXPECT_EQ(code_of(status), 2);
    EXPECT_EQ(status.category_message(), "No valid I/O device to perform operations on it");
    // Covers all three importers above: the device is tested before any handler is asked for a
    // signature.
    EXPECT_EQ(fakes[0].signature_calls, 0);
}

class ImporterChoice : public ::testing::Test
{
protected:
    // The destination for the tests that go on to run a stage. Handlers are registered by each
    // test, since the order in which they are listed is what many of the choices depend on.
    ostrana::data_store store;
};

TEST_F(ImporterChoice, IdentifierIsAPrefixAndTheContentMustAgree)
{
    fake_plugin plugin({"org.c3d.rejects", "org.c3d.c3d", "org.other"});
    fakes[0].signature = 0;
    fakes[1].signature = OSTRANA_SIGNATURE_RECOGNISED;
    fakes[2].signature = OSTRANA_SIGNATURE_RECOGNISED;
    memory_device memory;
    // "org.c3d" is the start of the first two identifiers and not of "org.other". The first
    // handler does not recognise the content and the second does, so the second runs the stage and
    // the third is not even asked.
    ostrana::data_importer importer(&memory.device, "org.c3d");
    EXPECT_TRUE(importer.read_metadata(store.root()));
    EXPECT_EQ(fakes[0].signature_calls, 1); // passed over
    EXPECT_EQ(fakes[0].transfer_calls, 0);
    EXPECT_EQ(fakes[1].transfer_calls, 1);
    EXPECT_EQ(fakes[2].signature_calls, 0);
    // The format stays the text that was requested; it is not replaced by the full identifier
    // "org.c3d.c3d" of the chosen handler.
    EXPECT_EQ(importer.format(), "org.c3d");
}

TEST_F(ImporterChoice, IdentifierWithUnrecognisedContentNeedsTheExtension)
{
    fake_plugin plugin({"org.fake.a"});
    fakes[0].signature = OSTRANA_SIGNATURE_TRY_EXTENSION;
    fakes[0].claims_extension = true;

    // Without a name there is nothing to compare an extension with, so the handler's request to
    // try the extension leads nowhere and the result is 32, though it would have claimed one.
    memory_device nameless;
    ostrana::data_importer by_content(&nameless.device, "org.fake");
    EXPECT_EQ(code_of(by_content.detect_format()), 32);
    EXPECT_EQ(fakes[0].extension_calls, 0);

    named_device file("take.fake");
    ostrana::data_importer by_name(&file.device, "org.fake");
    EXPECT_TRUE(by_name.detect_format());
    ASSERT_EQ(fakes[0].extension_names.size(), 1u);
    // The handler receives the whole path of the device, not just the file name or the part after
    // the dot.
    EXPECT_EQ(fakes[0].extension_names[0], (file.dir / "take.fake").string());
}

TEST_F(ImporterChoice, ContentChoosesTheFirstHandlerThatRecognisesIt)
{
    fake_plugin plugin({"org.fake.a", "org.fake.b", "org.fake.c"});
    fakes[1].signature = OSTRANA_SIGNATURE_RECOGNISED;
    // The handler may report a more precise text than its identifier; that text becomes the
    // importer's format when the content made the choice.
    fakes[1].reported = "org.fake.b.version2";
    fakes[2].signature = OSTRANA_SIGNATURE_RECOGNISED;
    memory_device memory;
    ostrana::data_importer importer(&memory.device);
    EXPECT_TRUE(importer.detect_format());
    EXPECT_EQ(importer.format(), "org.fake.b.version2");
    EXPECT_EQ(fakes[0].signature_calls, 1);
    // The search ends at the second handler, so the third is not asked although it would recognise
    // the content too.
    EXPECT_EQ(fakes[2].signature_calls, 0);
}

TEST_F(ImporterChoice, HandlerReportingNoTextGivesItsIdentifier)
{
    // The reported text is left unset here, in contrast to the previous test, so format has to
    // fall back on the identifier.
    fake_plugin plugin({"org.fake.a"});
    fakes[0].signature = OSTRANA_SIGNATURE_RECOGNISED;
    memory_device memory;
    ostrana::data_importer importer(&memory.device);
    EXPECT_TRUE(importer.detect_format());
    EXPECT_EQ(importer.format(), "org.fake.a");
}

TEST_F(ImporterChoice, ExtensionDecidesAmongHandlersThatAskedForIt)
{
    fake_plugin plugin({"org.fake.a", "org.fake.b", "org.fake.c"});
    // No handler recognises the content, but the first and third ask for the extension. Of these
    // two candidates the first does not claim "take.c" and the third does, so the third wins and
    // its reported text becomes the format.
    fakes[0].signature = OSTRANA_SIGNATURE_TRY_EXTENSION;
    fakes[1].claims_extension = true; // did not ask: not consulted while a candidate claims the name
    fakes[2].signature = OSTRANA_SIGNATURE_TRY_EXTENSION;
    fakes[2].claims_extension = true;
    fakes[2].reported = "org.fake.c.by-name";
    named_device file("take.c");
    ostrana::data_importer importer(&file.device);
    EXPECT_TRUE(importer.detect_format());
    EXPECT_EQ(importer.format(), "org.fake.c.by-name");
    EXPECT_EQ(fakes[0].extension_calls, 1);
    EXPECT_EQ(fakes[1].extension_calls, 0);
}

TEST_F(ImporterChoice, KnownExtensionWithUnknownContentLooksCorrupted)
{
    fake_plugin plugin({"org.fake.a", "org.fake.b"});
    // This handler claims the name without having recognised the content or asked for the
    // extension. That is not enough to choose it, but it turns the answer from 32, no handler,
    // into 4, known extension with unknown content.
    fakes[1].claims_extension = true;
    named_device file("take.b");
    ostrana::data_importer importer(&file.device);
    const auto status = importer.detect_format();
    EXPECT_EQ(code_of(status), 4);
    EXPECT_EQ(status.category_message(), "The content of your device might be corrupted as no handler signature "
                                         "was found but the extension is known");
    EXPECT_EQ(importer.format(), "");
    // Nothing was chosen, so the next call looks again.
    EXPECT_EQ(code_of(importer.detect_format()), 4);
    // One signature call for each of the two detections: a failed search leaves nothing behind
    // that would shorten the next one.
    EXPECT_EQ(fakes[1].signature_calls, 2);
}

TEST_F(ImporterChoice, NamelessDeviceSkipsBothNamePasses)
{
    fake_plugin plugin({"org.fake.a", "org.fake.b"});
    // The first handler would win the pass over candidates, and the second would cause code 4 in
    // the pass for known extensions. With no name to pass on, neither is consulted and the result
    // is 32.
    fakes[0].signature = OSTRANA_SIGNATURE_TRY_EXTENSION;
    fakes[0].claims_extension = true;
    fakes[1].claims_extension = true;
    memory_device memory;
    ostrana::data_importer importer(&memory.device);
    EXPECT_EQ(code_of(importer.detect_format()), 32);
    EXPECT_EQ(fakes[0].extension_calls + fakes[1].extension_calls, 0);
}

TEST_F(ImporterChoice, ExportOnlyHandlersAreNotAsked)
{
    fake_plugin plugin({"org.fake.a"});
    fakes[0].capabilities = OSTRANA_DATA_FORMAT_CAN_EXPORT;
    // Its signature would match, so the refusal below can only follow from the missing import
    // capability, which is looked at before the content.
    fakes[0].signature = OSTRANA_SIGNATURE_RECOGNISED;
    memory_device memory;
    ostrana::data_importer importer(&memory.device);
    EXPECT_EQ(code_of(importer.detect_format()), 32);
    EXPECT_EQ(fakes[0].signature_calls, 0);
}

TEST_F(ImporterChoice, ChoiceIsKeptUntilTheFormatChanges)
{
    fake_plugin plugin({"org.fake.a"});
    fakes[0].signature = OSTRANA_SIGNATURE_RECOGNISED;
    memory_device first;
    memory_device second("other content");
    ostrana::data_importer importer(&first.device);
    EXPECT_TRUE(importer.detect_format());
    EXPECT_TRUE(importer.read(store.root()));
    // Changing the device does not drop the choice: the handler found for the first device is used
    // for the second without looking at its content.
    importer.set_device(&second.device);
    EXPECT_TRUE(importer.detect_format());
    importer.set_format("org.fake.a"); // the text the choice reported: the same
    EXPECT_TRUE(importer.detect_format());
    EXPECT_EQ(fakes[0].signature_calls, 1);

    // "org.fake" would lead to the same handler, but the text differs from the current format
    // "org.fake.a", and that alone discards the choice. The signature count therefore rises from 1
    // to 2.
    importer.set_format("org.fake");
    EXPECT_TRUE(importer.detect_format());
    EXPECT_EQ(fakes[0].signature_calls, 2);
}

TEST_F(ImporterChoice, KeptChoiceFollowsItsKeyInTheRegistry)
{
    memory_device memory;
    // Declared outside the blocks below so that it outlives both plug-ins; each plug-in's
    // registration lasts until the end of its block.
    ostrana::data_importer importer(&memory.device);
    {
        fake_plugin plugin({"org.fake.a"});
        fakes[0].signature = OSTRANA_SIGNATURE_RECOGNISED;
        EXPECT_TRUE(importer.detect_format());
    }
    // Plug-ins loaded again number their entries from the start: the key is taken as it is,
    // without detection, whatever handler holds it now.
    {
        fake_plugin reloaded({"org.fake.reloaded"});
        EXPECT_TRUE(importer.detect_format());
        // The count is still the one call made in the first block; a new detection would have made
        // it 2.
        EXPECT_EQ(fakes[0].signature_calls, 1);
    }
    // Held by no registration: chosen anew, and no handler is left to answer.
    EXPECT_EQ(code_of(importer.detect_format()), 32);
}

TEST(ImporterFormats, AvailableFormatsAreSortedWithDuplicates)
{
    fake_plugin first({"org.zeta", "org.alpha", "org.export.only"});
    // The export-only entry must be missing from the list, while "org.alpha", registered by both
    // plug-ins, must appear twice: the names are neither merged nor reduced to one per identifier.
    fakes[2].capabilities = OSTRANA_DATA_FORMAT_CAN_EXPORT;
    fake_plugin second({"org.alpha"}, 91, 200, 3);
    fakes[3].capabilities = OSTRANA_DATA_FORMAT_CAN_IMPORT;
    EXPECT_EQ(ostrana::data_importer::available_formats(),
              (std::vector<std::string>{"org.alpha", "org.alpha", "org.zeta"}));
}

class ImportRun : public ::testing::Test
{
protected:
    // Recording is started for every test of the fixture, so that an empty history can be put down
    // to muting and not to a recorder that was off.
    ImportRun() { record_history(); }

    // The observer is shared by the whole process, so a mute left behind by one import would
    // silence the operations that follow it.
    void expect_unmuted() { EXPECT_FALSE(ostrana::history_observer::instance().muted()); }

    default_sink_capture log;
    ostrana::data_store store;
    // Has to stay above the importer, whose initialiser takes the address of this device.
    memory_device memory;
    fake_plugin plugin {{"org.fake.a"}};
    ostrana::data_importer importer {&memory.device};

    // Detection succeeds by default, so the tests below set just the stage functions they are
    // about and see the outcome of the stage itself.
    void SetUp() override { fakes[0].signature = OSTRANA_SIGNATURE_RECOGNISED; }
};

TEST_F(ImportRun, InvalidDestinationIsRefusedBeforeAnyHandlerFunction)
{
    for (auto stage : {&ostrana::data_importer::read, &ostrana::data_importer::read_metadata,
                       &ostrana::data_importer::read_data})
    {
        // A default-constructed group stands for a destination that does not exist. All three
        // entry points must refuse it on their own, since each can be called without the others.
        const auto status = (importer.*stage)(ostrana::data_group());
        EXPECT_EQ(code_of(status), 128);
        EXPECT_EQ(status.category_message(), "Invalid destination to import content");
    }
    EXPECT_EQ(fakes[0].signature_calls, 0);
    expect_unmuted();
}

TEST_F(ImportRun, ReadMutesTheHistoryAndStagesAloneDoNot)
{
    // Serves as both stages and records one operation per run, so the size of the history tells
    // how many stages ran unmuted.
    const auto record = [](ostrana::data_format_handler_context& context) {
        ostrana::record_engine_operation(context.id, "create_group", "{}", {}, 1, 2);
        return true;
    };
    fakes[0].read_metadata = record;
    fakes[0].read_data = record;

    EXPECT_TRUE(importer.read(store.root()));
    expect_unmuted();
    EXPECT_EQ(fakes[0].muted_during_transfer, (std::vector<bool>{true, true}));
    EXPECT_TRUE(ostrana::history_observer::instance().retrieve_history().value().empty());

    EXPECT_TRUE(importer.read_metadata(store.root()));
    EXPECT_TRUE(importer.read_data(store.root()));
    // The list keeps growing over the test: the first two entries are the stages of read, the last
    // two the stages called alone.
    EXPECT_EQ(fakes[0].muted_during_transfer, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(ostrana::history_observer::instance().retrieve_history().value().size(), 2u);
}

TEST_F(ImportRun, ReadLeavesTheHistoryUnmutedEvenIfItWasMuted)
{
    // The importer does not restore the state it found: after read the history is unmuted,
    // whatever it was before.
    ostrana::history_observer::instance().mute();
    EXPECT_TRUE(importer.read(store.root()));
    expect_unmuted();
}

TEST_F(ImportRun, EachStageGetsAFreshContextOnTheDestination)
{
    // The same checks run in both stages. The first run leaves a message and a created group
    // behind, so a context reused for the second would fail the test on its messages.
    const auto check = [this](ostrana::data_format_handler_context& context) {
        EXPECT_EQ(context.groups.size(), 1u);
        EXPECT_TRUE(context.groups[0]->handle == store.root());
        EXPECT_TRUE(context.messages.empty());
        // The stage is called directly and not from a recorded operation, so it has no id to pass
        // on as a parent.
        EXPECT_TRUE(context.id.is_nil());
        EXPECT_EQ(context.device, &memory.device);
        EXPECT_EQ(context.log->stream->name(), "org.fake.a@2.0.0");
        create_group(context, "Made");
        context.messages.push_back("note");
        return true;
    };
    fakes[0].read_metadata = check;
    fakes[0].read_data = check;
    EXPECT_TRUE(importer.read_metadata(store.root()));
    EXPECT_TRUE(importer.read_data(store.root()));
    EXPECT_EQ(fakes[0].transfer_calls, 2);
    // The second stage uses the handler chosen for the first, without another look at the content.
    EXPECT_EQ(fakes[0].signature_calls, 1);
}

TEST_F(ImportRun, FailedMetadataStopsTheReadWithItsMessages)
{
    fakes[0].read_metadata = [](ostrana::data_format_handler_context& context) {
        context.messages.push_back("first");
        context.messages.push_back("second");
        return false;
    };
    const auto status = importer.read(store.root());
    EXPECT_EQ(code_of(status), 8);
    EXPECT_EQ(status.category_message(),
              "The content of your device might be corrupted as an error occurred during metadata extraction");
    // The handler's messages reach the caller unchanged and in the order they were added.
    EXPECT_EQ(status.contextual_messages(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(fakes[0].transfer_calls, 1); // no data stage
    EXPECT_TRUE(log.contains("[org.fake.a@2.0.0] [info] Launching import..."));
    // This line is logged after a failure as well, so it marks the end of the run and says nothing
    // about its success.
    EXPECT_TRUE(log.contains("[org.fake.a@2.0.0] [info] Import finished"));
    EXPECT_TRUE(log.contains("[org.fake.a@2.0.0] [error] Failure(s) when importing from data format 'org.fake.a':"));
    EXPECT_TRUE(log.contains("[error]  - first"));
    EXPECT_TRUE(log.contains("[error]  - second"));
}

TEST_F(ImportRun, FailedDataStageAlsoGivesCode8)
{
    // The code does not tell the two stages apart: a failure here gives the same 8 as one in the
    // metadata stage, and the handler's messages carry the difference.
    fakes[0].read_data = [](ostrana::data_format_handler_context& context) {
        context.messages.push_back("bad data");
        return false;
    };
    const auto status = importer.read_data(store.root());
    EXPECT_EQ(code_of(status), 8);
    EXPECT_EQ(status.contextual_messages(), (std::vector<std::string>{"bad data"}));
}

TEST_F(ImportRun, SuccessWithMessagesLogsThemAndSucceeds)
{
    // The return value decides the status, not the presence of messages. They are still logged,
    // under the same heading as real failures.
    fakes[0].read_metadata = [](ostrana::data_format_handler_context& context) {
        context.messages.push_back("only a warning");
        return true;
    };
    EXPECT_TRUE(importer.read(store.root()));
    EXPECT_TRUE(log.contains("Failure(s) when importing from data format 'org.fake.a':"));
    EXPECT_TRUE(log.contains(" - only a warning"));
}

TEST_F(ImportRun, FailedImportRemovesOnlyWhatItCreated)
{
    ostrana::data_group root = store.root();
    ostrana::data_group old = root.create_group("Old");
    // "Old" and "Kept" are there before the import, so they must survive it even though the
    // handler names both of them in creation calls.
    old.create_set("Kept", ostrana::data_shape({2}), ostrana::dt_float32);
    fakes[0].read_metadata = [](ostrana::data_format_handler_context& context) {
        ostrana::data_group& found = retrieve_group(context, "Old");
        found.create_attribute("Written", ostrana::data_shape(), ostrana::dt_int32);
        create_group(context, "Old");     // exists: only found
        create_group(context, "New/Sub"); // makes New and Sub
        create_group(context, "New/Sub/Deeper");
        create_set(context, "Old/Fresh");
        create_set(context, "Old/Kept"); // exists: refused by the store, created nothing
        // Names a set below a group that does not exist, so the group "Elsewhere" comes into being
        // on the way and has to be removed too.
        create_set(context, "Elsewhere/Set");
        return false;
    };
    // The refused name makes the failure the destination's.
    EXPECT_EQ(code_of(importer.read(root)), 128);
    EXPECT_TRUE(root.exists_group("Old"));
    EXPECT_TRUE(root.exists_set("Old/Kept"));
    // Attributes written on objects that existed are not undone.
    EXPECT_TRUE(old.exists_attribute("Written"));
    // "New" with everything below it and "Elsewhere" are gone, although the handler made the
    // deeper groups and the set by path and not one level at a time.
    EXPECT_EQ(root.list_object_children_name(), (std::vector<std::string>{"Old"}));
    EXPECT_EQ(old.list_object_children_name(), (std::vector<std::string>{"Kept"}));
}

TEST_F(ImportRun, ANameTheDestinationHoldsAlreadyMakesTheFailureTheDestinations)
{
    ostrana::data_group root = store.root();
    root.create_set("Points", ostrana::data_shape({2}), ostrana::dt_float32);
    root.create_group("Format");
    // Three ways to collide with existing content: a set where a set is, a set where a group is,
    // and a group below something that is a set.
    const std::function<void(ostrana::data_format_handler_context&)> refusals[] = {
        [](ostrana::data_format_handler_context& context) { create_set(context, "Points"); },
        [](ostrana::data_format_handler_context& context) { create_set(context, "Format"); },
        [](ostrana::data_format_handler_context& context) { create_group(context, "Points/Inner"); },
    };
    for (std::size_t i = 0; i < std::size(refusals); ++i)
    {
        // The reference capture is sound because the array outlives the loop and read runs the
        // function before the next pass replaces it.
        fakes[0].read_metadata = [&refusal = refusals[i]](ostrana::data_format_handler_context& context) {
            refusal(context);
            context.messages.push_back("The name is taken");
            return false;
        };
        const auto status = importer.read(root);
        EXPECT_EQ(code_of(status), 128) << i;
        EXPECT_EQ(status.category_message(), "Invalid destination to import content") << i;
        // The handler's own message is kept even though the code names the destination and not the
        // content.
        EXPECT_EQ(status.contextual_messages(), std::vector<std::string>{"The name is taken"}) << i;
    }
    // A creation refused for another reason, and a name that was only found, leave the content at fault.
    fakes[0].read_metadata = [](ostrana::data_format_handler_context& context) {
        create_group(context, "Format");
        // An empty name cannot be taken by an existing object, so this refusal does not count as a
        // collision; together with the group merely found above, the code remains 8.
        create_set(context, "");
        return false;
    };
    EXPECT_EQ(code_of(importer.read(root)), 8);
}

TEST_F(ImportRun, FailedImportIntoAFreshGroupLeavesItEmpty)
{
    ostrana::data_group fresh = store.root().create_group("Fresh");
    // The metadata stage is left as it is and the failure comes in the second stage, so this
    // covers creations made there, including a set inside a group made in the same run.
    fakes[0].read_data = [](ostrana::data_format_handler_context& context) {
        create_group(context, "A/B");
        create_set(context, "A/B/X");
        create_set(context, "Y");
        return false;
    };
    EXPECT_EQ(code_of(importer.read(fresh)), 8);
    // The destination itself was made before the import and remains usable; its two new children
    // "A" and "Y" are what is removed.
    EXPECT_TRUE(fresh.list_object_children_name().empty());
}

TEST_F(ImportRun, ExceptionPassesThroughWithHistoryUnmutedAndCreationsRemoved)
{
    // The return type is spelled out because the body has no return statement: it would otherwise
    // be deduced as void, which does not fit a function returning bool.
    fakes[0].read_metadata = [](ostrana::data_format_handler_context& context) -> bool {
        create_group(context, "Partial");
        throw std::system_error(std::make_error_code(std::io_errc::stream));
    };
    // The exception reaches the caller with its type intact and is not turned into a status. The
    // two checks after it show that unmuting and removal also happen when the stage is left this
    // way.
    EXPECT_THROW(importer.read(store.root()), std::system_error);
    expect_unmuted();
    EXPECT_FALSE(store.root().exists_group("Partial"));
}

} // namespace
