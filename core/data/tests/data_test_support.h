// Shared by the data store tests: the core logger captured per test, a temporary folder, and
// h5dump as an independent reader of the files the store writes.
#pragma once

#include <ostrana/engine_array.h>
#include <ostrana/logger.h>

#include <ostrana_testing/h5py_reader.h>
#include <ostrana_testing/log_capture.h>
#include <ostrana_testing/temp_dir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace data_testing {

class store_test : public ::testing::Test
{
protected:
    store_test() { set_ostrana_logger(capture.stream()); }

    // Every captured line as "level: message".
    std::vector<std::string> messages() const { return capture.messages(); }

    // Lines of one level, without the level.
    std::vector<std::string> logged(const std::string& level) const
    {
        return capture.messages_starting_with(level + ": ");
    }
    std::vector<std::string> errors() const { return logged("error"); }
    // The error lines after the first `count`.
    std::vector<std::string> errors_since(std::size_t count) const
    {
        auto all = errors();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())));
        return all;
    }

    bool logged_error(const std::string& message) const
    {
        const auto all = errors();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    ostrana_testing::log_capture capture;
    ostrana_testing::temp_dir dir;
};

using element_types = ::testing::Types<bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                                       std::uint32_t, std::int64_t, std::uint64_t, float, double, std::string>;

// Two distinct values per element type, the second one at the type's edge.
template <typename T>
std::vector<T> sample_values()
{
    if constexpr (std::is_same_v<T, bool>)
        return {true, false, true, true, false, true};
    else if constexpr (std::is_same_v<T, std::string>)
        return {"", "a", "mot accentu\xc3\xa9", "with {braces}", std::string(300, 'x'), "last"};
    else if constexpr (std::is_floating_point_v<T>)
        return {T(1.5), std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max(), T(-0.25),
                std::numeric_limits<T>::denorm_min(), T(3)};
    else
        return {T(1), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(0), T(42), T(7)};
}

// An engine_array that borrows the values (texts as char* elements, booleans as bytes).
template <typename T>
struct borrowed_array
{
    explicit borrowed_array(std::vector<T>& values, std::vector<std::int64_t> dimensions) : dims(std::move(dimensions))
    {
        array.num_elements = values.size();
        array.num_dimensions = dims.size();
        array.dimensions = dims.empty() ? nullptr : dims.data();
        if constexpr (std::is_same_v<T, std::string>)
        {
            for (auto& value : values)
                texts.push_back(value.data());
            array.data = texts.data();
        }
        else if constexpr (std::is_same_v<T, bool>)
        {
            bytes.assign(values.begin(), values.end());
            array.data = bytes.data();
        }
        else
        {
            array.data = values.data();
        }
    }

    std::vector<std::int64_t> dims;
    std::vector<char*> texts;
    std::vector<std::uint8_t> bytes;
    ostrana::engine_array array{};
};

using ostrana_testing::command_output;
using ostrana_testing::shell_word;

// What h5dump prints for the given options and file (standard output and errors).
inline std::string h5dump(const std::string& options, const std::string& file)
{
    return command_output(std::string(OSTRANA_H5DUMP) + " " + options + " '" + file + "'");
}

// What h5py makes of files: every set read, and every region reference of a set of references
// looked through to its values. "ok" when all of that works, else the file and the error that
// h5py raised.
inline std::string h5py_read_all(const std::vector<std::string>& files)
{
    static const char* const script = R"(
import sys
import h5py
for name in sys.argv[1:]:
    try:
        with h5py.File(name, "r") as f:
            def visit(path, obj):
                if isinstance(obj, h5py.Dataset):
                    values = obj[()]
                    if h5py.check_dtype(ref=obj.dtype) == h5py.RegionReference:
                        for ref in values.flat:
                            f[ref][ref]
            f.visititems(visit)
    except Exception as e:
        print(name, type(e).__name__, e)
        sys.exit(0)
print("ok")
)";
    std::string command = std::string(OSTRANA_PYTHON) + " -c '" + script + "'";
    for (const auto& file : files)
        command += " '" + file + "'";
    std::string out = command_output(command);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// What a piece of Python prints with h5py's File `f` open for reading on the file (its last line
// break taken off), the further arguments in sys.argv[2:]; an exception is printed as its type
// and message.
inline std::string h5py_print(const std::string& file, const std::string& code,
                              const std::vector<std::string>& arguments = {})
{
    return ostrana_testing::h5py_print(OSTRANA_PYTHON, file, code, arguments);
}

// The whole content of a file.
inline std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with runs of white space made single blanks, so that h5dump's layout does not matter.
inline std::string squeeze_blanks(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (const char c : text)
    {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
        {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

} // namespace data_testing
