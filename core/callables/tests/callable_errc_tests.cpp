// The callable error category: its name, the message of every code, and the status makers.
#include <ostrana/callable_errc.h>

#include <gtest/gtest.h>

using ostrana::callable_errc;

TEST(CallableErrc, CategoryNameAndMessages)
{
    const std::pair<int, const char*> messages[] = {
        {1, "An exception was thrown when parsing callable specifications"},
        {2, "Internal error when parsing callable specifications"},
        {4, "Unknown internal error when parsing callable specifications"},
        {8, "No 'callable_unit' identifier found in the callable specifications"},
        {16, "No unit found to support the given callable specifications"},
        {32, "The evaluation of the unit failed maybe due to given specifications or given data"},
        {64, "At least one declaration in the definition of a callable unit is not correct"},
        {128, "At least one field required in a callable schema is not available or valid"},
        {0, "(unrecognized error)"},
        {3, "(unrecognized error)"},
        {256, "(unrecognized error)"},
        {-8, "(unrecognized error)"},
    };
    const auto& category = ostrana::callable_errc_category::instance();
    EXPECT_STREQ(category.name(), "ostrana::callable");
    for (const auto& [value, message] : messages)
        EXPECT_EQ(category.message(value), message) << value;
}

TEST(CallableErrc, ErrorCodesAndStatuses)
{
    const std::error_code code = callable_errc::unit_not_found;
    EXPECT_EQ(code.value(), 16);
    EXPECT_EQ(&code.category(), &ostrana::callable_errc_category::instance());
    EXPECT_EQ(ostrana::make_error_code(callable_errc::schema_validation_failed).value(), 128);

    const pembrix::status status = ostrana::make_status(callable_errc::evaluation_failed, {"first", "second"});
    EXPECT_FALSE(status);
    EXPECT_EQ(status.value(), 32);
    EXPECT_EQ(&status.category(), &ostrana::callable_errc_category::instance());
    EXPECT_EQ(status.contextual_messages(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(status.message("\n\t - "),
              "The evaluation of the unit failed maybe due to given specifications or given data\n\t - first\n\t - second");
}
