// Identifiers: random version-4 values, the seeding of the engines they are drawn from, and
// reading the 36-character text form.
#include "uuid_engine.h"

#include <ostrana_testing/bounded_child.h>
#include <pembrix/uuid.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using pembrix::uuid;

namespace {

// "00112233-4455-6677-8899-aabbccddeeff", built here from the byte values.
std::string stepped_text(bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[i];
        text += digits[i];
    }
    return text;
}

const std::array<std::uint8_t, 16> stepped_bytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                    0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

void expect_version_4(const uuid& id)
{
    EXPECT_EQ(id.bytes[6] >> 4, 4);
    EXPECT_EQ(id.bytes[8] >> 6, 2); // high half 8, 9, A or B
}

// Identifiers drawn in children forked from the calling thread, handed back through a pipe.
class forked_draws
{
public:
    forked_draws()
    {
        if (::pipe(ends_) != 0)
            ADD_FAILURE() << "no pipe";
    }
    ~forked_draws()
    {
        for (int end : ends_)
            if (end >= 0)
                ::close(end);
    }

    // A child draws count identifiers and writes them to the pipe.
    void fork_and_draw(int count)
    {
        const auto outcome = ostrana_testing::run_in_child(30, [&] {
            for (int i = 0; i < count; ++i)
            {
                const uuid id;
                if (::write(ends_[1], id.bytes.data(), id.bytes.size()) != static_cast<ssize_t>(id.bytes.size()))
                    return 1;
            }
            return 0;
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.describe();
    }

    std::vector<std::array<std::uint8_t, 16>> collect()
    {
        ::close(ends_[1]);
        ends_[1] = -1;
        std::vector<std::array<std::uint8_t, 16>> drawn;
        std::array<std::uint8_t, 16> bytes{};
        while (::read(ends_[0], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
            drawn.push_back(bytes);
        return drawn;
    }

private:
    int ends_[2] = {-1, -1};
};

} // namespace

TEST(Uuid, IsAPlainSixteenByteValue)
{
    static_assert(sizeof(uuid) == 16);
    static_assert(std::is_trivially_copyable_v<uuid>);
    EXPECT_TRUE(uuid::nil.is_nil());
    for (auto byte : uuid::nil.bytes)
        EXPECT_EQ(byte, 0);
}

TEST(Uuid, ThousandRandomIdentifiersAreDistinctVersion4)
{
    std::set<std::array<std::uint8_t, 16>> seen;
    for (int i = 0; i < 1000; ++i)
    {
        const uuid id;
        expect_version_4(id);
        EXPECT_FALSE(id.is_nil());
        seen.insert(id.bytes);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Uuid, ThreadsDrawIndependently)
{
    std::vector<uuid> drawn(8, uuid::nil);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < drawn.size(); ++i)
        threads.emplace_back([&drawn, i] { drawn[i] = uuid(); });
    for (auto& thread : threads)
        thread.join();
    std::set<std::array<std::uint8_t, 16>> seen;
    for (const auto& id : drawn)
    {
        expect_version_4(id);
        seen.insert(id.bytes);
    }
    EXPECT_EQ(seen.size(), drawn.size());
}

TEST(Uuid, ForkedChildrenDrawTheirOwnIdentifiers)
{
    // The parent's engines are seeded before the forks (the main thread's and a worker's), and
    // each forking thread draws again afterwards: a child that went on with a copy of its
    // parent's engine would draw what its parent draws next.
    std::vector<std::array<std::uint8_t, 16>> parent{uuid().bytes};
    forked_draws children;
    children.fork_and_draw(2);
    children.fork_and_draw(2);
    parent.push_back(uuid().bytes);
    parent.push_back(uuid().bytes);
    std::thread worker([&] {
        std::vector<std::array<std::uint8_t, 16>> own{uuid().bytes};
        children.fork_and_draw(2);
        children.fork_and_draw(2);
        own.push_back(uuid().bytes);
        own.push_back(uuid().bytes);
        parent.insert(parent.end(), own.begin(), own.end());
    });
    worker.join();

    const auto from_children = children.collect();
    EXPECT_EQ(from_children.size(), 8u);
    std::set<std::array<std::uint8_t, 16>> seen(parent.begin(), parent.end());
    seen.insert(from_children.begin(), from_children.end());
    EXPECT_EQ(seen.size(), parent.size() + from_children.size());
}

TEST(UuidSeeding, EnginesSeededFromThePlatformNeverStartAlike)
{
    // Engines seeded with one 32-bit value start alike once in about 2^32 pairs: among 200,000
    // engines that is some 4.7 pairs (fewer than one in a hundred runs has none), each pair then
    // drawing the same identifiers.
    constexpr std::size_t engines = 200'000;
    std::vector<std::uint64_t> starts;
    starts.reserve(engines);
    pembrix::detail::uuid_engine engine;
    for (std::size_t i = 0; i < engines; ++i)
    {
        pembrix::detail::seed_from_platform(engine);
        const std::uint64_t first = engine();
        starts.push_back(first << 32U | engine());
    }
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end()) << "two engines started alike";
}

TEST(UuidSeeding, TheWholeStateIsDrawnFromTheRandomSource)
{
    // Words counted from 0 by the source; the one at `changed` with its top bit turned (the low
    // 31 bits of the first word are no part of the generator's state).
    struct counted_words
    {
        std::size_t changed = SIZE_MAX;
        std::size_t* asked;
        void operator()(std::uint32_t* words, std::size_t count) const
        {
            for (std::size_t i = 0; i < count; ++i, ++*asked)
                words[i] = static_cast<std::uint32_t>(*asked) * 2654435761U ^ (*asked == changed ? 0x8000'0000U : 0U);
        }
    };
    const auto first_draws = [](std::size_t changed, std::size_t& asked) {
        pembrix::detail::uuid_engine engine;
        pembrix::detail::seed_whole_state(engine, counted_words{changed, &asked});
        std::vector<std::uint32_t> draws(pembrix::detail::uuid_engine::state_size);
        for (auto& draw : draws)
            draw = engine();
        return draws;
    };
    std::size_t asked = 0;
    const auto plain = first_draws(SIZE_MAX, asked);
    // A word for every word of the state, so each bit of it comes from the source.
    EXPECT_GE(asked, pembrix::detail::uuid_engine::state_size);
    for (const std::size_t changed : {std::size_t{0}, std::size_t{1}, std::size_t{311}, asked - 1})
    {
        std::size_t again = 0;
        EXPECT_NE(first_draws(changed, again), plain) << "word " << changed << " of the source left the engine as it was";
    }
}

TEST(Uuid, ReadsTheTextForm)
{
    EXPECT_EQ(uuid(stepped_text(false)).bytes, stepped_bytes);
    // The version and variant digits are not checked.
    std::array<std::uint8_t, 16> all_ones;
    all_ones.fill(0xff);
    EXPECT_EQ(uuid("ffffffff-ffff-ffff-ffff-ffffffffffff").bytes, all_ones);
    EXPECT_TRUE(uuid("00000000-0000-0000-0000-000000000000").is_nil());
}

TEST(Uuid, InvalidTextsGiveTheNilIdentifier)
{
    const std::string good = stepped_text(false);
    std::string moved_hyphen = good;
    std::swap(moved_hyphen[8], moved_hyphen[9]);
    std::string with_letter = good;
    with_letter[0] = 'g';
    std::string with_nul = good;
    with_nul[3] = '\0';
    const std::string cases[] = {
        stepped_text(true),
        "{" + good + "}",
        [&] {
            std::string bare;
            for (char c : good)
                if (c != '-')
                    bare += c;
            return bare;
        }(),
        good.substr(0, 35),
        good + "0",
        moved_hyphen,
        with_letter,
        with_nul,
        "",
    };
    for (const auto& text : cases)
        EXPECT_TRUE(uuid(text).is_nil()) << text;
}

TEST(Uuid, WritesTheTextFormItReads)
{
    EXPECT_EQ(to_string(uuid(stepped_bytes)), stepped_text(false));
    const uuid id;
    EXPECT_EQ(uuid(to_string(id)), id);
}
