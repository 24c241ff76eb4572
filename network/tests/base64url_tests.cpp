// base64url: the RFC 4648 vectors without padding, both alphabets on decoding, refusal of text
// that is not base64, and inputs longer than one block of the coder.
#include "base64url.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using pembrix::detail::base64url_decode;
using pembrix::detail::base64url_encode;

TEST(base64url, rfc_4648_vectors_without_padding)
{
    // RFC 4648, section 10, with the padding removed.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg"},         {"fo", "Zm8"},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"},
    };
    // Lengths 0 to 6 reach each remainder modulo 3, so final groups of two, three and four
    // characters are all checked, each in both directions.
    for (const auto& [bytes, text] : vectors)
    {
        EXPECT_EQ(base64url_encode(bytes), text) << bytes;
        EXPECT_EQ(base64url_decode(text), bytes) << text;
    }
}

TEST(base64url, uses_the_url_safe_alphabet_and_accepts_both)
{
    // The bits regroup into the six-bit values 62, 63, 62, 63, the two places where the alphabets
    // differ.
    const std::string bytes("\xfb\xff\xbf", 3); // standard base64: "+/+/"
    EXPECT_EQ(base64url_encode(bytes), "-_-_");
    EXPECT_EQ(base64url_decode("-_-_"), bytes);
    EXPECT_EQ(base64url_decode("+/+/"), bytes);
    // Padding is accepted on decoding although the encoder writes none.
    EXPECT_EQ(base64url_decode("Zm8="), "fo");
}

TEST(base64url, keeps_nul_bytes)
{
    // The explicit length matters: built from the literal alone, the string would end after "a".
    const std::string bytes("a\0b\0", 4);
    EXPECT_EQ(base64url_decode(base64url_encode(bytes)), bytes);
}

TEST(base64url, text_that_is_not_base64_gives_nothing)
{
    // "$" is in neither alphabet; the result is empty, not the bytes decoded before it.
    EXPECT_EQ(base64url_decode("ab$d"), "");
    EXPECT_EQ(base64url_decode("a"), ""); // one character cannot hold a byte
    EXPECT_EQ(base64url_decode("{\"typ\":\"JWT\"}"), "");
}

TEST(base64url, long_inputs_match_the_coder_in_one_block)
{
    std::string bytes(200'003, '\0');
    // The i / 977 term shifts the pattern, which would otherwise repeat every 256 bytes and could
    // hide a swapped or repeated block.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + i / 977);

    // 200003 bytes make 66668 groups, so 266672 characters, plus one for the NUL that
    // EVP_EncodeBlock appends.
    std::string whole((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(whole.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL, so this drops it.
    whole.resize(static_cast<std::size_t>(length));
    whole.erase(whole.find_last_not_of('=') + 1);
    std::replace(whole.begin(), whole.end(), '+', '-');
    std::replace(whole.begin(), whole.end(), '/', '_');

    const std::string text = base64url_encode(bytes);
    EXPECT_TRUE(text == whole);
    EXPECT_TRUE(base64url_decode(text) == bytes);
}

} // namespace
