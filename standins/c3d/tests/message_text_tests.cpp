// Texts the plug-in hands to the host are UTF-8: valid sequences (RFC 3629) pass, any other byte
// is written as "\xNN".
#include "c3d_test_support.h"
#include "message_text.h"

#include <gtest/gtest.h>

namespace {

TEST(C3dMessageText, ValidUtf8PassesAndOtherBytesAreEscaped)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"POINT:LABELS", "POINT:LABELS"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E"}, // é € 𝄞
        {"\xEF\xBF\xBF \xF4\x8F\xBF\xBF", "\xEF\xBF\xBF \xF4\x8F\xBF\xBF"}, // U+FFFF, U+10FFFF
        {"\xFF" "A", "\\xffA"},
        {"\x80", "\\x80"},                                   // a lone continuation byte
        {"\xC0\x80", "\\xc0\\x80"},                          // an overlong NUL
        {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},                 // an overlong '/'
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                 // a surrogate
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},        // above U+10FFFF
        {"\xF5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
        {"ab\xE2\x82", "ab\\xe2\\x82"},                      // cut at the end
        {"\xE2\x82" "A\xC3\xA9", "\\xe2\\x82A\xC3\xA9"},     // cut, then valid again
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(c3d::message_text(text), expected) << ::testing::PrintToString(text);
        // The C library's converter agrees on what is valid.
        EXPECT_EQ(c3d_testing::is_utf8(text), text == expected) << ::testing::PrintToString(text);
        EXPECT_TRUE(c3d_testing::is_utf8(expected));
    }
}

} // namespace
