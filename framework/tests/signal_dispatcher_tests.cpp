// The signal dispatcher: publishing in registration order, deferred actions, failures during an
// update, and the bucket table behind it.
#include "probe/event_probe.h"
#include "probe/previous_event_probe.h"
#include "signal_dispatcher_other_unit.h"

#include <pembrix/signal_dispatcher.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace pembrix;

namespace {

// Opens the protected members to the tests, as an application's own dispatcher would use them.
class test_dispatcher : public signal_dispatcher
{
public:
    using signal_dispatcher::delay_event;
    using signal_dispatcher::is_updating;
};

// Each N makes a separate event type whose payload defaults to N, so a value heard by a listener
// also tells which type it came from.
template <int N>
struct numbered_event
{
    int payload = N;
};

struct text_event
{
    std::string text;
};

// Named like the type local to the other source file, holding a text where that one holds a number.
struct progress
{
    std::string text;
};

// Fills slots in the bucket table tests, which only insert and find handlers, so publishing has
// nothing to do.
struct idle_handler final : event_handler
{
    void publish() override {}
};

} // namespace

TEST(SignalDispatcher, NewDispatcherUpdatesNothing)
{
    test_dispatcher dispatcher;
    EXPECT_FALSE(dispatcher.is_updating());
    dispatcher.update();
    EXPECT_FALSE(dispatcher.is_updating());
}

// The first use of a type, here its connect call, fixes its place for good. The types are
// connected as 2, text, 1 but queued as 1, a, 2, b. The update goes type by type, giving 2, a, b,
// 1, and within the text type the queue order a, b is kept.
TEST(SignalDispatcher, TypesPublishInTheOrderTheyWereFirstUsed)
{
    test_dispatcher dispatcher;
    std::vector<std::string> heard;
    dispatcher.connect<numbered_event<2>>([&](const auto&) { heard.push_back("2"); });
    dispatcher.connect<text_event>([&](const text_event& e) { heard.push_back(e.text); });
    dispatcher.connect<numbered_event<1>>([&](const auto&) { heard.push_back("1"); });

    dispatcher.enqueue(numbered_event<1>{});
    dispatcher.enqueue(text_event{"a"});
    dispatcher.enqueue(numbered_event<2>{});
    dispatcher.enqueue(text_event{"b"});
    EXPECT_TRUE(heard.empty()); // queued until the update
    dispatcher.update();
    EXPECT_EQ(heard, (std::vector<std::string>{"2", "a", "b", "1"}));

    heard.clear();
    dispatcher.update(); // the queues were emptied
    EXPECT_TRUE(heard.empty());
}

// Delivery runs event by event and, within an event, listener by listener in connection order: x
// reaches both listeners before y reaches the first.
TEST(SignalDispatcher, EveryListenerHearsEveryEvent)
{
    test_dispatcher dispatcher;
    std::vector<std::string> heard;
    dispatcher.connect<text_event>([&](const text_event& e) { heard.push_back("first " + e.text); });
    dispatcher.connect<text_event>([&](const text_event& e) { heard.push_back("second " + e.text); });
    dispatcher.enqueue(text_event{"x"});
    dispatcher.enqueue(text_event{"y"});
    dispatcher.update();
    EXPECT_EQ(heard, (std::vector<std::string>{"first x", "second x", "first y", "second y"}));
}

TEST(SignalDispatcher, ManyTypesKeepTheirHandlersAndOrderAcrossTableGrowth)
{
    test_dispatcher dispatcher;
    std::vector<int> heard;
    // Both folds use the comma operator, which evaluates left to right, so the order of
    // registration is certain. Connecting goes 19 down to 0 while queueing goes 0 up to 19. The
    // expected descending result can therefore come only from the registration order, not from the
    // queueing order or from a type's bucket.
    auto listen = [&]<int... N>(std::integer_sequence<int, N...>) {
        // Registered from the highest number down: 20 types grow the table twice.
        (dispatcher.connect<numbered_event<19 - N>>([&](const auto& e) { heard.push_back(e.payload); }), ...);
        (dispatcher.enqueue(numbered_event<N>{}), ...);
    };
    listen(std::make_integer_sequence<int, 20>{});
    dispatcher.update();
    std::vector<int> expected;
    for (int n = 19; n >= 0; --n)
        expected.push_back(n);
    EXPECT_EQ(heard, expected);
}

// If the two types were taken for one, a text event could be handed to a listener expecting a
// number. The other type cannot be named here, so its connecting and queueing go through functions
// defined in its own source file.
TEST(SignalDispatcher, TypesOfOneNameLocalToTwoSourceFilesAreTwoTypes)
{
    test_dispatcher dispatcher;
    std::vector<std::string> texts;
    std::vector<double> fractions;
    dispatcher.connect<progress>([&](const progress& p) { texts.push_back(p.text); });
    listen_to_other_progress(dispatcher, fractions);
    dispatcher.enqueue(progress{"loading"});
    enqueue_other_progress(dispatcher, 0.25);
    enqueue_other_progress(dispatcher, 0.5);
    dispatcher.enqueue(progress{"done"});
    dispatcher.update();
    EXPECT_EQ(texts, (std::vector<std::string>{"loading", "done"}));
    EXPECT_EQ(fractions, (std::vector<double>{0.25, 0.5}));
}

// Both sides must arrive at the same queue. The tests connect before the probe does, so each of
// the two events is heard by the tests first, whichever side queued it.
TEST(SignalDispatcher, ATypeSharedWithAnotherLibraryIsOneType)
{
    test_dispatcher dispatcher;
    std::vector<std::string> heard;
    dispatcher.connect<event_probe::shared_event>([&](const auto& e) { heard.push_back("tests heard " + e.text); });
    event_probe::listen(dispatcher, heard);
    dispatcher.enqueue(event_probe::shared_event{"from the tests"});
    event_probe::enqueue(dispatcher, "from the probe");
    dispatcher.update();
    EXPECT_EQ(heard, (std::vector<std::string>{"tests heard from the tests", "probe heard from the tests",
                                               "tests heard from the probe", "probe heard from the probe"}));
}

TEST(SignalDispatcher, ATypeSharedWithAModuleBuiltAgainstTheEarlierHeaderIsOneType)
{
    // The tests, a module built against today's header and one built against the header that
    // numbered types by their printed names, all queueing and hearing the same two types.
    using wrapped = event_probe::wrapped<event_probe::shared_event>;
    test_dispatcher dispatcher;
    std::vector<std::string> heard;
    dispatcher.connect<event_probe::shared_event>([&](const auto& e) { heard.push_back("tests heard " + e.text); });
    dispatcher.connect<wrapped>([&](const wrapped& e) { heard.push_back("tests heard wrapped " + e.inner.text); });
    // The order of these two calls matters to the expected list: for each shared event the tests
    // hear first, then the previous module, then the probe.
    previous_event_probe::listen(dispatcher, heard);
    event_probe::listen(dispatcher, heard);
    dispatcher.enqueue(event_probe::shared_event{"from the tests"});
    dispatcher.enqueue(wrapped{{"from the tests"}});
    previous_event_probe::enqueue(dispatcher, "from the previous");
    event_probe::enqueue(dispatcher, "from the probe");
    dispatcher.update();
    // The shared type was connected before the wrapped one, so its three events go to three
    // listeners each before any wrapped event is published, although a wrapped event was queued
    // second. The two wrapped events then reach two listeners each, which makes 9 + 4 = 13
    // entries.
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "tests heard from the tests", "previous heard from the tests", "probe heard from the tests",
                         "tests heard from the previous", "previous heard from the previous",
                         "probe heard from the previous", "tests heard from the probe",
                         "previous heard from the probe", "probe heard from the probe",
                         "tests heard wrapped from the tests", "previous heard wrapped from the tests",
                         "tests heard wrapped from the previous", "previous heard wrapped from the previous"}));
}

namespace earlier_module {

// What the earlier header's event_type<Event>() did: number the type by the compiler's text of
// this very function, which names Event.
template <typename Event>
std::uint32_t event_type()
{
    // The macro has to be expanded inside this template. In a helper without the Event parameter
    // the text would name no event type, and every type would get the same number.
    return pembrix::details::event_type_id(__PRETTY_FUNCTION__);
}

} // namespace earlier_module

namespace shared_types {

struct plain
{
};
struct outer
{
    struct inner
    {
    };
};
enum class level
{
    low
};
template <typename A, typename B>
struct two
{
};
template <typename T, int N = 3>
struct defaulted
{
};

} // namespace shared_types

// Compares the two ways of numbering a type: from the printed text on the left, from its type_info
// on the right. The type's name is streamed because two bare numbers in a failure would not tell
// which type disagreed.
template <typename Type>
void expect_one_numbered_alike()
{
    EXPECT_EQ(earlier_module::event_type<Type>(), details::event_type_id(typeid(Type))) << typeid(Type).name();
}

// Checks the types one after another. The inner check is an EXPECT, so a mismatch in one type does
// not hide the results for the rest.
template <typename... Types>
void expect_numbered_alike()
{
    (expect_one_numbered_alike<Types>(), ...);
}

TEST(SignalDispatcher, EarlierModulesNumberATypeAsItsIdentityNumbersIt)
{
    using namespace shared_types;
    // The list covers the forms a printed name can take: a nested class, an enum, a built-in type,
    // integer types of several words, templates nested in either argument, and templates from the
    // standard library and from the probe.
    expect_numbered_alike<plain, outer::inner, level, int, two<plain, plain>, two<two<int, plain>, outer::inner>,
                          two<unsigned long, unsigned char>, two<level, two<level, plain>>, std::pair<int, plain>,
                          event_probe::wrapped<event_probe::shared_event>>();

    // Never taken for another type: types local to a source file (one printed name may stand for
    // several), and the specialisation whose defaulted argument the printed name leaves out.
    using defaulted_int = defaulted<int>;
    using other_int = defaulted<int, 4>;
    EXPECT_NE(earlier_module::event_type<progress>(), details::event_type_id(typeid(progress)));
    // Each specialisation's printed text is checked against the other's identity, in both
    // directions. Neither check demands that a text match its own type's identity. The aliases are
    // needed because the comma in defaulted<int, 4> would otherwise split the macro's arguments.
    EXPECT_NE(earlier_module::event_type<defaulted_int>(), details::event_type_id(typeid(other_int)));
    EXPECT_NE(earlier_module::event_type<other_int>(), details::event_type_id(typeid(defaulted_int)));
}

TEST(SignalDispatcher, ActionDeferredWhilePublishingRunsAfterEveryHandler)
{
    test_dispatcher dispatcher;
    std::vector<std::string> log;
    dispatcher.connect<numbered_event<1>>([&](const auto&) {
        log.push_back(dispatcher.is_updating() ? "first, updating" : "first");
        // The flag is read when the action runs, not when it is deferred. By then publishing is
        // over, so the entry is "action" without "updating", and it follows "second" even though
        // it was deferred before that handler ran.
        dispatcher.delay_event([&] { log.push_back(dispatcher.is_updating() ? "action, updating" : "action"); });
    });
    dispatcher.connect<numbered_event<2>>([&](const auto&) { log.push_back("second"); });
    dispatcher.enqueue(numbered_event<1>{});
    dispatcher.enqueue(numbered_event<2>{});
    dispatcher.update();
    EXPECT_EQ(log, (std::vector<std::string>{"first, updating", "second", "action"}));
}

// The opening update leaves nothing behind, so the three actions are deferred between two complete
// updates. Each captures i by value, since the loop variable is gone by the time the action runs.
TEST(SignalDispatcher, ActionsDeferredBetweenUpdatesRunOnceInOrder)
{
    test_dispatcher dispatcher;
    std::vector<int> ran;
    dispatcher.update();
    for (int i = 1; i <= 3; ++i)
        dispatcher.delay_event([&ran, i] { ran.push_back(i); });
    EXPECT_TRUE(ran.empty());
    dispatcher.update();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    dispatcher.update();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// An update runs only the actions that were waiting when it began running them. An action that
// keeps deferring itself thus runs once per update instead of holding one update in an endless
// loop.
TEST(SignalDispatcher, ActionDeferredByAnActionRunsInTheNextUpdate)
{
    test_dispatcher dispatcher;
    int inner = 0;
    dispatcher.delay_event([&] { dispatcher.delay_event([&] { ++inner; }); });
    dispatcher.update();
    EXPECT_EQ(inner, 0);
    dispatcher.update();
    EXPECT_EQ(inner, 1);
}

TEST(SignalDispatcher, ThrowingActionIsRethrownAndNoActionRunsTwice)
{
    test_dispatcher dispatcher;
    std::vector<std::string> ran;
    dispatcher.delay_event([&] { ran.push_back("before"); });
    dispatcher.delay_event([&] {
        ran.push_back("thrower");
        throw std::runtime_error("action failed");
    });
    dispatcher.delay_event([&] { ran.push_back("after"); });

    EXPECT_THROW(dispatcher.update(), std::runtime_error);
    EXPECT_FALSE(dispatcher.is_updating());
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "thrower"}));

    // The throwing action and those after it went with the failed update.
    dispatcher.update();
    EXPECT_EQ(ran, (std::vector<std::string>{"before", "thrower"}));
}

// An empty std::function is accepted when deferred and fails only when the update calls it. The
// action before it has already run, so the count is 1, and the next update finds neither of them.
TEST(SignalDispatcher, EmptyActionThrowsBadFunctionCall)
{
    test_dispatcher dispatcher;
    int ran = 0;
    dispatcher.delay_event([&] { ++ran; });
    dispatcher.delay_event(std::function<void()>());
    EXPECT_THROW(dispatcher.update(), std::bad_function_call);
    EXPECT_EQ(ran, 1);
    EXPECT_NO_THROW(dispatcher.update());
    EXPECT_EQ(ran, 1);
}

// The exception must not leave the updating flag set. Unlike a throwing action, which discards the
// actions behind it, a throwing listener leaves the deferred ones queued. The listener reads fail
// by reference, so clearing it lets the second update get through to the action.
TEST(SignalDispatcher, ThrowingListenerLeavesTheDispatcherUsable)
{
    test_dispatcher dispatcher;
    bool fail = true;
    int actions = 0;
    dispatcher.connect<numbered_event<1>>([&](const auto&) {
        if (fail)
            throw std::runtime_error("listener failed");
    });
    dispatcher.enqueue(numbered_event<1>{});
    dispatcher.delay_event([&] { ++actions; });

    EXPECT_THROW(dispatcher.update(), std::runtime_error);
    EXPECT_FALSE(dispatcher.is_updating());
    EXPECT_EQ(actions, 0); // deferred actions wait for an update that completes its publishing

    fail = false;
    dispatcher.update();
    EXPECT_EQ(actions, 1);
}

TEST(SignalDispatcher, DestructionDropsActionsThatNeverRan)
{
    auto witness = std::make_shared<int>(0);
    bool ran = false;
    {
        test_dispatcher dispatcher;
        dispatcher.delay_event([witness, &ran] { ran = true; });
        // One owner is the local pointer and the other is the copy captured by the stored action,
        // so deferring leaves no further copy behind. The count of 1 after the scope shows that
        // the destructor released the action without calling it.
        EXPECT_EQ(witness.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(witness.use_count(), 1);
}

TEST(CustomDispatcher, BucketCountFollowsTheLoadFactor)
{
    struct growth_case
    {
        std::size_t nodes;
        std::size_t buckets;
    };
    // The cases sit on both sides of each limit. With a load factor of 0.875, 8 buckets hold 7
    // nodes, 16 hold 14 and 32 hold 28; one node more doubles the table.
    const growth_case cases[] = {{0, 8}, {7, 8}, {8, 16}, {14, 16}, {15, 32}, {28, 32}, {29, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nodes);
        custom_dispatcher<std::allocator<void>> table;
        EXPECT_EQ(table.max_load_factor(), 0.875f);
        // Multiplying by 3 keeps the types distinct while leaving gaps between them, so every
        // insert adds a node.
        for (std::uint32_t type = 0; type < c.nodes; ++type)
            table.insert(type * 3, std::make_shared<idle_handler>());
        EXPECT_EQ(table.size(), c.nodes);
        EXPECT_EQ(table.bucket_count(), c.buckets);
    }
}

TEST(CustomDispatcher, RehashRoundsUpToAPowerOfTwoAndFindsEveryType)
{
    custom_dispatcher<std::allocator<void>> table;
    std::vector<std::shared_ptr<event_handler>> handlers;
    // Types 1, 9, 17, ... share one bucket of eight.
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        handlers.push_back(std::make_shared<idle_handler>());
        table.insert(1 + 8 * i, handlers.back());
    }
    auto finds_all = [&] {
        for (std::uint32_t i = 0; i < 6; ++i)
            if (table.find(1 + 8 * i) != handlers[i].get())
                return false;
        // Two types that were never inserted must give null: 2 lies outside the shared bucket of
        // eight, while 49 belongs to it, so that lookup has to pass the six stored types without a
        // false match.
        return table.find(2) == nullptr && table.find(1 + 8 * 6) == nullptr;
    };
    EXPECT_TRUE(finds_all());
    table.rehash(20);
    EXPECT_EQ(table.bucket_count(), 32u);
    EXPECT_TRUE(finds_all());
    // Six nodes at a load factor of 0.875 need at least 7 buckets, which rounds up to 8, so the
    // request for 3 is raised. Shrinking from 32 also puts the six types back into one bucket, and
    // they must all still be found.
    table.rehash(3); // never below what the nodes need, nor below 8
    EXPECT_EQ(table.bucket_count(), 8u);
    EXPECT_TRUE(finds_all());
}
