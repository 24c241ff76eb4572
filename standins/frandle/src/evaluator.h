// Reads one template expression and computes its value against the JSON data.
#pragma once

#include "lexer.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace pembrix::frandle::detail {

struct delimiters
{
    std::string_view opening;
    std::string_view closing;
};

class evaluator
{
public:
    // `opening_at` is the offset of the expression's opening delimiter in `text`.
    evaluator(std::string_view text, std::size_t opening_at, delimiters marks, const nlohmann::json& data);

    // The expression's value; throws render_error. Afterwards end() is the offset just past the
    // closing delimiter.
    nlohmann::json evaluate();
    std::size_t end() const { return current_.end; }

private:
    // Each level takes `live`: false in the operand that and/or skip, which is read for its
    // syntax but not computed, so it may name variables that the data does not hold.
    using level = nlohmann::json (evaluator::*)(bool live);

    nlohmann::json parse_or(bool live);
    nlohmann::json parse_and(bool live);
    nlohmann::json parse_not(bool live);
    nlohmann::json parse_comparison(bool live);
    nlohmann::json parse_sum(bool live);
    nlohmann::json parse_product(bool live);
    nlohmann::json parse_unary(bool live);
    nlohmann::json parse_primary(bool live);
    nlohmann::json parse_junction(bool live, std::string_view keyword, bool decisive, level operand);
    nlohmann::json parse_arithmetic(bool live, token_kind first, token_kind second, level operand);
    nlohmann::json lookup(const token& name) const;

    // One level of nesting (parentheses, "not", unary minus) for as long as it lives. The parser
    // recurses per level, so input nested deeper than max_nesting is refused at `offset` before
    // it can exhaust the stack.
    class nesting
    {
    public:
        nesting(evaluator& owner, std::size_t offset);
        ~nesting();
        nesting(const nesting&) = delete;
        nesting& operator=(const nesting&) = delete;

    private:
        evaluator& owner_;
    };
    static constexpr std::size_t max_nesting = 256;

    void advance();
    bool is_keyword(std::string_view keyword) const;
    // Runs an operation on values, turning its failure into a render_error at `offset`.
    template <typename Operation>
    auto computed(std::size_t offset, Operation&& operation) const;
    [[noreturn]] void fail_at(std::size_t offset, const std::string& message) const;
    [[noreturn]] void unexpected(const std::string& expected) const;

    std::string_view text_;
    std::size_t opening_at_;
    delimiters marks_;
    const nlohmann::json& data_;
    lexer lexer_;
    token current_;
    std::size_t depth_ = 0;
};

// Throws the render_error for a failure at `offset` of `text`.
[[noreturn]] void throw_render_error(std::string_view text, std::size_t offset, const std::string& message);

} // namespace pembrix::frandle::detail
