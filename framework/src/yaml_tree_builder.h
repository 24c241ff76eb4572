// Turns yaml-cpp's parse events into the wrapper's document tree.
#pragma once

#include "yaml_tree.h"

#include <yaml-cpp/anchor.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/mark.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace pembrix::yaml::details {

std::size_t offset_of(const YAML::Mark& mark);
// The mark of a byte of the text: lines and columns from 0, as yaml-cpp counts them.
YAML::Mark mark_at(std::string_view text, std::size_t pos);

// Fills a fresh tree from the events of one read of text. Every refusal throws
// YAML::ParserException with a mark in text. Merge keys ("<<") are applied as YAML 1.1 defines
// them; quoted scalars are read from text (yaml-cpp's own reading of them is not YAML's).
class tree_builder final : public YAML::EventHandler
{
public:
    // original_size is the size of the text as the caller wrote it, which bounds what aliases
    // may copy; moved_headers are the offsets in text of block scalar headers that were moved
    // onto lines of their own (ascending), which the builder confirms as it reads them.
    tree_builder(std::string_view text, std::size_t original_size, const std::vector<std::size_t>& moved_headers,
                 yaml_tree& tree);

    // For each moved header, whether yaml-cpp read a block scalar there.
    const std::vector<bool>& confirmed_headers() const { return confirmed_headers_; }

    void OnDocumentStart(const YAML::Mark& mark) override;
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override;
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override;
    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, const std::string& value) override;
    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value style) override;
    void OnSequenceEnd() override;
    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value style) override;
    void OnMapEnd() override;

private:
    struct open_container_frame
    {
        node_id id = no_node;
        bool is_map = false;
        bool awaiting_value = false;
        std::optional<std::string> key;
        std::size_t key_offset = 0;
        // The keys met so far, to refuse a repeat; after a merge, also the keys it brought.
        std::unordered_set<std::string> keys;
        bool has_null_key = false;
        // The key awaiting its value is the merge key.
        bool key_is_merge = false;
        bool has_merge_key = false;
        // The value of the map's merge key (a map or a sequence of maps), merged when the map
        // ends, and where its key stands.
        node_id merge_value = no_node;
        YAML::Mark merge_mark;
        // A sequence that is the value of a merge key: it may hold maps only.
        bool merge_list = false;
    };

    // A value read from the input at an event's mark (a null's spelling, a quoted scalar after
    // properties) that stands unless the next event starts before that text ends: the text was
    // then the next node's, and the node keeps the fallback.
    struct pending_value
    {
        node_id id;
        std::size_t end;
        std::optional<std::string> fallback;
    };

    // A key read so, entered in its map once the next event (its value) tells which text it is.
    struct pending_key
    {
        std::string read;
        std::string fallback;
        std::size_t end;
        std::string tag;
        YAML::anchor_t anchor;
        YAML::Mark mark;
    };

    // What an anchor names: a node, or the text of a key (keys are not nodes of the tree).
    using anchored = std::variant<node_id, std::optional<std::string>>;

    // Where the next value goes with respect to merge keys.
    enum class merge_slot
    {
        none,
        value,  // the value of a merge key
        item,   // an item of the sequence that is a merge key's value
    };

    bool is_key_position() const;
    merge_slot next_merge_slot() const;
    // Refuses a value of the wrong kind where a merge key's value or one of its maps goes;
    // aliased is the node an alias copies, null for a node written there.
    void check_merge_value(const YAML::Mark& mark, node_kind kind, const yaml_node* aliased) const;
    // Merges the maps of the frame's merge key into its map, keeping the keys it already has.
    void apply_merge(open_container_frame& frame);

    // The offset of a scalar's first character, past its anchor and tag.
    std::size_t scalar_start(std::size_t pos) const;
    // The scalar's text: a quoted one is read from the text (and refused when it is not closed),
    // with the offset just past it; a folded one keeping its line breaks gets them all back.
    std::string scalar_text(std::size_t start, const std::string& parsed, std::size_t& quoted_end) const;
    void confirm_header(std::size_t start);

    void settle_pending(const YAML::Mark& mark);
    void set_key(const YAML::Mark& mark, std::optional<std::string> key, YAML::anchor_t anchor, bool merge);
    void remember_anchor(YAML::anchor_t anchor, node_id id);
    void open_container(const YAML::Mark& mark, YAML::anchor_t anchor, node_kind kind);
    void close_container();
    node_id place_new();
    void place(node_id id);
    void move_into_document_slot(node_id id);
    void turn_root_into_stream();
    node_id copy_detached(node_id source, const YAML::Mark& mark);
    void count_copied_bytes(std::size_t bytes, const YAML::Mark& mark);
    node_id copy_node(node_id source, node_id parent, const YAML::Mark& mark);

    std::string_view text_;
    yaml_tree& tree_;
    std::vector<open_container_frame> open_;
    std::size_t documents_ = 0;
    std::size_t last_document_start_ = 0;
    node_id document_slot_ = yaml_tree::root;
    std::optional<pending_value> pending_;
    std::optional<pending_key> pending_key_;
    std::unordered_map<YAML::anchor_t, anchored> anchors_;
    // The values of merge keys whose maps are still open: an alias may not copy them unmerged.
    std::unordered_set<node_id> pending_merges_;
    std::size_t copied_nodes_ = 0;
    std::size_t copied_bytes_ = 0;
    std::size_t copied_byte_limit_;
    const std::vector<std::size_t>& moved_headers_;
    std::vector<bool> confirmed_headers_;
};

} // namespace pembrix::yaml::details
