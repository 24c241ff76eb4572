// The callable-argument and context tables, called as a plug-in calls them: through the tables
// engine_call returns, with the context as a plain pointer.
#include <ostrana/call_context.h>
#include <ostrana/data_store.h>
#include <ostrana/engine_call.h>
#include <ostrana/flow_operation_builder.h>

#include <pembrix/io_buffer.h>
#include <pembrix/logger_registry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using ostrana::engine_api_id;
using ostrana::engine_array;

namespace {

const ostrana::callable_argument_api& arguments_v1()
{
    return *static_cast<const ostrana::callable_argument_api*>(ostrana::engine_call(engine_api_id::callable_argument_v1));
}

const ostrana::callable_argument_api_v2& arguments_v2()
{
    return *static_cast<const ostrana::callable_argument_api_v2*>(
        ostrana::engine_call(engine_api_id::callable_argument_v2));
}

const ostrana::context_api& context_v1()
{
    return *static_cast<const ostrana::context_api*>(ostrana::engine_call(engine_api_id::context_v1));
}

const ostrana::context_api_v2& context_v2()
{
    return *static_cast<const ostrana::context_api_v2*>(ostrana::engine_call(engine_api_id::context_v2));
}

const ostrana::context_api_v3& context_v3()
{
    return *static_cast<const ostrana::context_api_v3*>(ostrana::engine_call(engine_api_id::context_v3));
}

std::string unknown_argument(const std::string& name)
{
    return "Unknown argument or wrong type used to extract associated value: '" + name + "'";
}

// Releases a record the way a plug-in does, with free.
struct owned_array
{
    ~owned_array()
    {
        if (array.data && array.num_dimensions == 1 && strings)
            for (std::uint64_t i = 0; i < array.num_elements; ++i)
                std::free(static_cast<char**>(array.data)[i]);
        std::free(array.dimensions);
        std::free(array.data);
    }

    engine_array array{};
    bool strings = false;
};

class ArgumentTable : public ::testing::Test
{
protected:
    void store(const std::string& name, ostrana::flow_property_value value, bool provided = true)
    {
        context.arguments.values.emplace(name, std::move(value));
        context.arguments.provided.emplace(name, provided);
    }

    void* plugin_context() { return &context; }

    ostrana::data_store data;
    ostrana::flow_operation_builder builder{"test.unit"};
    ostrana::callable_builder_context context{&builder, data.root(), pembrix::make_default_logger("test.unit")};
};

TEST_F(ArgumentTable, IntegersTruncateTowardZeroAndSaturate)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    const std::pair<double, std::int64_t> cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {0.0, 0},
        {std::nan(""), 0},
        {9223372036854775808.0, max},
        {-9223372036854775808.0, min},
        {1e300, max},
        {-1e300, min},
        {std::numeric_limits<double>::infinity(), max},
        {-std::numeric_limits<double>::infinity(), min},
        {9007199254740993.0, 9007199254740992},
    };
    for (const auto& [stored, expected] : cases)
    {
        context.arguments.values["Value"] = stored;
        EXPECT_EQ(arguments_v1().get_integer(plugin_context(), "Value"), expected) << stored;
    }
    EXPECT_TRUE(context.messages.empty());
}

TEST_F(ArgumentTable, BooleansAreNumbersNotEqualToZero)
{
    const std::pair<double, bool> cases[] = {{std::nan(""), true}, {-0.0, false}, {0.0, false}, {0.5, true}, {-1, true}};
    for (const auto& [stored, expected] : cases)
    {
        context.arguments.values["Flag"] = stored;
        EXPECT_EQ(arguments_v1().get_boolean(plugin_context(), "Flag"), expected) << stored;
    }
}

TEST_F(ArgumentTable, NamesMatchWithoutCase)
{
    store("source", std::string("/Format/Data"));
    store("GAIN", 2.5);
    EXPECT_EQ(arguments_v1().get_number(plugin_context(), "gain"), 2.5);
    owned_array text;
    arguments_v1().get_string(&text.array, plugin_context(), "Source");
    ASSERT_NE(text.array.data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(text.array.data), "/Format/Data");
    EXPECT_EQ(text.array.num_elements, 13u);
    EXPECT_EQ(text.array.num_dimensions, 0u);
    EXPECT_EQ(text.array.dimensions, nullptr);
    EXPECT_TRUE(arguments_v1().is_provided(plugin_context(), "SOURCE"));
    EXPECT_TRUE(context.messages.empty());
}

TEST_F(ArgumentTable, EmptyTextIsOneNulByte)
{
    store("Name", std::string());
    owned_array text;
    EXPECT_EQ(arguments_v1().get_string(&text.array, plugin_context(), "Name"), &text.array);
    EXPECT_EQ(text.array.num_elements, 1u);
    ASSERT_NE(text.array.data, nullptr);
    EXPECT_EQ(static_cast<const char*>(text.array.data)[0], '\0');
}

TEST_F(ArgumentTable, NumericListsInEachForm)
{
    store("Values", std::vector<double>{1.5, -1.5, 0.0});
    owned_array integers, booleans, numbers;
    arguments_v1().get_integer_list(&integers.array, plugin_context(), "Values");
    arguments_v1().get_boolean_list(&booleans.array, plugin_context(), "Values");
    arguments_v1().get_number_list(&numbers.array, plugin_context(), "Values");
    for (const auto* array : {&integers.array, &booleans.array, &numbers.array})
    {
        EXPECT_EQ(array->num_elements, 3u);
        EXPECT_EQ(array->num_dimensions, 1u);
        ASSERT_NE(array->dimensions, nullptr);
        EXPECT_EQ(array->dimensions[0], 3);
    }
    const auto* i = static_cast<const std::int64_t*>(integers.array.data);
    EXPECT_EQ(std::vector<std::int64_t>(i, i + 3), (std::vector<std::int64_t>{1, -1, 0}));
    const auto* b = static_cast<const std::uint8_t*>(booleans.array.data);
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + 3), (std::vector<std::uint8_t>{1, 1, 0}));
    const auto* d = static_cast<const double*>(numbers.array.data);
    EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{1.5, -1.5, 0.0}));
}

TEST_F(ArgumentTable, IntegerListsMapNanAndSaturate)
{
    store("Values", std::vector<double>{std::nan(""), 1e30, -1e30});
    owned_array integers;
    arguments_v1().get_integer_list(&integers.array, plugin_context(), "Values");
    const auto* i = static_cast<const std::int64_t*>(integers.array.data);
    EXPECT_EQ(std::vector<std::int64_t>(i, i + 3),
              (std::vector<std::int64_t>{0, std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min()}));
}

TEST_F(ArgumentTable, EmptyListHasADimensionOfZeroAndNoData)
{
    store("Values", std::vector<double>{});
    owned_array numbers;
    arguments_v1().get_number_list(&numbers.array, plugin_context(), "Values");
    EXPECT_EQ(numbers.array.num_elements, 0u);
    EXPECT_EQ(numbers.array.num_dimensions, 1u);
    ASSERT_NE(numbers.array.dimensions, nullptr);
    EXPECT_EQ(numbers.array.dimensions[0], 0);
    EXPECT_EQ(numbers.array.data, nullptr);
}

TEST_F(ArgumentTable, StringListsAreSeparateCopies)
{
    store("Names", std::vector<std::string>{"LASI", "", "RASI"});
    owned_array names;
    names.strings = true;
    arguments_v1().get_string_list(&names.array, plugin_context(), "names");
    ASSERT_EQ(names.array.num_elements, 3u);
    EXPECT_EQ(names.array.dimensions[0], 3);
    auto** texts = static_cast<char**>(names.array.data);
    EXPECT_STREQ(texts[0], "LASI");
    EXPECT_STREQ(texts[1], "");
    EXPECT_STREQ(texts[2], "RASI");
}

TEST_F(ArgumentTable, MissingOrMistypedArgumentsGiveZeroAndOneMessageEach)
{
    store("Text", std::string("x"));
    store("Number", 1.0);
    EXPECT_EQ(arguments_v1().get_number(plugin_context(), "Text"), 0.0);
    EXPECT_EQ(arguments_v1().get_integer(plugin_context(), "Missing"), 0);
    owned_array text, list, strings;
    arguments_v1().get_string(&text.array, plugin_context(), "Number");
    arguments_v1().get_number_list(&list.array, plugin_context(), "Number");
    arguments_v1().get_string_list(&strings.array, plugin_context(), "Text");
    for (const auto* array : {&text.array, &list.array, &strings.array})
    {
        EXPECT_EQ(array->num_elements, 0u);
        EXPECT_EQ(array->num_dimensions, 0u);
        EXPECT_EQ(array->dimensions, nullptr);
        EXPECT_EQ(array->data, nullptr);
    }
    EXPECT_EQ(context.messages, (std::vector<std::string>{unknown_argument("Text"), unknown_argument("Missing"),
                                                          unknown_argument("Number"), unknown_argument("Number"),
                                                          unknown_argument("Text")}));
}

TEST_F(ArgumentTable, ArgumentWithoutValueIsMissingWithoutMessage)
{
    store("Optional", ostrana::flow_property_value{}, false);
    EXPECT_EQ(arguments_v1().get_number(plugin_context(), "Optional"), 0.0);
    EXPECT_FALSE(arguments_v1().get_boolean(plugin_context(), "optional"));
    EXPECT_TRUE(context.messages.empty());
}

TEST_F(ArgumentTable, ProvidedFlags)
{
    store("Given", 1.0, true);
    store("Defaulted", 2.0, false);
    EXPECT_TRUE(arguments_v1().is_provided(plugin_context(), "given"));
    EXPECT_FALSE(arguments_v1().is_provided(plugin_context(), "Defaulted"));
    EXPECT_FALSE(arguments_v1().is_provided(plugin_context(), "Unknown"));
    EXPECT_TRUE(context.messages.empty());
}

TEST_F(ArgumentTable, ContextualMessagesArePrintfFormatted)
{
    arguments_v1().add_contextual_message(plugin_context(), "Frame %d of %s", 3, "LASI");
    context_v1().add_contextual_message(plugin_context(), "%s", std::string(3000, 'y').c_str());
    context_v1().add_contextual_message(plugin_context(), "no arguments {}");
    ASSERT_EQ(context.messages.size(), 3u);
    EXPECT_EQ(context.messages[0], "Frame 3 of LASI");
    EXPECT_EQ(context.messages[1], std::string(3000, 'y'));
    EXPECT_EQ(context.messages[2], "no arguments {}");
}

TEST_F(ArgumentTable, DeclarationsGoToTheBuilder)
{
    arguments_v1().add_property(plugin_context(), "Gain: number = 2", false);
    arguments_v2().add_property(plugin_context(), "Name: string", true);
    std::vector<std::string> errors;
    auto operation = builder.finalize(&errors);
    ASSERT_TRUE(operation);
    ASSERT_EQ(operation->properties().size(), 2u);
    EXPECT_EQ(operation->properties()[0].name(), "Gain");
    EXPECT_FALSE(operation->properties()[0].is_required());
    EXPECT_EQ(operation->properties()[1].name(), "Name");
    EXPECT_TRUE(operation->properties()[1].is_required());
}

TEST_F(ArgumentTable, RootGroupLogStreamAndNoDevice)
{
    ostrana::data_group_contextualized* group = nullptr;
    EXPECT_EQ(arguments_v1().get_root_group(&group, plugin_context()), &group);
    EXPECT_EQ(group, context.groups[0]);
    EXPECT_EQ(group->owner, &context);

    ostrana::log_stream_contextualized* log = nullptr;
    EXPECT_EQ(arguments_v2().get_log_stream(&log, plugin_context()), &log);
    EXPECT_EQ(log, context.log.get());

    pembrix::io_buffer other;
    pembrix::io_device* device = &other; // overwritten
    EXPECT_EQ(context_v1().get_device(&device, plugin_context()), &device);
    EXPECT_EQ(device, nullptr);
}

class FormatHandlerContext : public ::testing::Test
{
protected:
    void* plugin_context() { return &context; }

    ostrana::data_store data;
    pembrix::io_buffer device;
    ostrana::data_format_handler_context context{&device, data.root(), pembrix::make_default_logger("handler")};
};

TEST_F(FormatHandlerContext, DeviceRootAndStream)
{
    pembrix::io_device* given = nullptr;
    context_v2().get_device(&given, plugin_context());
    EXPECT_EQ(given, &device);
    ostrana::data_group_contextualized* group = nullptr;
    context_v2().get_root_group(&group, plugin_context());
    EXPECT_EQ(group, context.groups[0]);
    ostrana::log_stream_contextualized* log = nullptr;
    context_v2().get_log_stream(&log, plugin_context());
    EXPECT_EQ(log, context.log.get());
}

TEST_F(FormatHandlerContext, ArgumentSlotsFindNothing)
{
    EXPECT_EQ(arguments_v1().get_number(plugin_context(), "Gain"), 0.0);
    EXPECT_FALSE(arguments_v1().get_boolean(plugin_context(), "Flag"));
    owned_array text;
    arguments_v1().get_string(&text.array, plugin_context(), "Name");
    EXPECT_EQ(text.array.data, nullptr);
    EXPECT_FALSE(arguments_v1().is_provided(plugin_context(), "Gain"));
    arguments_v1().add_property(plugin_context(), "Gain: number", true);
    EXPECT_EQ(context.messages,
              (std::vector<std::string>{unknown_argument("Gain"), unknown_argument("Flag"), unknown_argument("Name")}));
}

TEST(ArgumentTables, SecondVersionAppendsTheLogStreamSlot)
{
    const auto& v1 = arguments_v1();
    const auto& v2 = arguments_v2();
    EXPECT_NE(static_cast<const void*>(&v1), static_cast<const void*>(&v2));
    EXPECT_EQ(v1.add_property, v2.add_property);
    EXPECT_EQ(v1.get_root_group, v2.get_root_group);
    EXPECT_EQ(v1.get_boolean, v2.get_boolean);
    EXPECT_EQ(v1.get_integer, v2.get_integer);
    EXPECT_EQ(v1.get_number, v2.get_number);
    EXPECT_EQ(v1.get_string, v2.get_string);
    EXPECT_EQ(v1.get_boolean_list, v2.get_boolean_list);
    EXPECT_EQ(v1.get_integer_list, v2.get_integer_list);
    EXPECT_EQ(v1.get_number_list, v2.get_number_list);
    EXPECT_EQ(v1.get_string_list, v2.get_string_list);
    EXPECT_EQ(v1.add_contextual_message, v2.add_contextual_message);
    EXPECT_EQ(v1.is_provided, v2.is_provided);
    EXPECT_NE(v2.get_log_stream, nullptr);
    EXPECT_EQ(v1.get_root_group, context_v1().get_root_group);
    EXPECT_EQ(v1.add_contextual_message, context_v1().add_contextual_message);
    EXPECT_EQ(v2.get_log_stream, context_v2().get_log_stream);
    EXPECT_EQ(context_v1().get_device, context_v2().get_device);
}

TEST(ContextTables, TheThirdVersionAppendsTheReleaseOfAHandle)
{
    const auto& v2 = context_v2();
    const auto& v3 = context_v3();
    EXPECT_EQ(v3.get_root_group, v2.get_root_group);
    EXPECT_EQ(v3.get_device, v2.get_device);
    EXPECT_EQ(v3.add_contextual_message, v2.add_contextual_message);
    EXPECT_EQ(v3.get_log_stream, v2.get_log_stream);
    EXPECT_NE(v3.release_handle, nullptr);
}

TEST_F(ArgumentTable, AReleasedHandleLeavesTheContext)
{
    ostrana::data_group_contextualized* root = nullptr;
    context_v3().get_root_group(&root, plugin_context());
    const auto* groups =
        static_cast<const ostrana::data_group_api*>(ostrana::engine_call(engine_api_id::data_group_v1));
    ostrana::data_group_contextualized* child = nullptr;
    groups->create_group(&child, root, "Child");
    ASSERT_EQ(context.groups.size(), 2u);
    context_v3().release_handle(plugin_context(), child);
    context_v3().release_handle(plugin_context(), root);
    context_v3().release_handle(plugin_context(), nullptr);
    context_v3().release_handle(nullptr, root);
    ASSERT_EQ(context.groups.size(), 1u);
    EXPECT_EQ(context.groups[0], root);
    EXPECT_TRUE(data.root().exists_group("Child"));
}

} // namespace
