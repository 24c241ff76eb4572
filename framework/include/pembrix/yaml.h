// pembrix::yaml::ryml_wrapper: a shared handle on one node of a parsed YAML document, with
// typed scalar access, and read_yaml, which parses text into such a document.
#pragma once

#include <pembrix/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pembrix::yaml {

class ryml_wrapper;

// A scalar's value as YAML 1.2's core schema reads it: null, a boolean, an integer (signed, or
// unsigned above the signed range; beyond 64 bits a double, as JSON readers take it), a
// floating-point number or a text.
using core_scalar = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string>;

// Parses text (copied; the caller's buffer is not kept) and returns a wrapper on the root of
// the document: the document's node when the text holds one document, a stream of documents
// when it holds several, a node of no kind when it holds none. A text that cannot be parsed
// gives an invalid wrapper and one message in errors, "file:{line}:{column} ({offset}B): {why}",
// with line and column counted from 1 and the byte offset from 0. Never throws for bad input.
PEMBRIX_API ryml_wrapper read_yaml(std::string_view text, std::vector<std::string>& errors);

// One node of a document that every wrapper made from the same read (or its children) shares;
// the document lives as long as any of them. Each scalar is classified once, when its wrapper
// is made, as null, boolean, integer, floating point or string, whatever its quoting.
//
// A wrapper is invalid when it holds no document (a failed read, a missing child asked through
// a const wrapper, a cleared or moved-from wrapper) or when it is a seed: the place of a child
// that a non-const lookup did not find. Assigning through a seed creates that child; every
// other question put to an invalid wrapper answers false, 0 or leaves the target unchanged.
class PEMBRIX_API ryml_wrapper
{
public:
    // A new empty document (a root of no kind: valid, size 1, every kind test false).
    ryml_wrapper();
    // A deep copy: a document of its own, on the same node (or seed) as other.
    ryml_wrapper(const ryml_wrapper& other);
    ryml_wrapper(ryml_wrapper&& other) noexcept;
    // A deep copy of other that keeps other's classification as it stands.
    ryml_wrapper& operator=(const ryml_wrapper& other);
    ryml_wrapper& operator=(ryml_wrapper&& other) noexcept;
    ~ryml_wrapper();

    // Gives up this wrapper's share of its document and leaves it invalid.
    void clear();
    // How many wrappers share this wrapper's document (0 when it holds none).
    std::int32_t use_count() const;

    // On a map: the first child with that key (duplicate keys are kept; the first one written
    // wins), or a seed for it. The seed keeps its own copy of the key.
    ryml_wrapper operator[](std::string_view key);
    // On a map, sequence or stream: the child at that position, or a seed that appends a child.
    ryml_wrapper operator[](std::uint64_t index);
    // As above, but a missing child gives an invalid wrapper, never a seed.
    ryml_wrapper operator[](std::string_view key) const;
    ryml_wrapper operator[](std::uint64_t index) const;

    bool is_valid() const;
    bool is_object() const;
    bool is_array() const;
    // A map, a sequence or a stream of several documents.
    bool is_structured() const;
    bool is_primitive() const;
    // A scalar whose value the document leaves out ("key:" with nothing after it). A written
    // ~ or null is text and classifies as a string.
    bool is_null() const;
    bool is_boolean() const;
    bool is_number_integer() const;
    bool is_number_unsigned() const;
    bool is_number_float() const;
    bool is_number() const;
    // Also true for a null scalar, whose text is taken as empty.
    bool is_string() const;

    // The node's key in its map; empty for any other node.
    std::string_view key() const;
    // Children of a container; 0 for a null scalar or an invalid wrapper; 1 otherwise.
    std::uint64_t size() const;

    // Each copies the classified value into target when its kind fits and otherwise leaves
    // target as it was: an integer converts to double; a double converts to int64 toward zero
    // when it is in range.
    void extract_primitive_impl(double& target) const;
    void extract_primitive_impl(std::int64_t& target) const;
    void extract_primitive_impl(bool& target) const;
    // The scalar's text as written (an integer gives its digits); empty for a container or a
    // null scalar.
    void extract_primitive_impl(std::string& target) const;
    // target becomes a deep copy of this wrapper.
    void extract_primitive_impl(ryml_wrapper& target) const;

    // The scalar's value as YAML 1.2's core schema reads it, where the classification above reads
    // any text whatever its quoting. A quoted or block scalar, or one tagged !!str, is a text
    // whatever it holds ("2nd", '007', 'true'). A plain one is null (left out, ~, null, Null,
    // NULL), a boolean (true, True, TRUE, false, False, FALSE), an integer (decimal with an
    // optional sign, 007 being 7; 0o octal; 0x hexadecimal) or a floating-point number (decimal
    // with a fraction or an exponent, 1. and .5 included; .inf, -.inf, .nan in three letter
    // cases) only when the whole of its text is one, and a text otherwise (12abc, 1_000, 1:30,
    // 0xG, 0b101, 2024-01-05, yes). Nothing for a container or an invalid wrapper.
    std::optional<core_scalar> core_schema_value() const;

    // Sets the node's scalar text, first creating the child when this wrapper is a seed (a key
    // seed adds that key at the end of its map; an index seed appends, whatever its index). A
    // container node becomes a scalar. This wrapper keeps its old classification; a wrapper
    // made afterwards classifies the new text. Nothing happens on an invalid, non-seed wrapper.
    // Doubles are written ".nan", ".inf", "-.inf" or in the shortest text that reads back equal.
    void assign_primitive_impl(double value);
    void assign_primitive_impl(std::string_view value);
    // Keeps a string literal from converting to bool.
    void assign_primitive_impl(const char* value) { assign_primitive_impl(std::string_view(value)); }
    void assign_primitive_impl(std::int64_t value);
    void assign_primitive_impl(bool value);

private:
    struct pimpl;
    explicit ryml_wrapper(std::unique_ptr<pimpl> record);

    friend ryml_wrapper read_yaml(std::string_view text, std::vector<std::string>& errors);

    std::unique_ptr<pimpl> pimpl_;
};

} // namespace pembrix::yaml
