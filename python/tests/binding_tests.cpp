// The module's error translation, output lists and JSON conversions, over an embedded
// interpreter: the failures and JSON kinds no Python call of the module can produce yet.
#include "embedded_python.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <system_error>
#include <stdexcept>
#include <string>
#include <vector>

// The embedded interpreter keeps most of its memory where LeakSanitizer does not look (its own
// arenas), so its allocations look leaked at exit: only stacks without the interpreter's and
// NumPy's frames (the module's own allocations) are checked.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this hook by its unmangled name and reads one pattern per line. A leak
    // is ignored when a function, source file or module in its allocation stack matches a pattern,
    // so a broader pattern would also hide leaks of the module itself.
    return "leak:libpython3\n"
           "leak:_multiarray_umath\n"
           "leak:libcrypto.so\n";
}

namespace {

using binding_error_translation = python_test;

TEST_F(binding_error_translation, swig_error_codes_select_the_python_exception_and_keep_the_message)
{
    // The codes -12 to -2 have entries of their own. The last four, -1, 0, -13 and 7, try values
    // at and beyond the edges, which fall back to RuntimeError.
    const std::vector<std::pair<std::int32_t, PyObject*>> cases = {
        {-12, PyExc_MemoryError}, {-11, PyExc_AttributeError}, {-10, PyExc_SystemError},
        {-9, PyExc_ValueError},   {-8, PyExc_SyntaxError},     {-7, PyExc_OverflowError},
        {-6, PyExc_ZeroDivisionError}, {-5, PyExc_TypeError},  {-4, PyExc_IndexError},
        {-3, PyExc_RuntimeError}, {-2, PyExc_OSError},         {-1, PyExc_RuntimeError},
        {0, PyExc_RuntimeError},  {-13, PyExc_RuntimeError},   {7, PyExc_RuntimeError},
    };
    for (const auto& [code, expected] : cases)
    {
        // The init capture is needed because a lambda cannot capture a structured binding directly
        // before C++20.
        auto error = translate([code = code] { throw qvt::swig_error(code, "Ratio cannot be lower than 1"); });
        EXPECT_EQ(error.type, expected) << "code " << code;
        EXPECT_EQ(error.message, "Ratio cannot be lower than 1") << "code " << code;
    }
}

TEST_F(binding_error_translation, standard_exceptions_become_runtime_errors_asking_for_a_report)
{
    // The original text must come through unchanged, angle brackets included, with the request for
    // a report added after it. A swig_error, by contrast, keeps its message alone.
    auto error = translate([] { throw std::out_of_range("invalid map<K, T> key"); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "invalid map<K, T> key. Exception thrown while it should not. "
                             "Please contact the support and report this problem.");
}

TEST_F(binding_error_translation, bytes_that_are_not_utf8_keep_the_message_as_backslash_escapes)
{
    // A parameter name taken from a file may hold any byte.
    auto error = translate([] { throw qvt::swig_error(qvt::runtime_error, "The parameter 'P\xffQ' is refused"); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "The parameter 'P\\xffQ' is refused");

    // 0xc3 opens a two-byte sequence, but "(" cannot continue it. Just the opening byte is
    // escaped, and the parenthesis is kept as a character of its own.
    auto standard = translate([] { throw std::runtime_error("name \xc3("); });
    EXPECT_EQ(standard.message, "name \\xc3(. Exception thrown while it should not. "
                                "Please contact the support and report this problem.");
}

TEST_F(binding_error_translation, control_characters_of_a_message_are_escaped_on_its_line)
{
    auto error = translate([] { throw qvt::swig_error(qvt::runtime_error, "label 'K\x1b[2J\x07\r\nforged\xc2\x9b'"); });
    EXPECT_EQ(error.message, "label 'K\\x1b[2J\\x07\\r\\nforged\\u009b'");
}

TEST_F(binding_error_translation, a_failed_status_keeps_one_line_per_message_each_escaped)
{
    // Real line breaks may come only from the layout, which puts each message on its own line
    // after a dash. The break inside "first\nline" and the carriage return of the prefix are
    // therefore escaped.
    const pembrix::status failed(static_cast<int>(std::errc::invalid_argument), std::generic_category(),
                                 {"first\nline", "the label 'K\x1b[2J' \xff"});
    auto error = translate([&] { throw qvt::status_failure(qvt::io_error, "Export\r: ", failed); });
    EXPECT_EQ(error.type, PyExc_OSError);
    // The category text is taken from the status itself because its wording depends on the
    // standard library.
    EXPECT_EQ(error.message, "Export\\r: " + failed.category_message() +
                                 "\n\t - first\\nline\n\t - the label 'K\\x1b[2J' \\xff");
}

TEST_F(binding_error_translation, anything_else_becomes_an_unknown_exception)
{
    // An int does not derive from std::exception and carries no text, so the fixed message is all
    // that can be reported.
    auto error = translate([] { throw 42; });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "Unknown exception thrown. Please contact the support and report this problem.");
}

TEST_F(binding_error_translation, a_python_exception_already_set_is_raised_as_it_is)
{
    auto error = translate([] {
        // The exception thrown next is a mere marker; the type and text live in Python's error
        // indicator. The quotes in the expected text come from KeyError, which prints the repr of
        // its key.
        PyErr_SetString(PyExc_KeyError, "missing");
        throw qvt::python_error_set();
    });
    EXPECT_EQ(error.type, PyExc_KeyError);
    EXPECT_EQ(error.message, "'missing'");

    // The marker without an indicator set must still end in a Python exception, here SystemError.
    auto unset = translate([] { throw qvt::python_error_set(); });
    EXPECT_EQ(unset.type, PyExc_SystemError);
}

TEST_F(binding_error_translation, functions_not_built_yet_name_themselves)
{
    auto error = translate([] { qvt::not_available("qvtGetEvents"); });
    EXPECT_EQ(error.type, PyExc_RuntimeError);
    EXPECT_EQ(error.message, "qvtGetEvents is not available yet");
}

using binding_output_lists = python_test;

TEST_F(binding_output_lists, outputs_replace_the_none_result_by_a_new_list_with_none_for_null_outputs)
{
    // The test owns this reference throughout. Each list has to take a reference of its own and
    // give it back when it is freed, which the final count compares.
    qvt::py_ref first(PyLong_FromLong(7));
    const auto first_count = Py_REFCNT(first.get());

    // Null outputs come first, last and repeated. In the second case the list is already [None]
    // when 7 arrives, so a None placed for a null output must not be mistaken for the initial None
    // result.
    for (const auto& [outputs, expected] : std::vector<std::pair<std::vector<PyObject*>, std::string>>{
             {{first.get(), nullptr}, "[7, None]"},
             {{nullptr, first.get()}, "[None, 7]"},
             {{nullptr, nullptr, nullptr, first.get()}, "[None, None, None, 7]"},
         })
    {
        PyObject* result = Py_None;
        // The result is handed over to append_output and replaced by what it returns, so the
        // starting None needs a reference of its own.
        Py_INCREF(result);
        for (PyObject* output : outputs)
            result = qvt::append_output(result, output);
        ASSERT_NE(result, nullptr);
        qvt::py_ref list(result);
        EXPECT_TRUE(PyList_CheckExact(list.get()));
        EXPECT_EQ(text_of(list.get()), expected);
    }
    // The lists are gone and the outputs stay the caller's.
    EXPECT_EQ(Py_REFCNT(first.get()), first_count);
}

TEST_F(binding_output_lists, a_failed_result_is_passed_on)
{
    // A null result means that an earlier step failed; no list may be made of it, or the failure
    // would be hidden.
    EXPECT_EQ(qvt::append_output(nullptr, Py_None), nullptr);
}

using binding_json_values = python_test;

TEST_F(binding_json_values, every_json_kind_reaches_python)
{
    // An array held by an object becomes a list, while an array inside another array becomes a
    // dict keyed by position: [1, 2] gives {'0': 1, '1': 2}. The large numbers are 2^64 - 1 and
    // -2^63, the ends of the unsigned and signed ranges.
    const auto value = pembrix::json::parse(R"({
        "object": {"b": 1, "a": [true, 2.5, "x"]},
        "array": [{"k": null}, [1, 2], "s", false, -3, 18446744073709551615, 1.5, null],
        "null": null,
        "unsigned": 18446744073709551615,
        "negative": -9223372036854775808
    })");
    qvt::py_ref dict = qvt::json_to_python(value);
    EXPECT_EQ(text_of(dict.get()),
              "{'array': [{'k': None}, {'0': 1, '1': 2}, 's', False, -3, 18446744073709551615, 1.5, None], "
              "'negative': -9223372036854775808, 'null': None, 'object': {'a': [True, 2.5, 'x'], 'b': 1}, "
              "'unsigned': 18446744073709551615}");
}

TEST_F(binding_json_values, arrays_are_keyed_by_position_null_is_empty_and_single_values_use_the_empty_key)
{
    const std::vector<std::pair<pembrix::json, std::string>> cases = {
        {pembrix::json::parse("[10, \"a\"]"), "{'0': 10, '1': 'a'}"},
        {pembrix::json(), "{}"},
        {pembrix::json("text"), "{'': 'text'}"},
        {pembrix::json(2.5), "{'': 2.5}"},
        {pembrix::json::binary({1, 2}), "{'': None}"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(text_of(qvt::json_to_python(value).get()), expected) << value.dump();
}

TEST_F(binding_json_values, texts_that_are_not_utf8_keep_their_bytes_as_surrogates)
{
    pembrix::json value = pembrix::json::object();
    // The key is split in two literals because a hex escape takes every hex digit that follows,
    // and "A" is one. Each undecodable byte maps to U+DC00 plus its value, so 0xff becomes U+DCFF.
    value["\xff" "A"] = "\xfe";
    EXPECT_EQ(text_of(qvt::json_to_python(value).get()), "{'\\udcffA': '\\udcfe'}");
}

TEST_F(binding_json_values, integers_keep_their_exact_value_up_to_64_bits)
{
    // These are -2^63, 2^63 - 1 and 2^64 - 1. Comparing the dumped text would show a digit lost by
    // a detour through double.
    for (const char* source : {"-9223372036854775808", "9223372036854775807", "18446744073709551615"})
    {
        qvt::py_ref number(PyLong_FromString(source, nullptr, 10));
        EXPECT_EQ(qvt::python_to_json(number.get()).dump(), source);
    }
    // One step past either end: 2^64 and -2^63 - 1 must raise OverflowError instead of wrapping or
    // rounding.
    for (const char* source : {"18446744073709551616", "-9223372036854775809"})
    {
        qvt::py_ref number(PyLong_FromString(source, nullptr, 10));
        EXPECT_THROW(qvt::python_to_json(number.get()), qvt::python_error_set) << source;
        EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_OverflowError)) << source;
        // The indicator would otherwise stay set while the next turn calls into Python again.
        PyErr_Clear();
    }
}

} // namespace
