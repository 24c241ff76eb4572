// The document tree behind ryml_wrapper. The parser only feeds it: the tree keeps what the
// wrapper needs and a generic YAML node does not, namely every child of a map in document
// order (duplicate keys included), each scalar's text as written, whether a value was left
// out altogether (null) or written as ~ or null (text), and whether a scalar was written plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pembrix::yaml::details {

using node_id = std::size_t;
inline constexpr node_id no_node = static_cast<node_id>(-1);

enum class node_kind : std::uint8_t
{
    none,     // an empty document's root, before anything is assigned to it
    scalar,
    map,
    sequence,
    stream,   // the root of a text holding several documents; each document is a child
};

struct yaml_node
{
    node_kind kind = node_kind::none;
    // The key of a map's child; empty for other nodes and for a key left out (": value").
    std::optional<std::string> key;
    // A scalar's text; empty when the document leaves the value out.
    std::optional<std::string> value;
    // The scalar's kind follows from its text, as YAML resolves a plain scalar (also one tagged
    // !!int, !!float, !!bool or !!null); false for a quoted or block scalar and one tagged !!str
    // or with a tag of its own, which are texts whatever they hold.
    bool plain = false;
    node_id parent = no_node;
    std::vector<node_id> children;
};

// Nodes are never removed, and a deque keeps their addresses when nodes are added, so the key
// views that wrappers hand out stay valid as long as the tree.
struct yaml_tree
{
    static constexpr node_id root = 0;

    std::deque<yaml_node> nodes = std::deque<yaml_node>(1);

    yaml_node& operator[](node_id id) { return nodes[id]; }
    const yaml_node& operator[](node_id id) const { return nodes[id]; }

    static bool is_container(node_kind kind)
    {
        return kind == node_kind::map || kind == node_kind::sequence || kind == node_kind::stream;
    }

    node_id add_child(node_id parent, std::optional<std::string> key)
    {
        const node_id id = nodes.size();
        yaml_node& child = nodes.emplace_back();
        child.key = std::move(key);
        child.parent = parent;
        nodes[parent].children.push_back(id);
        return id;
    }

    // The first child with that key: in a map with duplicate keys the first one written wins.
    node_id find_child(node_id parent, std::string_view key) const
    {
        for (node_id child : nodes[parent].children)
            if (nodes[child].key && *nodes[child].key == key)
                return child;
        return no_node;
    }

    // Makes the node a scalar with that text; the children of a former container are detached.
    void set_scalar(node_id id, std::string text, bool plain)
    {
        yaml_node& node = nodes[id];
        for (node_id child : node.children)
            nodes[child].parent = no_node;
        node.children.clear();
        node.kind = node_kind::scalar;
        node.value = std::move(text);
        node.plain = plain;
    }
};

} // namespace pembrix::yaml::details
