// The binary device tables: byte layouts of each representation, round trips of every value type
// through memory and file devices, the VAX number formats, short reads, refused writes, the
// exceptions mask and the slots the tables share.
//
// Reference bytes come from the published layouts: IEEE 754 encodings, and VAX F- and
// G-floating as the VAX architecture defines them (F: sign, exponent biased by 128, hidden bit of
// weight one half; G: the same with an 11-bit exponent biased by 1024), computed apart from this
// code with Python's math.frexp. F-floating pi is the well-known longword 0FDB4149.
#include <ostrana/engine_call.h>

#include <ostrana_testing/temp_dir.h>

#include <pembrix/io_buffer.h>
#include <pembrix/io_file.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

using ostrana::binary_device_api;
using ostrana::engine_api_id;

namespace {

// Checks the binary device tables by calling their slots on real devices and comparing the
// resulting bytes, values and device states. A number picks a table through engine_call, and
// slots<T> maps a C++ type to its four slots, so one template body serves all eleven value types.
// The layout tests write one value into a memory_device of its exact size and compare the bytes as
// hex text; the read tests go from fixed bytes to a value. The round trips send filtered samples
// through write_all and then expect_read_all, which must start at position zero of the same data.
constexpr std::uint16_t native = 0, little = 1, big = 2, vax = 3;
// The second version of a table sits 32 above the first, so 35 is the VAX table again and id % 32
// recovers the representation.
constexpr std::uint16_t all_tables[] = {0, 1, 2, 3, 32, 33, 34, 35};

// The reference needs a table behind it, so id must be a number that engine_call serves; the
// callers here stay within all_tables.
const binary_device_api& table(std::uint16_t id)
{
    return *static_cast<const binary_device_api*>(ostrana::engine_call(static_cast<engine_api_id>(id)));
}

// The slots of one value type.
template <typename T>
struct slots;

// Token pasting builds the slot names: BINARY_SLOTS(float, float32) yields read_float32,
// write_float32 and their _array forms. The constants are pointers to members, so a call needs a
// particular table and the .* operator. The primary template has no definition, which makes a type
// without a line below fail to compile.
#define BINARY_SLOTS(type, name)                                                                                       \
    template <>                                                                                                        \
    struct slots<type>                                                                                                 \
    {                                                                                                                  \
        static constexpr auto read = &binary_device_api::read_##name;                                                  \
        static constexpr auto write = &binary_device_api::write_##name;                                                \
        static constexpr auto read_array = &binary_device_api::read_##name##_array;                                    \
        static constexpr auto write_array = &binary_device_api::write_##name##_array;                                  \
    };
BINARY_SLOTS(bool, boolean)
BINARY_SLOTS(std::int8_t, int8)
BINARY_SLOTS(std::uint8_t, uint8)
BINARY_SLOTS(std::int16_t, int16)
BINARY_SLOTS(std::uint16_t, uint16)
BINARY_SLOTS(std::int32_t, int32)
BINARY_SLOTS(std::uint32_t, uint32)
BINARY_SLOTS(std::int64_t, int64)
BINARY_SLOTS(std::uint64_t, uint64)
BINARY_SLOTS(float, float32)
BINARY_SLOTS(double, float64)
#undef BINARY_SLOTS

std::string hex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes)
    {
        if (!text.empty())
            text += ' ';
        // High nibble first, so the byte 0xA1 prints as a1 and the text follows device order.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A writable memory device of exactly the given size; it does not grow.
struct memory_device
{
    // The 0xEE fill marks positions nothing has written, so a test can tell an untouched byte from
    // a written zero.
    explicit memory_device(std::size_t size) : bytes(size, 0xEE)
    {
        // The device works on the vector's own storage, so tests read the written bytes straight
        // from the vector. Resizing the vector while the device is open could leave the device
        // with a stale pointer.
        device.open(reinterpret_cast<char*>(bytes.data()), static_cast<std::int64_t>(size),
                    pembrix::io_device::in | pembrix::io_device::out, false);
    }
    // Opening through a pointer to const gives a read-only device: a write is refused and the
    // content stays as it was.
    explicit memory_device(std::vector<unsigned char> content) : bytes(std::move(content))
    {
        device.open(reinterpret_cast<const char*>(bytes.data()), static_cast<std::int64_t>(bytes.size()));
    }

    // Declared before the device so that it is constructed first and destroyed last, because the
    // device points into this storage.
    std::vector<unsigned char> bytes;
    pembrix::io_buffer device;
};

template <typename T>
std::vector<unsigned char> written_bytes(std::uint16_t id, T value)
{
    // Room for exactly one value: a slot that wrote more than sizeof(T) bytes would run out of
    // space, and the state check below would fail.
    memory_device memory(sizeof(T));
    EXPECT_EQ((table(id).*slots<T>::write)(&memory.device, value), sizeof(T));
    EXPECT_TRUE(memory.device.is_good());
    return memory.bytes;
}

// The device state is not reported, so tests about short input build their own memory_device and
// inspect it.
template <typename T>
T read_back(std::uint16_t id, std::vector<unsigned char> bytes)
{
    memory_device memory(std::move(bytes));
    return (table(id).*slots<T>::read)(&memory.device);
}

// With ==, 0.0 would equal -0.0 and a NaN would differ from itself, so floating values are
// compared by their bit patterns.
template <typename T>
auto bits_of(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return static_cast<int>(value);
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<std::uint32_t>(value);
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<std::uint64_t>(value);
    else
        return value;
}

template <typename T>
void expect_layout(std::uint16_t id, T value, const std::string& expected)
{
    // Offset 0 is the first version and 32 the second; both must produce the same bytes.
    for (std::uint16_t version_offset : {0, 32})
    {
        const auto bytes = written_bytes<T>(static_cast<std::uint16_t>(id + version_offset), value);
        EXPECT_EQ(hex(bytes), expected) << "table " << id + version_offset;
    }
}

TEST(BinaryDeviceLayout, Int32InEveryRepresentation)
{
    // Native expects the little-endian bytes because the host is little-endian, which
    // NativeIsLittleEndianOnThisHost asserts at compile time.
    expect_layout<std::int32_t>(native, 0x01020304, "04 03 02 01");
    expect_layout<std::int32_t>(little, 0x01020304, "04 03 02 01");
    expect_layout<std::int32_t>(big, 0x01020304, "01 02 03 04");
    // VAX order puts the more significant 16-bit word first but stores each word low byte first:
    // 0x01020304 splits into 0x0102 and 0x0304, which gives 02 01 and then 04 03.
    expect_layout<std::int32_t>(vax, 0x01020304, "02 01 04 03");
    expect_layout<std::uint32_t>(vax, 0xA1B2C3D4u, "b2 a1 d4 c3");
}

TEST(BinaryDeviceLayout, Int64AndInt16)
{
    expect_layout<std::int64_t>(little, 0x0102030405060708, "08 07 06 05 04 03 02 01");
    expect_layout<std::int64_t>(big, 0x0102030405060708, "01 02 03 04 05 06 07 08");
    expect_layout<std::uint64_t>(vax, 0x0102030405060708u, "02 01 04 03 06 05 08 07");
    expect_layout<std::int16_t>(little, 0x0102, "02 01");
    expect_layout<std::int16_t>(big, 0x0102, "01 02");
    // A 16-bit value is a single word, so VAX and little-endian agree. SharedSlots relies on the
    // same fact.
    expect_layout<std::uint16_t>(vax, 0x0102, "02 01");
}

TEST(BinaryDeviceLayout, SingleBytesAreTheSameEverywhere)
{
    for (std::uint16_t id : {native, little, big, vax})
    {
        expect_layout<std::int8_t>(id, -2, "fe");
        expect_layout<std::uint8_t>(id, 0xAB, "ab");
        expect_layout<bool>(id, true, "01");
        expect_layout<bool>(id, false, "00");
    }
}

TEST(BinaryDeviceLayout, IeeeFloatingPoint)
{
    expect_layout<float>(little, 1.0f, "00 00 80 3f");
    expect_layout<float>(big, 1.0f, "3f 80 00 00");
    expect_layout<double>(little, 1.0, "00 00 00 00 00 00 f0 3f");
    // -2.5 is -1.25 * 2^1: the sign bit and the exponent 1 + 1023 = 0x400 make 0xC00, and the
    // fraction .25 adds the digit 4, hence c0 04.
    expect_layout<double>(big, -2.5, "c0 04 00 00 00 00 00 00");
}

TEST(BinaryDeviceLayout, VaxFFloating)
{
    // F-floating sees 1.0 as 0.5 * 2^1, exponent 129 against 127 in IEEE. Two exponent steps equal
    // one step of the high byte, so 0x3F800000 becomes 0x40800000, and the word order turns that
    // into 80 40 00 00.
    expect_layout<float>(vax, 1.0f, "80 40 00 00");
    expect_layout<float>(vax, -2.5f, "20 c1 00 00");
    expect_layout<float>(vax, 3.14159265f, "49 41 db 0f");
    expect_layout<float>(vax, 0.1f, "cc 3e cd cc");
    expect_layout<float>(vax, 0.0f, "00 00 00 00");
    // The sign makes the high byte 0x80 rather than zero, so it steps to 0x81 and the sign of zero
    // survives. Positive zero has a zero high byte, which stays zero.
    expect_layout<float>(vax, -0.0f, "00 81 00 00");
    // A high byte of FF steps to 00, modulo 256: negative values of 2^127 and more, the negative
    // infinity and negative NaNs.
    expect_layout<float>(vax, -std::numeric_limits<float>::infinity(), "80 00 00 00");
    // The high byte wraps to 00 and leaves the words 0x0012 and 0x3456. Read back, that is
    // exponent 0 with a clear sign, so zero: the reason representable drops such values.
    expect_layout<float>(vax, std::bit_cast<float>(0xFF123456u), "12 00 56 34");
}

TEST(BinaryDeviceLayout, VaxFFloatingReads)
{
    // Reading undoes the step: the first word 0x4080 becomes 0x3F80, the top half of IEEE 1.0f.
    EXPECT_EQ(read_back<float>(vax, {0x80, 0x40, 0, 0}), 1.0f);
    EXPECT_EQ(read_back<float>(vax, {0x20, 0xC1, 0, 0}), -2.5f);
    EXPECT_EQ(read_back<float>(vax, {0x49, 0x41, 0xDB, 0x0F}), 3.14159265f);
    const float negative_zero = read_back<float>(vax, {0x00, 0x81, 0, 0});
    // Compared as bits, since -0.0f == 0.0f would hold even if the sign were lost.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(negative_zero), 0x80000000u);
    // A zero high byte is kept: the other bytes pass unchanged.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_back<float>(vax, {0x80, 0x00, 0x12, 0x34})), 0x00803412u);
    // Exponent 0 with the sign clear is zero whatever the fraction bits.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_back<float>(vax, {0x00, 0x00, 0xB2, 0x7F})), 0u);
    // The largest pattern with exponent 0, 0x007FFFFF. The next one up, 0x00800000, has exponent 1
    // and keeps its bits, as in the 0x00803412 case.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_back<float>(vax, {0x7F, 0x00, 0xFF, 0xFF})), 0u);
}

// The 64-bit VAX format is G-floating.
TEST(BinaryDeviceLayout, VaxGFloating)
{
    // 1.0 is 0.5 * 2^1, so the exponent field is 1 + 1024 = 0x401. With a clear sign and a zero
    // fraction the first word is 0x4010, stored as 10 40.
    expect_layout<double>(vax, 1.0, "10 40 00 00 00 00 00 00");
    expect_layout<double>(vax, -2.5, "24 c0 00 00 00 00 00 00");
    expect_layout<double>(vax, 3.141592653589793, "29 40 fb 21 44 54 18 2d");
    expect_layout<double>(vax, 0.1, "d9 3f 99 99 99 99 9a 99");
    expect_layout<double>(vax, 1e300, "57 7e 3c e4 00 88 9c 75");
    expect_layout<double>(vax, -1e-300, "c5 81 1f 6e f8 c2 59 f3");
    // The extremes of the format: 2^-1024 (a subnormal double) and (1 - 2^-53) * 2^1023.
    expect_layout<double>(vax, std::ldexp(1.0, -1024), "10 00 00 00 00 00 00 00");
    // Here the exponent field is 2047 and all fraction bits are set, so the first word is 0x7FFF.
    // In the case above the field is 1, because 0 is kept for zero and the reserved operand.
    expect_layout<double>(vax, std::ldexp(1.0 - std::ldexp(1.0, -53), 1023), "ff 7f ff ff ff ff ff ff");
}

TEST(BinaryDeviceLayout, VaxGFloatingOutOfRange)
{
    const std::string zero = "00 00 00 00 00 00 00 00";
    // Sign set with exponent 0, first word 0x8000: the reserved operand, which stands for no
    // number.
    const std::string reserved = "00 80 00 00 00 00 00 00";
    expect_layout<double>(vax, 0.0, zero);
    // Keeping the sign here would give exactly the reserved operand, so both zeros are written as
    // plain zero.
    expect_layout<double>(vax, -0.0, zero);                                            // no negative zero
    expect_layout<double>(vax, std::ldexp(1.0, -1025), zero);                          // below the range
    // A negative value too small for the format also loses its sign and becomes plain zero.
    expect_layout<double>(vax, -std::numeric_limits<double>::denorm_min(), zero);      //
    expect_layout<double>(vax, std::ldexp(1.0, 1023), reserved);                       // above the range
    // Overflow does not keep the sign either: 2^1023 and the most negative double give the same
    // reserved bytes.
    expect_layout<double>(vax, -std::numeric_limits<double>::max(), reserved);         //
    expect_layout<double>(vax, std::numeric_limits<double>::infinity(), reserved);     // not a number
    expect_layout<double>(vax, -std::numeric_limits<double>::infinity(), reserved);    //
    expect_layout<double>(vax, std::numeric_limits<double>::quiet_NaN(), reserved);    //
}

TEST(BinaryDeviceLayout, VaxGFloatingReads)
{
    EXPECT_EQ(read_back<double>(vax, {0x10, 0x40, 0, 0, 0, 0, 0, 0}), 1.0);
    EXPECT_EQ(read_back<double>(vax, {0x29, 0x40, 0xFB, 0x21, 0x44, 0x54, 0x18, 0x2D}), 3.141592653589793);
    // Exponent zero: zero whatever the fraction; with the sign, the reserved operand.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read_back<double>(vax, {0x0F, 0x00, 1, 2, 3, 4, 5, 6})), 0u);
    EXPECT_TRUE(std::isnan(read_back<double>(vax, {0x00, 0x80, 0, 0, 0, 0, 0, 0})));
    // Sign and exponent alone decide; fraction bits next to the reserved pattern make no
    // difference.
    EXPECT_TRUE(std::isnan(read_back<double>(vax, {0x0F, 0x80, 1, 2, 3, 4, 5, 6})));
    // Exponent 1 lies below the normal doubles: 2^-1024 exactly, and (1 + 2^-52) * 2^-1024 rounded
    // to the nearest subnormal, which is 2^-1024 again.
    EXPECT_EQ(read_back<double>(vax, {0x10, 0x00, 0, 0, 0, 0, 0, 0}), std::ldexp(1.0, -1024));
    // The lowest fraction bit is worth 2^-1076 here, while subnormal doubles are 2^-1074 apart, so
    // a quarter step is rounded away.
    EXPECT_EQ(read_back<double>(vax, {0x10, 0x00, 0, 0, 0, 0, 0x01, 0}), std::ldexp(1.0, -1024));
    // The bit worth 4 adds 2^-1074, exactly one subnormal step, so this value comes through
    // unrounded.
    EXPECT_EQ(read_back<double>(vax, {0x10, 0x00, 0, 0, 0, 0, 0x04, 0}), std::ldexp(1.0 + std::ldexp(1.0, -50), -1024));
}

// Values of one type and whether a table's representation holds them exactly.
template <typename T>
std::vector<T> sample_values()
{
    using limits = std::numeric_limits<T>;
    std::vector<T> values;
    if constexpr (std::is_same_v<T, bool>)
        return {false, true};
    else if constexpr (std::is_integral_v<T>)
    {
        // The casts let one list serve each width and sign: T(-1) is all ones, which equals max()
        // for the unsigned types.
        values = {limits::min(), limits::max(), T(0), T(1), static_cast<T>(-1), static_cast<T>(0x5A)};
        // Bytes all different, so that any misplaced byte shows.
        std::uint64_t pattern = 0x0123456789ABCDEFu;
        // The multiplication wraps modulo 2^64, which is defined for unsigned integers, and the
        // start value is fixed, so each run tests the same 64 values.
        for (int i = 0; i < 64; ++i, pattern = pattern * 6364136223846793005u + 1442695040888963407u)
            values.push_back(static_cast<T>(pattern));
        return values;
    }
    else
    {
        // For floating types min() is the smallest positive normal value, not the lowest one, so
        // the negative counterparts are listed separately.
        values = {T(0),           T(-0.0),          T(1),          T(-2.5),           limits::min(),
                  -limits::min(), limits::max(),    -limits::max(), limits::denorm_min(), limits::infinity(),
                  -limits::infinity(), limits::quiet_NaN(), static_cast<T>(3.141592653589793), T(1e-30)};
        // Bit patterns spread over the whole space.
        using bits_type = decltype(bits_of(T{}));
        // The sequence is cut down by a shift that keeps the top bits, 32 of them for float,
        // because the low bits of such a generator repeat with short periods.
        std::uint64_t pattern = 0x9E3779B97F4A7C15u;
        for (int i = 0; i < 4096; ++i, pattern = pattern * 6364136223846793005u + 1442695040888963407u)
            values.push_back(std::bit_cast<T>(static_cast<bits_type>(pattern >> (64 - 8 * sizeof(T)))));
        return values;
    }
}

// Says whether a value comes back bit for bit after a write and a read. For VAX doubles that means
// +0 or a magnitude from 2^-1024 up to, but not including, 2^1023; -0.0 falls outside and is
// dropped. VAX integers only change byte order, so they all pass.
template <typename T>
bool representable(std::uint16_t id, T value)
{
    if (id % 32 != vax)
        return true;
    if constexpr (std::is_same_v<T, float>)
    {
        // The high byte steps modulo 256; positive subnormals keep their bits, which F-floating
        // reads as exponent 0, that is zero.
        const auto bits = std::bit_cast<std::uint32_t>(value);
        // Negative subnormals stay in: 0x80000001 has a nonzero high byte, which steps to 0x81 and
        // back. A positive one such as 0x00000001 would read as zero.
        return (bits >> 24) != 0xFF && (bits == 0 || (bits & 0xFF800000u) != 0);
    }
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<std::uint64_t>(value) == 0 ||
               (std::isfinite(value) && std::fabs(value) >= std::ldexp(1.0, -1024) && std::fabs(value) < std::ldexp(1.0, 1023));
    else
        return true;
}

// Every value singly and then all of them as one array.
template <typename T>
void write_all(pembrix::io_device& device, std::uint16_t id, const std::vector<T>& values)
{
    // A failed ASSERT returns only from this helper, not from the test, so callers check the
    // device state themselves afterwards. On success the device has advanced by 2 * count *
    // sizeof(T) bytes.
    const auto& slots_table = table(id);
    const std::uint64_t count = values.size();
    for (T value : values)
        ASSERT_EQ((slots_table.*slots<T>::write)(&device, value), sizeof(T));
    // std::vector<bool> has no data(): copy into a plain array.
    std::unique_ptr<T[]> array(new T[count]);
    std::copy(values.begin(), values.end(), array.get());
    ASSERT_EQ((slots_table.*slots<T>::write_array)(&device, array.get(), count), count * sizeof(T));
}

// Reads back what write_all wrote, both ways.
template <typename T>
void expect_read_all(pembrix::io_device& device, std::uint16_t id, const std::vector<T>& values)
{
    // The device must stand at position 0, with the single values first and the array after them,
    // as write_all leaves them.
    const auto& slots_table = table(id);
    const std::uint64_t count = values.size();
    std::unique_ptr<T[]> read(new T[count]);
    for (std::uint64_t i = 0; i < count; ++i)
        read[i] = (slots_table.*slots<T>::read)(&device);
    for (std::uint64_t i = 0; i < count; ++i)
        EXPECT_EQ(bits_of(read[i]), bits_of(values[i])) << "table " << id << ", value " << i;
    (slots_table.*slots<T>::read_array)(&device, read.get(), count);
    for (std::uint64_t i = 0; i < count; ++i)
        EXPECT_EQ(bits_of(read[i]), bits_of(values[i])) << "table " << id << ", array element " << i;
    // Reading exactly up to the end is no failure; a state other than good means that some slot
    // asked for more bytes than were written.
    EXPECT_TRUE(device.is_good());
    // The position shows that the array pass consumed its half too, which the values alone cannot,
    // as the buffer already held them from the first pass.
    EXPECT_EQ(device.tell(), static_cast<std::streamoff>(2 * count * sizeof(T)));
}

template <typename T>
class BinaryDeviceRoundTrip : public ::testing::Test
{
protected:
    // Filters per table, since the VAX tables hold fewer floating values; the count, and with it
    // the device size, therefore depends on id.
    static std::vector<T> values_for(std::uint16_t id)
    {
        std::vector<T> kept;
        for (T value : sample_values<T>())
            if (representable(id, value))
                kept.push_back(value);
        return kept;
    }
};

using value_types = ::testing::Types<bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                                     std::uint32_t, std::int64_t, std::uint64_t, float, double>;
TYPED_TEST_SUITE(BinaryDeviceRoundTrip, value_types);

TYPED_TEST(BinaryDeviceRoundTrip, ThroughAMemoryBuffer)
{
    for (std::uint16_t id : all_tables)
    {
        const auto values = this->values_for(id);
        // Exactly the room for both passes of write_all, so a single surplus byte would leave the
        // device not good.
        memory_device memory(2 * values.size() * sizeof(TypeParam));
        write_all(memory.device, id, values);
        ASSERT_TRUE(memory.device.is_good());
        // Writing left the position at the end, and expect_read_all counts from the start.
        memory.device.seek(0, 0);
        expect_read_all(memory.device, id, values);
    }
}

TYPED_TEST(BinaryDeviceRoundTrip, ThroughAMappedFile)
{
    ostrana_testing::temp_dir dir;
    for (std::uint16_t id : all_tables)
    {
        const auto values = this->values_for(id);
        const auto path = dir / ("values-" + std::to_string(id));
        const auto size = 2 * values.size() * sizeof(TypeParam);
        {
            // The inner block closes and destroys the writer before the size is checked and the
            // file is opened again, so no byte is still waiting in a buffer. The state is checked
            // after close to include a failure while closing.
            pembrix::io_file writer;
            writer.open(path, pembrix::io_device::out | pembrix::io_device::trunc);
            ASSERT_TRUE(writer.is_open());
            write_all(writer, id, values);
            writer.close();
            ASSERT_TRUE(writer.is_good());
        }
        ASSERT_EQ(std::filesystem::file_size(path), size);
        pembrix::io_file reader;
        reader.open(path, pembrix::io_device::in);
        ASSERT_TRUE(reader.is_open());
        expect_read_all(reader, id, values);
    }
}

TEST(BinaryDeviceReads, BooleanIsAnyNonZeroByte)
{
    // A bool can only hold false or true; the raw byte stays available through read_uint8.
    for (std::uint16_t id : all_tables)
    {
        EXPECT_TRUE(read_back<bool>(id, {2}));
        EXPECT_FALSE(read_back<bool>(id, {0}));
        EXPECT_EQ(read_back<std::uint8_t>(id, {2}), 2);
        // The array slot must normalise as the single one does: 7 and 255 both become true, not
        // just the byte 1.
        memory_device memory(std::vector<unsigned char>{0, 7, 1, 255});
        bool values[4] = {};
        table(id).read_boolean_array(&memory.device, values, 4);
        EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{0, 1, 1, 1}));
    }
}

TEST(BinaryDeviceReads, ShortReadKeepsZerosInTheMissingDevicePositions)
{
    memory_device big_endian({0x12, 0x34});
    // The missing bytes count as zeros after those that arrived: 12 34 00 00 read as big-endian is
    // 0x12340000. The little-endian case below reads the same four bytes as 0x00003412.
    EXPECT_EQ(static_cast<std::uint32_t>(table(big).read_int32(&big_endian.device)), 0x12340000u);
    EXPECT_TRUE(big_endian.device.at_end());
    EXPECT_TRUE(big_endian.device.has_failure());

    memory_device little_endian({0x12, 0x34});
    EXPECT_EQ(table(little).read_int32(&little_endian.device), 0x3412);
    EXPECT_TRUE(little_endian.device.at_end());

    // VAX words: the two bytes are the more significant word.
    memory_device vax_words({0x12, 0x34});
    EXPECT_EQ(table(vax).read_uint32(&vax_words.device), 0x34120000u);
}

TEST(BinaryDeviceReads, ArrayReadsElementByElement)
{
    // Five bytes for three 16-bit elements. The -1 presets show that each element is really
    // stored, the last as 03 00, so 3.
    memory_device memory({1, 0, 2, 0, 3});
    std::int16_t values[3] = {-1, -1, -1};
    table(little).read_int16_array(&memory.device, values, 3);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 3); // the last element had one byte left
    EXPECT_TRUE(memory.device.at_end());
}

TEST(BinaryDeviceReads, MaskedFailureThrowsOutOfTheSlotAtTheFailingElement)
{
    memory_device memory({1, 0, 0, 0, 2, 0});
    const auto& slots_table = table(little);
    // The second flag selects failure, the state a short read sets;
    // MaskedBadStateThrowsOutOfTheSlot uses the first flag for the bad state.
    slots_table.set_exceptions(&memory.device, false, true, false);
    std::int32_t values[2] = {0, 0};
    EXPECT_THROW(slots_table.read_int32_array(&memory.device, values, 2), std::system_error);
    EXPECT_EQ(values[0], 1);
    // The incomplete element is not stored: its bytes 02 00 would have given 2, yet the preset 0
    // remains. Elements before it keep their values.
    EXPECT_EQ(values[1], 0);
    EXPECT_TRUE(memory.device.at_end());
}

TEST(BinaryDeviceWrites, CountZeroTouchesNothing)
{
    for (std::uint16_t id : all_tables)
    {
        memory_device memory(4);
        const auto& slots_table = table(id);
        EXPECT_EQ(slots_table.write_zeros(&memory.device, 0), 0u);
        // A null array is allowed when the count is zero, for reads as well as writes.
        EXPECT_EQ(slots_table.write_float64_array(&memory.device, nullptr, 0), 0u);
        EXPECT_EQ(slots_table.write_boolean_array(&memory.device, nullptr, 0), 0u);
        slots_table.read_int32_array(&memory.device, nullptr, 0);
        EXPECT_EQ(memory.device.tell(), 0);
        EXPECT_TRUE(memory.device.is_good());
        EXPECT_EQ(hex(memory.bytes), "ee ee ee ee");
    }
}

TEST(BinaryDeviceWrites, ZerosAreSingleBytes)
{
    memory_device memory(5);
    // The count is in bytes whatever the representation, so 3 writes three zero bytes and leaves
    // the rest at ee.
    EXPECT_EQ(table(big).write_zeros(&memory.device, 3), 3u);
    EXPECT_EQ(hex(memory.bytes), "00 00 00 ee ee");
    EXPECT_EQ(memory.device.tell(), 3);
}

TEST(BinaryDeviceWrites, ResultCountsTheBytesHandedOverWhateverTheDeviceDid)
{
    memory_device full(3);
    const auto& slots_table = table(vax);
    const double values[2] = {1.0, 2.0};
    // Two doubles make 16 bytes, though the device has room for 3. The result therefore says
    // nothing about success; a caller has to look at the device state.
    EXPECT_EQ(slots_table.write_float64_array(&full.device, values, 2), 16u);
    EXPECT_TRUE(full.device.has_error()); // no room: bad
    EXPECT_EQ(slots_table.write_zeros(&full.device, 4), 4u);

    memory_device read_only(std::vector<unsigned char>{0, 0, 0, 0});
    // A refused write sets failure without error, unlike the full device above, which has an
    // error.
    EXPECT_EQ(slots_table.write_int32(&read_only.device, 7), 4u);
    EXPECT_TRUE(read_only.device.has_failure());
    EXPECT_FALSE(read_only.device.has_error());
    EXPECT_EQ(hex(read_only.bytes), "00 00 00 00");
}

TEST(BinaryDeviceWrites, MaskedBadStateThrowsOutOfTheSlot)
{
    memory_device memory(2);
    const auto& slots_table = table(big);
    slots_table.set_exceptions(&memory.device, true, false, false);
    EXPECT_THROW(slots_table.write_uint32(&memory.device, 0x01020304u), std::system_error);
    // The two bytes that fit were stored before the exception, so a throwing write can leave a
    // partial value behind.
    EXPECT_EQ(hex(memory.bytes), "01 02");
}

TEST(BinaryDeviceTables, NativeIsLittleEndianOnThisHost)
{
    static_assert(std::endian::native == std::endian::little);
    // Comparing the whole struct covers each slot at once, including those no other test names.
    for (std::uint16_t offset : {0, 32})
        EXPECT_EQ(std::memcmp(&table(native + offset), &table(little + offset), sizeof(binary_device_api)), 0);
}

TEST(BinaryDeviceTables, BothVersionsHoldTheSameSlots)
{
    for (std::uint16_t id : {native, little, big, vax})
    {
        // Equal content in two separate objects: callers may compare slots across versions, but
        // not table addresses.
        EXPECT_NE(&table(id), &table(id + 32));
        EXPECT_EQ(std::memcmp(&table(id), &table(id + 32), sizeof(binary_device_api)), 0) << id;
    }
}

TEST(BinaryDeviceTables, SharedSlots)
{
    const auto& device = *static_cast<const ostrana::device_api*>(ostrana::engine_call(engine_api_id::device_v1));
    for (std::uint16_t id : all_tables)
    {
        const auto& t = table(id);
        const auto& l = table(little);
        EXPECT_EQ(t.name, device.name);
        EXPECT_EQ(t.at_end, device.at_end);
        EXPECT_EQ(t.set_exceptions, device.set_exceptions);
        EXPECT_EQ(t.seek_begin, device.seek_begin);
        EXPECT_EQ(t.seek_current, device.seek_current);
        EXPECT_EQ(t.seek_end, device.seek_end);
        EXPECT_EQ(t.clear, device.clear);
        // One-byte values and zero bytes have no byte order, so all tables can share these
        // functions.
        EXPECT_EQ(t.read_boolean, l.read_boolean);
        EXPECT_EQ(t.read_uint8_array, l.read_uint8_array);
        EXPECT_EQ(t.write_zeros, l.write_zeros);
        EXPECT_EQ(t.write_int8, l.write_int8);
        EXPECT_EQ(t.write_uint8_array, l.write_uint8_array);
        // The big-endian tables are left out because 16-bit values are swapped only there; native,
        // little and VAX store them alike.
        if (id % 32 != big)
        {
            EXPECT_EQ(t.read_int16, l.read_int16);
            EXPECT_EQ(t.write_uint16_array, l.write_uint16_array);
        }
    }
}

} // namespace
