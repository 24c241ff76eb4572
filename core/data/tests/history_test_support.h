// Helpers of the history tests: operations with recognisable fields and a field-by-field check.
#pragma once

#include <ostrana/data_group.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>
#include <ostrana/history_operation.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace history_testing {

// Bytes first, first + 1, ..., first + 15.
inline pembrix::uuid counting_id(std::uint8_t first)
{
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return pembrix::uuid(bytes);
}

inline constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t two_to_63 = 0x8000'0000'0000'0000ull;

// An operation with hashes of 2^63 and above and options holding quotes.
inline ostrana::history_operation sample_operation()
{
    return ostrana::history_operation(counting_id(0), "create_attribute", 1'700'000'000'123'456'700ull,
                                      counting_id(16), two_to_63, max_u64, R"({"Name":"Rate","Type":"dt_float64"})",
                                      "", "Linux x86_64");
}

// Its dump, written out by hand: members in key order, identifiers as byte
// arrays, the options a string with escaped quotes.
inline const char* const sample_text =
    R"({"Destination":18446744073709551615,"Environment":"Linux x86_64",)"
    R"("Id":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15],"Name":"create_attribute",)"
    R"("Options":"{\"Name\":\"Rate\",\"Type\":\"dt_float64\"}",)"
    R"("ParentId":[16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31],)"
    R"("Source":9223372036854775808,"Status":"","Time":1700000000123456700})";

// Operation number n: every field differs from operation n + 1.
inline ostrana::history_operation numbered_operation(std::uint64_t n)
{
    const auto tag = std::to_string(n);
    return ostrana::history_operation(counting_id(static_cast<std::uint8_t>(n)), "operation_" + tag,
                                      1'700'000'000'000'000'000ull + n * 100, counting_id(static_cast<std::uint8_t>(n + 100)),
                                      two_to_63 + n, max_u64 - n,
                                      "{\"Index\":" + tag + "}", "", "host " + tag);
}

inline void expect_same_operation(const ostrana::history_operation& actual, const ostrana::history_operation& expected)
{
    EXPECT_EQ(actual.id(), expected.id());
    EXPECT_EQ(actual.name(), expected.name());
    EXPECT_EQ(actual.time(), expected.time());
    EXPECT_EQ(actual.parent_id(), expected.parent_id());
    EXPECT_EQ(actual.source(), expected.source());
    EXPECT_EQ(actual.destination(), expected.destination());
    EXPECT_EQ(actual.options(), expected.options());
    EXPECT_EQ(actual.status(), expected.status());
    EXPECT_EQ(actual.environment(), expected.environment());
}

// Takes operation n through the nine-field, const-reference and rvalue forms in turn; Target is a
// storage or the observer.
template <typename Target>
bool emplace_numbered(Target& target, std::uint64_t n)
{
    auto operation = numbered_operation(n);
    switch (n % 3)
    {
    case 0:
        return target.emplace_operation(operation.id(), operation.name(), operation.time(), operation.parent_id(),
                                        operation.source(), operation.destination(), operation.options(),
                                        operation.status(), operation.environment());
    case 1:
        return target.emplace_operation(std::as_const(operation));
    default:
        return target.emplace_operation(std::move(operation));
    }
}

using history = std::optional<std::vector<ostrana::history_operation>>;

// An engaged retrieval of operations 0 .. count - 1 in order.
inline void expect_numbered_history(const history& actual, std::uint64_t count)
{
    ASSERT_TRUE(actual.has_value());
    ASSERT_EQ(actual->size(), count);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE("operation " + std::to_string(i));
        expect_same_operation((*actual)[i], numbered_operation(i));
    }
}

// An engaged retrieval of exactly one operation.
inline void expect_single_operation(const history& actual, const ostrana::history_operation& expected)
{
    ASSERT_TRUE(actual.has_value());
    ASSERT_EQ(actual->size(), 1u);
    expect_same_operation(actual->front(), expected);
}

// Operations first .. end - 1, flushed by a storage of that kind made for the purpose.
template <typename Storage>
void write_numbered(ostrana::data_store& store, std::uint64_t first, std::uint64_t end)
{
    Storage storage(store);
    for (std::uint64_t n = first; n < end; ++n)
        ASSERT_TRUE(emplace_numbered(storage, n));
    ASSERT_TRUE(storage.flush_history());
}

// Number of elements of the set at path, -1 when there is none.
inline std::int64_t set_length(ostrana::data_store& store, const char* path)
{
    const auto set = store.root().retrieve_set(path);
    return set ? set.shape(false).num_elements() : -1;
}

} // namespace history_testing
