// Turns yaml-cpp's parse events into the wrapper's document tree.
//
// yaml-cpp reports a plain ~, null, Null or NULL and a value left out ("key:" followed by
// nothing) as the same null event without text, and for a value left out its mark points at
// whatever token comes next, which may itself be a key named null. The written text is therefore
// recovered from the input at the event's mark and kept only when everything agrees that the
// parser consumed it: a value cannot start where its key starts, and a written scalar ends before
// the next event begins.
#include "yaml_tree_builder.h"

#include "yaml_folded_keep.h"
#include "yaml_quoted.h"

#include <yaml-cpp/exceptions.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace pembrix::yaml::details {
namespace {

// Aliases are expanded into copies; these bound what a small text of nested aliases can make:
// in nodes, and in the bytes of keys and scalars copied, which a few aliases of one long scalar
// multiply without making many nodes. The byte bound grows with the text, so that a document
// may repeat its anchors freely as long as it stays a few times its own size.
constexpr std::size_t alias_copy_limit = 1'000'000;
constexpr std::size_t alias_bytes_per_text_byte = 16;
constexpr std::size_t alias_bytes_floor = 1024 * 1024;

std::size_t alias_byte_limit(std::size_t text_size)
{
    return std::max(alias_bytes_floor, text_size * alias_bytes_per_text_byte);
}

bool is_break_or_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool ends_plain_scalar(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return true;
    const char c = text[pos];
    return is_break_or_blank(c) || c == ',' || c == ']' || c == '}' || c == ':';
}

// Skips a node property (an anchor "&name", a tag "!name" or "!<uri>") and the blanks, line
// breaks and comments after it.
std::size_t skip_property(std::string_view text, std::size_t pos)
{
    if (text.substr(pos).starts_with("!<"))
    {
        const std::size_t close = text.find('>', pos);
        pos = close == std::string_view::npos ? text.size() : close + 1;
    }
    else
    {
        ++pos;
        while (pos < text.size() && !is_break_or_blank(text[pos]) && std::string_view(",[]{}").find(text[pos]) == std::string_view::npos)
            ++pos;
    }
    while (pos < text.size())
    {
        if (is_break_or_blank(text[pos]))
            ++pos;
        else if (text[pos] == '#')
            while (pos < text.size() && text[pos] != '\n')
                ++pos;
        else
            break;
    }
    return pos;
}

struct written_null
{
    std::string text;
    std::size_t end;  // offset just past the text
};

// The null spelling written at a null event's mark, if the input holds one there.
std::optional<written_null> null_text_at(std::string_view text, std::size_t pos, bool anchored)
{
    if (anchored)
    {
        if (pos >= text.size() || text[pos] != '&')
            return std::nullopt;
        pos = skip_property(text, pos);
    }
    static constexpr std::array<std::string_view, 4> spellings{"~", "null", "Null", "NULL"};
    for (std::string_view spelling : spellings)
        if (text.substr(pos).starts_with(spelling) && ends_plain_scalar(text, pos + spelling.size()))
            return written_null{std::string(spelling), pos + spelling.size()};
    return std::nullopt;
}

// "<<" is the merge key when it is plain and untagged (yaml-cpp's tag "?"; a quoted scalar gets
// "!") or tagged as a merge.
bool is_merge_key(const std::string& tag, const std::string& text)
{
    return text == "<<" && (tag == "?" || tag == "tag:yaml.org,2002:merge");
}

// Whether a scalar's kind follows from its text: plain and untagged, or tagged as one of the core
// schema's kinds other than a text.
bool resolves_from_text(const std::string& tag)
{
    return tag == "?" || tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float" ||
           tag == "tag:yaml.org,2002:bool" || tag == "tag:yaml.org,2002:null";
}

} // namespace

std::size_t offset_of(const YAML::Mark& mark)
{
    return mark.pos < 0 ? 0 : static_cast<std::size_t>(mark.pos);
}

YAML::Mark mark_at(std::string_view text, std::size_t pos)
{
    const std::string_view before = text.substr(0, pos);
    const std::size_t line_break = before.rfind('\n');
    YAML::Mark mark;
    mark.pos = static_cast<int>(pos);
    mark.line = static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    mark.column = static_cast<int>(line_break == std::string_view::npos ? pos : pos - line_break - 1);
    return mark;
}

tree_builder::tree_builder(std::string_view text, std::size_t original_size,
                           const std::vector<std::size_t>& moved_headers, yaml_tree& tree)
    : text_(text),
      tree_(tree),
      copied_byte_limit_(alias_byte_limit(original_size)),
      moved_headers_(moved_headers),
      confirmed_headers_(moved_headers.size(), false)
{
}

void tree_builder::OnDocumentStart(const YAML::Mark& mark)
{
    settle_pending(mark);
    // At a token that no document can start with (a stray "," for one), yaml-cpp answers
    // with an empty document without consuming anything, and does so again on every call.
    if (documents_ > 0 && offset_of(mark) == last_document_start_)
        throw YAML::ParserException(mark, "a document cannot start here");
    last_document_start_ = offset_of(mark);
    anchors_.clear();  // anchors belong to one document
    ++documents_;
    if (documents_ == 1)
    {
        document_slot_ = yaml_tree::root;
        return;
    }
    if (documents_ == 2)
        turn_root_into_stream();
    document_slot_ = tree_.add_child(yaml_tree::root, std::nullopt);
}

void tree_builder::OnNull(const YAML::Mark& mark, YAML::anchor_t anchor)
{
    settle_pending(mark);
    auto written = null_text_at(text_, offset_of(mark), anchor != YAML::NullAnchor);
    if (is_key_position())
    {
        set_key(mark, written ? std::optional<std::string>(std::move(written->text)) : std::nullopt, anchor, false);
        return;
    }
    if (written && !open_.empty() && open_.back().is_map && offset_of(mark) <= open_.back().key_offset)
        written.reset();
    // A value left out has no place of its own: its mark is the next token's.
    const bool left_out_merge = !written && next_merge_slot() == merge_slot::value;
    check_merge_value(left_out_merge ? open_.back().merge_mark : mark, node_kind::scalar, nullptr);
    const node_id id = place_new();
    tree_[id].kind = node_kind::scalar;
    tree_[id].plain = true;
    if (written)
    {
        tree_[id].value = std::move(written->text);
        pending_ = pending_value{id, written->end, std::nullopt};
    }
    remember_anchor(anchor, id);
}

void tree_builder::OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor)
{
    settle_pending(mark);
    const auto found = anchors_.find(anchor);
    if (found == anchors_.end())
        throw YAML::ParserException(mark, "the referenced anchor is not defined");
    if (is_key_position())
    {
        std::optional<std::string> key;
        if (const auto* key_text = std::get_if<std::optional<std::string>>(&found->second))
            key = *key_text;
        else
        {
            const yaml_node& source = tree_[std::get<node_id>(found->second)];
            if (source.kind != node_kind::scalar)
                throw YAML::ParserException(mark, "a map key must be a scalar");
            key = source.value;
        }
        // Whether the anchored "<<" was the merge key or a text depends on how it was written,
        // which the tree does not keep.
        if (key == "<<")
            throw YAML::ParserException(mark, "an alias cannot stand for the key '<<': write the merge key itself");
        // Copied like an aliased value, and bounded alike.
        count_copied_bytes(key ? key->size() : 0, mark);
        set_key(mark, std::move(key), YAML::NullAnchor, false);
        return;
    }
    node_id copy;
    if (const auto* key_text = std::get_if<std::optional<std::string>>(&found->second))
    {
        check_merge_value(mark, node_kind::scalar, nullptr);
        count_copied_bytes(key_text->has_value() ? (*key_text)->size() : 0, mark);
        copy = tree_.nodes.size();
        tree_.nodes.emplace_back().kind = node_kind::scalar;
        tree_[copy].value = *key_text;
    }
    else
    {
        const node_id source = std::get<node_id>(found->second);
        check_merge_value(mark, tree_[source].kind, &tree_[source]);
        copy = copy_detached(source, mark);
    }
    place(copy);
}

void tree_builder::OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, const std::string& value)
{
    settle_pending(mark);
    const std::size_t start = scalar_start(offset_of(mark));
    std::size_t quoted_end = 0;
    std::string text = scalar_text(start, value, quoted_end);
    confirm_header(start);
    // A scalar of properties only ("a: !!str" at the end of its line) is marked at them, and the
    // quoted text after them may be the next node's: the next event tells.
    const bool after_properties = quoted_end != 0 && start != offset_of(mark);
    if (is_key_position())
    {
        if (after_properties)
        {
            pending_key_ = pending_key{std::move(text), value, quoted_end, tag, anchor, mark};
            open_.back().awaiting_value = true;
            return;
        }
        const bool merge = is_merge_key(tag, text);
        set_key(mark, std::move(text), anchor, merge);
        return;
    }
    check_merge_value(mark, node_kind::scalar, nullptr);
    const node_id id = place_new();
    tree_.set_scalar(id, std::move(text), resolves_from_text(tag));
    if (after_properties)
        pending_ = pending_value{id, quoted_end, value};
    remember_anchor(anchor, id);
}

void tree_builder::OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                                   YAML::EmitterStyle::value)
{
    open_container(mark, anchor, node_kind::sequence);
}

void tree_builder::OnSequenceEnd()
{
    close_container();
}

void tree_builder::OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value)
{
    open_container(mark, anchor, node_kind::map);
}

void tree_builder::OnMapEnd()
{
    close_container();
}

std::size_t tree_builder::scalar_start(std::size_t pos) const
{
    while (pos < text_.size() && (text_[pos] == '!' || text_[pos] == '&'))
        pos = skip_property(text_, pos);
    return pos;
}

std::string tree_builder::scalar_text(std::size_t start, const std::string& parsed, std::size_t& quoted_end) const
{
    quoted_end = 0;
    if (start < text_.size() && text_[start] == '>')
        return with_kept_line_breaks(text_, start, parsed);
    if (start >= text_.size() || (text_[start] != '"' && text_[start] != '\''))
        return parsed;
    // yaml-cpp also takes the end of the text as the end of a quoted scalar when a line break
    // comes before it; the reader refuses such a scalar at its opening quote.
    quoted_scalar read = read_quoted_scalar(text_, start);
    if (!read.error.empty())
        throw YAML::ParserException(mark_at(text_, read.end), read.error);
    quoted_end = read.end;
    return std::move(read.value);
}

void tree_builder::confirm_header(std::size_t start)
{
    const auto found = std::lower_bound(moved_headers_.begin(), moved_headers_.end(), start);
    if (found != moved_headers_.end() && *found == start)
        confirmed_headers_[static_cast<std::size_t>(found - moved_headers_.begin())] = true;
}

bool tree_builder::is_key_position() const
{
    return !open_.empty() && open_.back().is_map && !open_.back().awaiting_value;
}

void tree_builder::settle_pending(const YAML::Mark& mark)
{
    if (pending_ && offset_of(mark) < pending_->end)
        tree_[pending_->id].value = std::move(pending_->fallback);
    pending_.reset();
    if (pending_key_)
    {
        pending_key key = std::move(*pending_key_);
        pending_key_.reset();
        std::string text = offset_of(mark) < key.end ? std::move(key.fallback) : std::move(key.read);
        const bool merge = is_merge_key(key.tag, text);
        set_key(key.mark, std::move(text), key.anchor, merge);
    }
}

void tree_builder::set_key(const YAML::Mark& mark, std::optional<std::string> key, YAML::anchor_t anchor, bool merge)
{
    auto& frame = open_.back();
    // A map whose keys repeat has no single meaning: readers that take the first, the last
    // or each would all read it differently. The merge key is not one of the map's own keys:
    // a quoted '<<' beside it is an ordinary key.
    bool repeated = false;
    if (merge)
        repeated = std::exchange(frame.has_merge_key, true);
    else if (key)
        repeated = !frame.keys.insert(*key).second;
    else
        repeated = std::exchange(frame.has_null_key, true);
    if (repeated)
        throw YAML::ParserException(mark, key ? fmt::format("the key '{}' appears twice in this map", *key)
                                              : std::string("a map holds two keys left out"));
    if (anchor != YAML::NullAnchor)
        anchors_[anchor] = key;
    frame.key = std::move(key);
    frame.key_offset = offset_of(mark);
    frame.key_is_merge = merge;
    if (merge)
        frame.merge_mark = mark;
    frame.awaiting_value = true;
}

void tree_builder::remember_anchor(YAML::anchor_t anchor, node_id id)
{
    if (anchor != YAML::NullAnchor)
        anchors_[anchor] = id;
}

void tree_builder::open_container(const YAML::Mark& mark, YAML::anchor_t anchor, node_kind kind)
{
    settle_pending(mark);
    if (is_key_position())
        throw YAML::ParserException(mark, "a map key must be a scalar");
    check_merge_value(mark, kind, nullptr);
    const bool merge_list = kind == node_kind::sequence && next_merge_slot() == merge_slot::value;
    const node_id id = place_new();
    tree_[id].kind = kind;
    remember_anchor(anchor, id);
    open_container_frame frame;
    frame.id = id;
    frame.is_map = kind == node_kind::map;
    frame.merge_list = merge_list;
    open_.push_back(std::move(frame));
}

void tree_builder::close_container()
{
    if (open_.back().merge_value != no_node)
        apply_merge(open_.back());
    open_.pop_back();
}

node_id tree_builder::place_new()
{
    if (open_.empty())
        return document_slot_;
    const node_id id = tree_.nodes.size();
    tree_.nodes.emplace_back();
    place(id);
    return id;
}

void tree_builder::place(node_id id)
{
    if (open_.empty())
    {
        move_into_document_slot(id);
        return;
    }
    auto& frame = open_.back();
    tree_[id].key.reset();
    if (frame.is_map)
    {
        tree_[id].key = std::move(frame.key);
        frame.key.reset();
        frame.awaiting_value = false;
        if (std::exchange(frame.key_is_merge, false))
        {
            frame.merge_value = id;
            pending_merges_.insert(id);
        }
    }
    tree_[id].parent = frame.id;
    tree_[frame.id].children.push_back(id);
}

void tree_builder::move_into_document_slot(node_id id)
{
    // A document that is a lone alias: its copy replaces the (empty) slot.
    yaml_node& slot = tree_[document_slot_];
    yaml_node& source = tree_[id];
    slot.kind = source.kind;
    slot.value = std::move(source.value);
    slot.plain = source.plain;
    slot.children = std::move(source.children);
    for (node_id child : slot.children)
        tree_[child].parent = document_slot_;
}

void tree_builder::turn_root_into_stream()
{
    const node_id first = tree_.nodes.size();
    yaml_node document = std::move(tree_[yaml_tree::root]);
    tree_.nodes.push_back(std::move(document));
    for (node_id child : tree_[first].children)
        tree_[child].parent = first;
    tree_[first].parent = yaml_tree::root;
    tree_[yaml_tree::root] = yaml_node{};
    tree_[yaml_tree::root].kind = node_kind::stream;
    tree_[yaml_tree::root].children.push_back(first);
}

node_id tree_builder::copy_detached(node_id source, const YAML::Mark& mark)
{
    // Copies the subtree of source into new nodes without a parent. Done before the copy is
    // placed, so that an alias inside its own anchor copies what the anchor held so far. The
    // walk keeps its own stack: a chain of aliases can make trees deeper than the call stack.
    const node_id top = copy_node(source, no_node, mark);
    std::vector<std::pair<node_id, node_id>> to_copy{{source, top}};
    while (!to_copy.empty())
    {
        const auto [from, to] = to_copy.back();
        to_copy.pop_back();
        const std::vector<node_id> children = tree_[from].children;
        for (node_id child : children)
        {
            // The merge key of a map still open is merged only when the map ends.
            if (pending_merges_.contains(child))
                throw YAML::ParserException(mark, "an alias inside a map cannot copy that map's merge key '<<'");
            const node_id copy = copy_node(child, to, mark);
            tree_[to].children.push_back(copy);
            to_copy.emplace_back(child, copy);
        }
    }
    return top;
}

void tree_builder::count_copied_bytes(std::size_t bytes, const YAML::Mark& mark)
{
    // Checked before the bytes are copied, so that the bound also bounds the memory taken.
    copied_bytes_ += bytes;
    if (copied_bytes_ > copied_byte_limit_)
        throw YAML::ParserException(
            mark, fmt::format("aliases expand to more than {} bytes of keys and scalars ({} times the text's size)",
                              copied_byte_limit_, alias_bytes_per_text_byte));
}

node_id tree_builder::copy_node(node_id source, node_id parent, const YAML::Mark& mark)
{
    if (++copied_nodes_ > alias_copy_limit)
        throw YAML::ParserException(mark, "aliases expand to more than 1000000 nodes");
    const yaml_node& counted = tree_[source];
    count_copied_bytes((counted.key ? counted.key->size() : 0) + (counted.value ? counted.value->size() : 0), mark);
    const node_id id = tree_.nodes.size();
    yaml_node& copy = tree_.nodes.emplace_back();
    const yaml_node& original = tree_[source];
    copy.kind = original.kind;
    copy.key = original.key;
    copy.value = original.value;
    copy.plain = original.plain;
    copy.parent = parent;
    return id;
}

} // namespace pembrix::yaml::details
