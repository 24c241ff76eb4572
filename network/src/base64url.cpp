// base64url through EVP_EncodeBlock and EVP_DecodeBlock, in chunks so that no length handed
// to OpenSSL exceeds its int parameters.
#include "base64url.h"

#include <openssl/evp.h>

#include <algorithm>

namespace pembrix::detail {

namespace {

// Whole groups: 3 bytes encode to 4 characters, so chunks join without padding between them.
constexpr std::size_t encode_chunk = 3 * 16384;
constexpr std::size_t decode_chunk = 4 * 16384;

unsigned char* bytes_at(std::string& text, std::size_t offset)
{
    return reinterpret_cast<unsigned char*>(text.data() + offset);
}

} // namespace

std::string base64url_encode(std::string_view bytes)
{
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += encode_chunk)
    {
        const std::size_t length = std::min(encode_chunk, bytes.size() - at);
        const std::size_t start = text.size();
        text.resize(start + (length + 2) / 3 * 4 + 1); // the encoder adds a NUL
        const int written = EVP_EncodeBlock(bytes_at(text, start),
                                            reinterpret_cast<const unsigned char*>(bytes.data() + at),
                                            static_cast<int>(length));
        text.resize(start + static_cast<std::size_t>(written));
    }
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::string base64url_decode(std::string_view text)
{
    std::string standard(text);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    while (standard.size() % 4 != 0)
        standard.push_back('=');
    // The decoder reads "=" anywhere as zero bits: allow it only as the one or two characters
    // that end the text (so a lone character left over, "x===", is refused too).
    const std::size_t data_end = standard.find_last_not_of('=') + 1;
    if (standard.size() - data_end > 2 || standard.find('=') < data_end)
        return {};

    std::string bytes;
    for (std::size_t at = 0; at < standard.size(); at += decode_chunk)
    {
        const std::size_t length = std::min(decode_chunk, standard.size() - at);
        const std::size_t start = bytes.size();
        bytes.resize(start + length / 4 * 3);
        const int written = EVP_DecodeBlock(bytes_at(bytes, start),
                                            reinterpret_cast<const unsigned char*>(standard.data() + at),
                                            static_cast<int>(length));
        if (written < 0)
            return {};
        bytes.resize(start + static_cast<std::size_t>(written));
    }
    // The decoder turns the padding of the last group into zero bytes of its own.
    bytes.resize(bytes.size() - (standard.size() - data_end));
    return bytes;
}

} // namespace pembrix::detail
