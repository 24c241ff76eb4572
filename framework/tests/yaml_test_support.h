// Helpers shared by the YAML tests: reading a document that must parse or must be refused,
// describing what was read, and reading randomly edited texts.
#pragma once

#include <pembrix/yaml.h>

#include <ostrana_testing/bounded_child.h>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yaml_testing {

// The root of a text that must read without errors.
inline pembrix::yaml::ryml_wrapper parse(std::string_view text)
{
    std::vector<std::string> errors;
    pembrix::yaml::ryml_wrapper root = pembrix::yaml::read_yaml(text, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    return root;
}

// The one message of a text that must be refused; empty when it was read.
inline std::string refusal(std::string_view text)
{
    std::vector<std::string> errors;
    const pembrix::yaml::ryml_wrapper root = pembrix::yaml::read_yaml(text, errors);
    EXPECT_FALSE(root.is_valid());
    EXPECT_LE(errors.size(), 1u);
    return errors.empty() ? std::string() : errors.front();
}

inline std::string key_of(const pembrix::yaml::ryml_wrapper& node)
{
    return node.key().data() ? std::string(node.key()) : "<null>";
}

// "<null>" for a value left out, a scalar's text as written, "{key=value,...}" for a map and
// "[value,...]" for a sequence.
inline std::string describe(const pembrix::yaml::ryml_wrapper& node)
{
    if (!node.is_valid())
        return "<invalid>";
    if (node.is_null())
        return "<null>";
    if (node.is_object() || node.is_array())
    {
        std::string text = node.is_object() ? "{" : "[";
        for (std::uint64_t i = 0; i < node.size(); ++i)
            text += (i ? "," : "") + (node.is_object() ? key_of(node[i]) + "=" : "") + describe(node[i]);
        return text + (node.is_object() ? "}" : "]");
    }
    std::string text;
    node.extract_primitive_impl(text);
    return text;
}

// Reads random edits of the seeds, made with the characters of alphabet: every text must come
// back, either as a valid wrapper without message or as an invalid one with one message. The
// edits are all made in one child process with a time limit; the text being read lies in
// memory shared with this process, so that a text that hangs the reader is named.
inline void expect_edited_texts_read_cleanly(std::span<const std::string_view> seeds, std::string_view alphabet,
                                             int edits, unsigned seed, unsigned seconds)
{
    constexpr std::size_t room = 4096;
    void* shared = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* current = static_cast<char*>(shared);
    const auto outcome = ostrana_testing::run_in_child(seconds, [&] {
        std::mt19937 random(seed);
        for (int i = 0; i < edits; ++i)
        {
            std::string text(seeds[static_cast<std::size_t>(i) % seeds.size()]);
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int j = 0; j < changes; ++j)
            {
                const std::size_t at = random() % (text.size() + 1);
                const char c = alphabet[random() % alphabet.size()];
                switch (random() % 4)
                {
                case 0: text.insert(at, 1, c); break;
                case 1: if (at < text.size()) text[at] = c; break;
                case 2: if (at < text.size()) text.erase(at, 1); break;
                default: text.insert(at, text.substr(at, random() % 16)); break;
                }
            }
            const std::size_t length = std::min(text.size(), room - 1);
            std::memcpy(current, text.data(), length);
            current[length] = '\0';
            std::vector<std::string> errors;
            const pembrix::yaml::ryml_wrapper root = pembrix::yaml::read_yaml(text, errors);
            if (root.is_valid() != errors.empty() || errors.size() > 1)
                return 2;
        }
        return 0;
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe() << " reading:\n" << current;
    munmap(shared, room);
}

} // namespace yaml_testing
