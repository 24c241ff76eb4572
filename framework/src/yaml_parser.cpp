// Turns yaml-cpp's parse events into the wrapper's document tree.
//
// yaml-cpp reports a plain ~, null, Null or NULL and a value left out ("key:" followed by
// nothing) as the same null event without text, and for a value left out its mark points at
// whatever token comes next, which may itself be a key named null. The written text is therefore
// recovered from the input at the event's mark and kept only when everything agrees that the
// parser consumed it: a value cannot start where its key starts, and a written scalar ends before
// the next event begins.
#include "yaml_parser.h"

#include <pembrix/yaml_errors.h>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace pembrix::yaml::details {
namespace {

constexpr std::string_view source_name = "file";
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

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

// Skips a node property (an anchor "&name" or a tag "!name") and the blanks, line breaks and
// comments after it.
std::size_t skip_property(std::string_view text, std::size_t pos)
{
    ++pos;
    while (pos < text.size() && !is_break_or_blank(text[pos]) && std::string_view(",[]{}").find(text[pos]) == std::string_view::npos)
        ++pos;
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

std::size_t offset_of(const YAML::Mark& mark)
{
    return mark.pos < 0 ? 0 : static_cast<std::size_t>(mark.pos);
}

// The mark of a byte of the text: lines and columns from 0, as yaml-cpp counts them.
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

// YAML admits no NUL byte in a stream (a scalar may still hold one through the "\\0" escape).
// Refused here rather than left to yaml-cpp, which would read the text up to it as the whole.
void refuse_nul(std::string_view text)
{
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw YAML::ParserException(mark_at(text, nul), "a NUL byte is not allowed in a YAML text");
}

class tree_builder final : public YAML::EventHandler
{
public:
    tree_builder(std::string_view text, yaml_tree& tree) : text_(text), tree_(tree) {}

    void OnDocumentStart(const YAML::Mark& mark) override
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

    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        settle_pending(mark);
        auto written = null_text_at(text_, offset_of(mark), anchor != YAML::NullAnchor);
        if (is_key_position())
        {
            set_key(mark, written ? std::optional<std::string>(std::move(written->text)) : std::nullopt, anchor);
            return;
        }
        if (written && !open_.empty() && open_.back().is_map && offset_of(mark) <= open_.back().key_offset)
            written.reset();
        const node_id id = place_new();
        tree_[id].kind = node_kind::scalar;
        if (written)
        {
            tree_[id].value = std::move(written->text);
            pending_ = pending_null{id, written->end};
        }
        remember_anchor(anchor, id);
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override
    {
        settle_pending(mark);
        const auto found = anchors_.find(anchor);
        if (found == anchors_.end())
            throw YAML::ParserException(mark, "the referenced anchor is not defined");
        if (is_key_position())
        {
            if (const auto* key_text = std::get_if<std::optional<std::string>>(&found->second))
                set_key(mark, *key_text, YAML::NullAnchor);
            else
            {
                const yaml_node& source = tree_[std::get<node_id>(found->second)];
                if (source.kind != node_kind::scalar)
                    throw YAML::ParserException(mark, "a map key must be a scalar");
                set_key(mark, source.value, YAML::NullAnchor);
            }
            return;
        }
        node_id copy;
        if (const auto* key_text = std::get_if<std::optional<std::string>>(&found->second))
        {
            count_copied_bytes(key_text->has_value() ? (*key_text)->size() : 0, mark);
            copy = tree_.nodes.size();
            tree_.nodes.emplace_back().kind = node_kind::scalar;
            tree_[copy].value = *key_text;
        }
        else
            copy = copy_detached(std::get<node_id>(found->second), mark);
        place(copy);
    }

    void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, const std::string& value) override
    {
        settle_pending(mark);
        refuse_unterminated_quote(offset_of(mark));
        if (is_key_position())
        {
            set_key(mark, value, anchor);
            return;
        }
        const node_id id = place_new();
        tree_.set_scalar(id, value);
        remember_anchor(anchor, id);
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value) override
    {
        open_container(mark, anchor, node_kind::sequence);
    }

    void OnSequenceEnd() override { open_.pop_back(); }

    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value) override
    {
        open_container(mark, anchor, node_kind::map);
    }

    void OnMapEnd() override { open_.pop_back(); }

private:
    struct open_container_frame
    {
        node_id id;
        bool is_map;
        bool awaiting_value = false;
        std::optional<std::string> key;
        std::size_t key_offset = 0;
        // The keys met so far, to refuse a repeat.
        std::unordered_set<std::string> keys;
        bool has_null_key = false;
    };

    // A null event whose written text stands unless the next event starts before that text ends.
    struct pending_null
    {
        node_id id;
        std::size_t end;
    };

    // What an anchor names: a node, or the text of a key (keys are not nodes of the tree).
    using anchored = std::variant<node_id, std::optional<std::string>>;

    // yaml-cpp takes the end of the text as the end of a quoted scalar when a line break comes
    // before it (it refuses the scalar only when the text ends on its first line). The scalar at
    // `pos` (after its tag and anchor, if any) is therefore looked for its closing quote here.
    void refuse_unterminated_quote(std::size_t pos) const
    {
        while (pos < text_.size() && (text_[pos] == '!' || text_[pos] == '&'))
            pos = skip_property(text_, pos);
        if (pos >= text_.size() || (text_[pos] != '"' && text_[pos] != '\''))
            return;
        const char quote = text_[pos];
        for (std::size_t i = pos + 1; i < text_.size(); ++i)
        {
            if (quote == '"' && text_[i] == '\\')
                ++i;
            else if (text_[i] == quote && quote == '\'' && i + 1 < text_.size() && text_[i + 1] == '\'')
                ++i;
            else if (text_[i] == quote)
                return;
        }
        throw YAML::ParserException(mark_at(text_, pos), "the quoted scalar is not closed before the end of the text");
    }

    bool is_key_position() const { return !open_.empty() && open_.back().is_map && !open_.back().awaiting_value; }

    void settle_pending(const YAML::Mark& mark)
    {
        if (pending_ && offset_of(mark) < pending_->end)
            tree_[pending_->id].value.reset();
        pending_.reset();
    }

    void set_key(const YAML::Mark& mark, std::optional<std::string> key, YAML::anchor_t anchor)
    {
        auto& frame = open_.back();
        // A map whose keys repeat has no single meaning: readers that take the first, the last
        // or each would all read it differently.
        const bool repeated = key ? !frame.keys.insert(*key).second : std::exchange(frame.has_null_key, true);
        if (repeated)
            throw YAML::ParserException(mark, key ? fmt::format("the key '{}' appears twice in this map", *key)
                                                  : std::string("a map holds two keys left out"));
        if (anchor != YAML::NullAnchor)
            anchors_[anchor] = key;
        frame.key = std::move(key);
        frame.key_offset = offset_of(mark);
        frame.awaiting_value = true;
    }

    void remember_anchor(YAML::anchor_t anchor, node_id id)
    {
        if (anchor != YAML::NullAnchor)
            anchors_[anchor] = id;
    }

    void open_container(const YAML::Mark& mark, YAML::anchor_t anchor, node_kind kind)
    {
        settle_pending(mark);
        if (is_key_position())
            throw YAML::ParserException(mark, "a map key must be a scalar");
        const node_id id = place_new();
        tree_[id].kind = kind;
        remember_anchor(anchor, id);
        open_.push_back({id, kind == node_kind::map, false, std::nullopt, 0, {}, false});
    }

    // A new node where the next node of the document goes.
    node_id place_new()
    {
        if (open_.empty())
            return document_slot_;
        const node_id id = tree_.nodes.size();
        tree_.nodes.emplace_back();
        place(id);
        return id;
    }

    // Puts a node that has no parent yet where the next node of the document goes.
    void place(node_id id)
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
        }
        tree_[id].parent = frame.id;
        tree_[frame.id].children.push_back(id);
    }

    // A document that is a lone alias: its copy replaces the (empty) slot.
    void move_into_document_slot(node_id id)
    {
        yaml_node& slot = tree_[document_slot_];
        yaml_node& source = tree_[id];
        slot.kind = source.kind;
        slot.value = std::move(source.value);
        slot.children = std::move(source.children);
        for (node_id child : slot.children)
            tree_[child].parent = document_slot_;
    }

    void turn_root_into_stream()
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

    // Copies the subtree of source into new nodes without a parent. Done before the copy is
    // placed, so that an alias inside its own anchor copies what the anchor held so far. The
    // walk keeps its own stack: a chain of aliases can make trees deeper than the call stack.
    node_id copy_detached(node_id source, const YAML::Mark& mark)
    {
        const node_id top = copy_node(source, no_node, mark);
        std::vector<std::pair<node_id, node_id>> to_copy{{source, top}};
        while (!to_copy.empty())
        {
            const auto [from, to] = to_copy.back();
            to_copy.pop_back();
            const std::vector<node_id> children = tree_[from].children;
            for (node_id child : children)
            {
                const node_id copy = copy_node(child, to, mark);
                tree_[to].children.push_back(copy);
                to_copy.emplace_back(child, copy);
            }
        }
        return top;
    }

    // Checked before the bytes are copied, so that the bound also bounds the memory taken.
    void count_copied_bytes(std::size_t bytes, const YAML::Mark& mark)
    {
        copied_bytes_ += bytes;
        if (copied_bytes_ > copied_byte_limit_)
            throw YAML::ParserException(
                mark, fmt::format("aliases expand to more than {} bytes of keys and scalars ({} times the text's size)",
                                  copied_byte_limit_, alias_bytes_per_text_byte));
    }

    node_id copy_node(node_id source, node_id parent, const YAML::Mark& mark)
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
        copy.parent = parent;
        return id;
    }

    std::string_view text_;
    yaml_tree& tree_;
    std::vector<open_container_frame> open_;
    std::size_t documents_ = 0;
    std::size_t last_document_start_ = 0;
    node_id document_slot_ = yaml_tree::root;
    std::optional<pending_null> pending_;
    std::unordered_map<YAML::anchor_t, anchored> anchors_;
    std::size_t copied_nodes_ = 0;
    std::size_t copied_bytes_ = 0;
    std::size_t copied_byte_limit_ = alias_byte_limit(text_.size());
};

error_location location_of(const YAML::Mark& mark, std::size_t offset_shift)
{
    if (mark.is_null())
        return {source_name};
    return {source_name, static_cast<std::uint64_t>(mark.line) + 1, static_cast<std::uint64_t>(mark.column) + 1,
            offset_of(mark) + offset_shift};
}

} // namespace

void parse_yaml_text(std::string_view text, yaml_tree& tree)
{
    // yaml-cpp counts its marks after a byte-order mark; reading past it ourselves keeps the
    // marks in step with the text the null recovery looks at.
    const std::size_t bom = text.starts_with(utf8_bom) ? utf8_bom.size() : 0;
    const std::string_view body = text.substr(bom);
    try
    {
        refuse_nul(body);
        std::istringstream input{std::string(body)};
        tree_builder builder(body, tree);
        YAML::Parser parser(input);
        while (parser.HandleNextDocument(builder))
        {
        }
    }
    catch (const YAML::Exception& error)
    {
        // The throwing error function is called directly rather than installed process-wide, so
        // that reads on several threads never restore one another's callbacks.
        throw_error(error.msg, location_of(error.mark, bom), nullptr);
    }
}

} // namespace pembrix::yaml::details
