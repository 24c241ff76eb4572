// Recursive descent over the expression grammar, computing while it reads. Precedence, lowest
// first: or, and, not, comparisons, + and -, * and /, unary minus, then literals, variables and
// parentheses.
#include "evaluator.h"

#include "values.h"

#include <pembrix/frandle.h>

#include <algorithm>
#include <optional>

namespace pembrix::frandle::detail {

namespace {

using nlohmann::json;

std::optional<comparison> comparison_of(token_kind kind)
{
    switch (kind)
    {
    case token_kind::equal: return comparison::equal;
    case token_kind::not_equal: return comparison::not_equal;
    case token_kind::less: return comparison::less;
    case token_kind::less_equal: return comparison::less_equal;
    case token_kind::greater: return comparison::greater;
    case token_kind::greater_equal: return comparison::greater_equal;
    default: return std::nullopt;
    }
}

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void throw_render_error(std::string_view text, std::size_t offset, const std::string& message)
{
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i)
    {
        if (text[i] == '\n')
        {
            ++line;
            column = 1;
        }
        else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) // not a UTF-8 continuation byte
            ++column;
    }
    throw render_error(line, column, message);
}

evaluator::evaluator(std::string_view text, std::size_t opening_at, delimiters marks, const json& data)
    : text_(text), opening_at_(opening_at), marks_(marks), data_(data),
      lexer_(text, opening_at + marks.opening.size(), marks.opening, marks.closing)
{
}

json evaluator::evaluate()
{
    advance();
    if (current_.kind == token_kind::closing)
        fail_at(current_.begin, "empty expression");
    json value = parse_or(true);
    if (current_.kind != token_kind::closing)
        unexpected("an operator or '" + std::string(marks_.closing) + "'");
    return value;
}

evaluator::nesting::nesting(evaluator& owner, std::size_t offset) : owner_(owner)
{
    if (owner_.depth_ >= max_nesting)
        owner_.fail_at(offset, "expressions nested deeper than " + std::to_string(max_nesting) + " levels");
    ++owner_.depth_;
}

evaluator::nesting::~nesting()
{
    --owner_.depth_;
}

void evaluator::advance()
{
    current_ = lexer_.next();
    if (current_.kind == token_kind::error)
        fail_at(current_.begin, current_.text);
    if (current_.kind == token_kind::end_of_text)
        fail_at(opening_at_,
                "unterminated '" + std::string(marks_.opening) + "': no '" + std::string(marks_.closing) + "' follows");
}

bool evaluator::is_keyword(std::string_view keyword) const
{
    return current_.kind == token_kind::name && current_.text == keyword;
}

void evaluator::fail_at(std::size_t offset, const std::string& message) const
{
    throw_render_error(text_, offset, message);
}

template <typename Operation>
auto evaluator::computed(std::size_t offset, Operation&& operation) const
{
    try
    {
        return operation();
    }
    catch (const operation_error& e)
    {
        fail_at(offset, e.what());
    }
}

void evaluator::unexpected(const std::string& expected) const
{
    std::string found = std::string(text_.substr(current_.begin, current_.end - current_.begin));
    if (found.size() > 30)
        found = found.substr(0, 27) + "...";
    fail_at(current_.begin, "expected " + expected + ", found '" + found + "'");
}

json evaluator::parse_or(bool live)
{
    return parse_junction(live, "or", true, &evaluator::parse_and);
}

json evaluator::parse_and(bool live)
{
    return parse_junction(live, "and", false, &evaluator::parse_not);
}

// `decisive` is the left operand's value that settles the result alone (true for or, false for
// and); the right operand is then read but not computed.
json evaluator::parse_junction(bool live, std::string_view keyword, bool decisive, level operand)
{
    json left = (this->*operand)(live);
    while (is_keyword(keyword))
    {
        const std::size_t at = current_.begin;
        advance();
        bool result = live && computed(at, [&] { return truth(left, keyword); });
        const bool need_right = live && result != decisive;
        const json right = (this->*operand)(need_right);
        if (need_right)
            result = computed(at, [&] { return truth(right, keyword); });
        left = live ? json(result) : json();
    }
    return left;
}

json evaluator::parse_not(bool live)
{
    if (!is_keyword("not"))
        return parse_comparison(live);
    const std::size_t at = current_.begin;
    const nesting level(*this, at);
    advance();
    const json operand = parse_not(live);
    return live ? json(!computed(at, [&] { return truth(operand, "not"); })) : json();
}

json evaluator::parse_comparison(bool live)
{
    json left = parse_sum(live);
    while (const auto op = comparison_of(current_.kind))
    {
        const std::size_t at = current_.begin;
        advance();
        const json right = parse_sum(live);
        if (live)
            left = computed(at, [&] { return compare(*op, left, right); });
    }
    return left;
}

json evaluator::parse_sum(bool live)
{
    return parse_arithmetic(live, token_kind::plus, token_kind::minus, &evaluator::parse_product);
}

json evaluator::parse_product(bool live)
{
    return parse_arithmetic(live, token_kind::star, token_kind::slash, &evaluator::parse_unary);
}

// Left-associative operators of one precedence level: `first` and `second` are its two tokens.
json evaluator::parse_arithmetic(bool live, token_kind first, token_kind second, level operand)
{
    static const auto operation_of = [](token_kind kind) {
        switch (kind)
        {
        case token_kind::plus: return arithmetic::add;
        case token_kind::minus: return arithmetic::subtract;
        case token_kind::star: return arithmetic::multiply;
        default: return arithmetic::divide;
        }
    };
    json left = (this->*operand)(live);
    while (current_.kind == first || current_.kind == second)
    {
        const auto op = operation_of(current_.kind);
        const std::size_t at = current_.begin;
        advance();
        const json right = (this->*operand)(live);
        if (live)
            left = computed(at, [&] { return apply(op, left, right); });
    }
    return left;
}

json evaluator::parse_unary(bool live)
{
    if (current_.kind != token_kind::minus)
        return parse_primary(live);
    const std::size_t at = current_.begin;
    const nesting level(*this, at);
    advance();
    const json operand = parse_unary(live);
    return live ? computed(at, [&] { return negate(operand); }) : json();
}

json evaluator::parse_primary(bool live)
{
    switch (current_.kind)
    {
    case token_kind::number:
    {
        json value = std::move(current_.number);
        advance();
        return value;
    }
    case token_kind::string:
    {
        json value = std::move(current_.text);
        advance();
        return value;
    }
    case token_kind::open_paren:
    {
        const nesting level(*this, current_.begin);
        advance();
        json value = parse_or(live);
        if (current_.kind != token_kind::close_paren)
            unexpected("')'");
        advance();
        return value;
    }
    case token_kind::name:
    {
        const token name = current_;
        if (name.text == "and" || name.text == "or" || name.text == "not")
            unexpected("a value");
        advance();
        if (name.text == "true")
            return true;
        if (name.text == "false")
            return false;
        if (name.text == "null")
            return nullptr;
        return live ? lookup(name) : json();
    }
    default: unexpected("a value");
    }
}

// Each dotted part names a member of an object, or, written in digits, an element of an array.
json evaluator::lookup(const token& name) const
{
    const json* current = &data_;
    std::string_view rest = name.text;
    while (true)
    {
        const std::size_t dot = rest.find('.');
        const std::string part(rest.substr(0, dot));
        const json* next = nullptr;
        if (current->is_object())
        {
            const auto member = current->find(part);
            if (member != current->end())
                next = &*member;
        }
        else if (current->is_array() && all_digits(part) && part.size() < 19 &&
                 std::stoull(part) < current->size())
            next = &(*current)[std::stoull(part)];
        if (!next)
            fail_at(name.begin, "variable '" + name.text + "' not found");
        current = next;
        if (dot == std::string_view::npos)
            return *current;
        rest.remove_prefix(dot + 1);
    }
}

} // namespace pembrix::frandle::detail
