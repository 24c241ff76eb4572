// The callable error category and the status and error-code makers over it.
#include <ostrana/callable_errc.h>

namespace ostrana {

const char* callable_errc_category::name() const noexcept
{
    return "ostrana::callable";
}

std::string callable_errc_category::message(int value) const
{
    switch (static_cast<callable_errc>(value))
    {
    case callable_errc::parser_exception: return "An exception was thrown when parsing callable specifications";
    case callable_errc::parser_internal_error: return "Internal error when parsing callable specifications";
    case callable_errc::parser_unknown_error: return "Unknown internal error when parsing callable specifications";
    case callable_errc::unit_identifier_missing:
        return "No 'callable_unit' identifier found in the callable specifications";
    case callable_errc::unit_not_found: return "No unit found to support the given callable specifications";
    case callable_errc::evaluation_failed:
        return "The evaluation of the unit failed maybe due to given specifications or given data";
    case callable_errc::definition_failed:
        return "At least one declaration in the definition of a callable unit is not correct";
    case callable_errc::schema_validation_failed:
        return "At least one field required in a callable schema is not available or valid";
    }
    return "(unrecognized error)";
}

// Codes and statuses refer to the category by address, so there is exactly one.
const callable_errc_category& callable_errc_category::instance()
{
    static const callable_errc_category category;
    return category;
}

std::error_code make_error_code(callable_errc code)
{
    return {static_cast<int>(code), callable_errc_category::instance()};
}

pembrix::status make_status(callable_errc code, std::vector<std::string>&& messages)
{
    return {static_cast<int>(code), callable_errc_category::instance(), std::move(messages)};
}

} // namespace ostrana
