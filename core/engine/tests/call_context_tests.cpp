// Call contexts: what a new context holds, the kinds, that a context owns (and, under the leak
// checker, really deletes) every handle it handed out, and the early release of one handle.
#include <ostrana/call_context.h>
#include <ostrana/data_store.h>
#include <ostrana/flow_operation_builder.h>

#include <pembrix/io_buffer.h>
#include <pembrix/log_stream.h>
#include <pembrix/logger_registry.h>

#include <gtest/gtest.h>
#include <hdf5.h>

#include <type_traits>

namespace {

using ostrana::context_kind;

static_assert(!std::is_copy_constructible_v<ostrana::local_context>);
static_assert(std::is_base_of_v<ostrana::local_context, ostrana::callable_builder_context>);
static_assert(std::is_base_of_v<ostrana::local_context, ostrana::data_format_handler_context>);

class CallContext : public ::testing::Test
{
protected:
    ostrana::data_store store;
    ostrana::data_group root = store.root();
    std::shared_ptr<pembrix::log_stream> stream = pembrix::make_default_logger("context.test");
};

TEST_F(CallContext, NewContextHoldsTheRootGroupAndNothingElse)
{
    ostrana::local_context context(root, stream);
    EXPECT_EQ(context.kind, context_kind::local);
    ASSERT_EQ(context.groups.size(), 1u);
    EXPECT_EQ(context.groups[0]->owner, &context);
    EXPECT_TRUE(context.groups[0]->handle == root);
    EXPECT_EQ(context.groups[0]->handle.name(), "/");
    EXPECT_TRUE(context.sets.empty());
    EXPECT_TRUE(context.selections.empty());
    EXPECT_TRUE(context.messages.empty());
    EXPECT_TRUE(context.id.is_nil());
    ASSERT_NE(context.log, nullptr);
    EXPECT_EQ(context.log->stream, stream);
    EXPECT_EQ(context.log->owner, &context);
}

TEST_F(CallContext, KindSitsAtTheAddressPlugInsReceive)
{
    ostrana::flow_operation_builder builder("test.unit");
    ostrana::callable_builder_context callable(&builder, root, stream);
    pembrix::io_buffer device;
    ostrana::data_format_handler_context handler(&device, root, stream);

    // The address a plug-in gets for each context, read back as the common part.
    void* callable_address = &callable;
    void* handler_address = &handler;
    EXPECT_EQ(static_cast<ostrana::local_context*>(callable_address)->kind, context_kind::callable_builder);
    EXPECT_EQ(static_cast<ostrana::local_context*>(handler_address)->kind, context_kind::data_format_handler);
    EXPECT_EQ(static_cast<void*>(static_cast<ostrana::local_context*>(&callable)), callable_address);
    EXPECT_EQ(static_cast<const void*>(&callable.kind), callable_address);

    EXPECT_EQ(callable.builder, &builder);
    EXPECT_TRUE(callable.arguments.values.empty());
    EXPECT_TRUE(callable.arguments.provided.empty());
    EXPECT_EQ(handler.device, &device);
    EXPECT_TRUE(handler.id.is_nil());
}

TEST_F(CallContext, DeclarationContextWithoutStreamGetsOneNamedAfterTheBuilder)
{
    ostrana::flow_operation_builder builder("publisher.unit");
    ostrana::callable_builder_context context(&builder, root, nullptr);
    ASSERT_NE(context.log->stream, nullptr);
    EXPECT_EQ(context.log->stream->name(), "publisher.unit");
}

TEST_F(CallContext, DestructionDeletesEveryHandleItOwns)
{
    ostrana::data_group child = root.create_group("a/b");
    ostrana::data_set set = root.create_set("values", ostrana::data_shape({4}, false), ostrana::dt_float64);
    ASSERT_TRUE(set);
    const std::uint64_t region[] = {1, 2};
    {
        auto context = std::make_unique<ostrana::local_context>(root, stream);
        context->groups.push_back(new ostrana::data_group_contextualized(child, context.get()));
        context->sets.push_back(new ostrana::data_set_contextualized(set, context.get()));
        context->sets.push_back(new ostrana::data_set_contextualized(set, context.get()));
        context->selections.push_back(
            new ostrana::data_selection_contextualized(set.select(region, 2, false), context.get()));
        context->messages.push_back("kept until the end");
        EXPECT_EQ(context->groups[1]->handle.name(), "/a/b");
        EXPECT_TRUE(context->selections[0]->handle);
        // Destroyed here; a handle left behind would be reported as a leak.
    }
    EXPECT_TRUE(set);
    EXPECT_TRUE(root.exists_set("values"));
}

// Sets the store holds open: a released handle closes what it held.
ssize_t open_sets(const ostrana::data_group& root)
{
    const hid_t file = H5Iget_file_id(static_cast<hid_t>(root.id()));
    const ssize_t count = H5Fget_obj_count(file, H5F_OBJ_DATASET);
    H5Fclose(file);
    return count;
}

TEST_F(CallContext, AReleasedHandleIsDeletedAndItsObjectClosed)
{
    ostrana::data_set set = root.create_set("values", ostrana::data_shape({4}, false), ostrana::dt_float64);
    const ssize_t before = open_sets(root);
    ostrana::local_context context(root, stream);
    auto* first = new ostrana::data_set_contextualized(set, &context);
    context.sets.push_back(first);
    auto* second = new ostrana::data_set_contextualized(root.retrieve_set("values"), &context);
    context.sets.push_back(second);
    const std::uint64_t region[] = {1, 2};
    auto* selection = new ostrana::data_selection_contextualized(set.select(region, 2, false), &context);
    context.selections.push_back(selection);
    ASSERT_EQ(open_sets(root), before + 1);

    // The older one first: a handle is found wherever it sits.
    context.release_handle(first);
    EXPECT_EQ(context.sets, std::vector<ostrana::data_set_contextualized*>{second});
    context.release_handle(second);
    EXPECT_TRUE(context.sets.empty());
    context.release_handle(selection);
    EXPECT_TRUE(context.selections.empty());
    EXPECT_EQ(open_sets(root), before);
    EXPECT_TRUE(root.exists_set("values"));
}

// Handles let go in any order, oldest first as a run over gathered sets lets them go, from the
// middle and newest first: each release takes exactly its own handle and keeps the order of the
// others.
TEST_F(CallContext, HandlesReleasedInAnyOrderLeaveTheOthersInOrder)
{
    ASSERT_TRUE(root.create_set("values", ostrana::data_shape({4}, false), ostrana::dt_float64));
    const std::vector<std::vector<std::size_t>> orders = {
        {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 1, 3, 0, 4}, {1, 3, 0, 4, 2}, {3, 0, 4, 1, 2}};
    for (const std::vector<std::size_t>& order : orders)
    {
        ostrana::local_context context(root, stream);
        std::vector<ostrana::data_set_contextualized*> handles;
        for (std::size_t i = 0; i < order.size(); ++i)
        {
            handles.push_back(new ostrana::data_set_contextualized(root.retrieve_set("values"), &context));
            context.sets.push_back(handles.back());
        }
        std::vector<ostrana::data_set_contextualized*> left = handles;
        for (const std::size_t released : order)
        {
            context.release_handle(handles[released]);
            std::erase(left, handles[released]);
            ASSERT_EQ(context.sets, left) << "releasing handle " << released;
        }
    }
}

TEST_F(CallContext, TheRootAndHandlesOfOtherContextsAreNotReleased)
{
    ostrana::local_context context(root, stream);
    ostrana::local_context other(root, stream);
    other.sets.push_back(new ostrana::data_set_contextualized(
        root.create_set("values", ostrana::data_shape({4}, false), ostrana::dt_float64), &other));
    context.release_handle(nullptr);
    context.release_handle(context.groups[0]);
    context.release_handle(other.groups[0]);
    context.release_handle(other.sets[0]);
    ASSERT_EQ(context.groups.size(), 1u);
    EXPECT_TRUE(context.groups[0]->handle == root);
    EXPECT_EQ(other.groups.size(), 1u);
    ASSERT_EQ(other.sets.size(), 1u);
    EXPECT_TRUE(other.sets[0]->handle);
}

TEST_F(CallContext, AFormatHandlerKeepsTheCreationsOfTheHandlesItReleases)
{
    pembrix::io_buffer device;
    ostrana::data_format_handler_context handler(&device, root, stream);
    for (const char* name : {"made", "found"})
        ASSERT_TRUE(root.create_set(name, ostrana::data_shape({4}, false), ostrana::dt_float64));
    const ssize_t before = open_sets(root);
    auto* created = new ostrana::data_set_contextualized(root.retrieve_set("made"), &handler, "/made");
    handler.sets.push_back(created);
    handler.sets.push_back(new ostrana::data_set_contextualized(root.retrieve_set("found"), &handler));
    auto* group = new ostrana::data_group_contextualized(root.create_group("a"), &handler, "/a");
    handler.groups.push_back(group);
    ASSERT_EQ(open_sets(root), before + 2);

    handler.release_handle(handler.sets[1]);
    handler.release_handle(created);
    handler.release_handle(group);
    // What the import added stays recorded, for a failed import to remove; the objects are closed.
    ASSERT_EQ(handler.sets, std::vector<ostrana::data_set_contextualized*>{created});
    EXPECT_EQ(created->created, "/made");
    EXPECT_FALSE(created->handle);
    ASSERT_EQ(handler.groups.size(), 2u);
    EXPECT_EQ(handler.groups[1]->created, "/a");
    EXPECT_FALSE(handler.groups[1]->handle);
    EXPECT_EQ(open_sets(root), before);
}

TEST_F(CallContext, HandlesTellTheirKindAtTheAddressPlugInsReceive)
{
    ostrana::local_context context(root, stream);
    ostrana::data_set set = root.create_set("values", ostrana::data_shape({4}, false), ostrana::dt_float64);
    ostrana::data_group_contextualized group_handle(root, &context);
    ostrana::data_set_contextualized set_handle(set, &context);
    ostrana::data_selection_contextualized selection_handle(set.select(ostrana::data_shape({4}, false), false),
                                                            &context);

    EXPECT_EQ(ostrana::kind_of_handle(&group_handle), ostrana::handle_kind::group);
    EXPECT_EQ(ostrana::kind_of_handle(&set_handle), ostrana::handle_kind::set);
    EXPECT_EQ(ostrana::kind_of_handle(&selection_handle), ostrana::handle_kind::selection);

    // Groups and sets reach the visitor as what they are; anything else gets the fallback.
    const auto path_of = [](void* object) {
        return ostrana::visit_object_handle(object, std::string("none"),
                                            [](auto& handle) { return handle.handle.name(); });
    };
    EXPECT_EQ(path_of(&group_handle), "/");
    EXPECT_EQ(path_of(&set_handle), "/values");
    EXPECT_EQ(path_of(&selection_handle), "none");
    EXPECT_EQ(path_of(nullptr), "none");
}

} // namespace
