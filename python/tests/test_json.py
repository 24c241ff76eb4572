"""JSON values and Python objects: pembrix_to_json, from_pembrix_json and throw_type_error."""

import os
import re

import numpy as np
import pytest

import qvtPY


def round_trip(value):
    return qvtPY.from_pembrix_json(qvtPY.pembrix_to_json(value))


def test_a_dict_comes_back_with_sorted_keys_and_its_values():
    result = round_trip({"b": 1, "a": [True, 2.5, "x"]})

    assert list(result) == ["a", "b"]
    assert result == {"a": [True, 2.5, "x"], "b": 1}
    assert [type(item) for item in result["a"]] == [bool, float, str] and type(result["b"]) is int


@pytest.mark.parametrize("value, expected", [
    (None, {}),
    ([None], {"0": {}}),
    ({"a": None}, {"a": {}}),
    ([1, 2], {"0": 1, "1": 2}),
    ([[1, 2], {"k": "v"}], {"0": [1, 2], "1": {"k": "v"}}),
    ({"list": [[1], {"k": [2]}]}, {"list": [{"0": 1}, {"k": [2]}]}),
    (True, {"": True}),
    (-7, {"": -7}),
    (2.5, {"": 2.5}),
    ("tëxt", {"": "tëxt"}),
    ({}, {}),
    ([], {}),
])
def test_values_are_read_back_as_dicts(value, expected):
    result = round_trip(value)
    assert result == expected
    assert repr(result) == repr(expected)  # bools stay bools, ints stay ints


def test_integers_keep_their_exact_value_up_to_64_bits():
    values = {"min": -2**63, "max": 2**64 - 1, "big": 2**40}
    assert round_trip(values) == values
    with pytest.raises(OverflowError):
        qvtPY.pembrix_to_json(2**64)


def test_subclasses_of_the_supported_types_are_converted():
    class Mapping(dict):
        pass

    class Items(list):
        pass

    class Text(str):
        pass

    assert round_trip(Mapping(a=Items([Text("x"), np.float64(1.5)]))) == {"a": ["x", 1.5]}


def test_numpy_arrays_become_lists_of_their_values_in_their_own_dtype():
    assert round_trip({"a": np.array([1, -2, 3], dtype=np.int32)}) == {"a": [1, -2, 3]}
    assert round_trip({"a": np.array([2**40, -1], dtype=np.int64)}) == {"a": [2**40, -1]}
    assert round_trip({"a": np.array([2**64 - 1], dtype=np.uint64)}) == {"a": [2**64 - 1]}
    assert round_trip({"a": np.arange(6, dtype=np.int16)[::2]}) == {"a": [0, 2, 4]}
    # Floats stay numbers (not their memory read as integers), booleans booleans.
    floats = round_trip({"a": np.array([1.5, -2.25, 1e300])})["a"]
    assert floats == [1.5, -2.25, 1e300] and all(type(item) is float for item in floats)
    assert round_trip({"a": np.array([0.1], dtype=np.float32)}) == {"a": [float(np.float32(0.1))]}
    booleans = round_trip({"a": np.array([True, False])})["a"]
    assert booleans == [True, False] and all(type(item) is bool for item in booleans)
    assert round_trip({"a": np.array(["LASI", "RASI"])}) == {"a": ["LASI", "RASI"]}


def test_numpy_arrays_of_several_dimensions_nest_along_their_axes():
    # Nested arrays come back as dicts keyed by position, as nested lists always do.
    matrix = np.arange(6, dtype=np.float64).reshape(2, 3)
    assert round_trip({"a": matrix}) == {"a": [{"0": 0.0, "1": 1.0, "2": 2.0}, {"0": 3.0, "1": 4.0, "2": 5.0}]}
    assert round_trip({"a": np.asfortranarray(matrix)}) == round_trip({"a": matrix})
    assert round_trip({"a": np.array(3, dtype=np.int32)}) == {"a": 3}
    assert round_trip({"a": np.zeros((0,))}) == {"a": []}


@pytest.mark.parametrize("array, type_name", [(np.array([1j]), "complex"), (np.array([b"x"]), "bytes")])
def test_numpy_arrays_of_elements_json_cannot_hold_are_refused(array, type_name):
    with pytest.raises(TypeError) as raised:
        qvtPY.pembrix_to_json([array])
    assert str(raised.value) == f"Unsupported data type: '{type_name}'"


@pytest.mark.parametrize("value, type_name", [
    ((1,), "tuple"), (b"x", "bytes"), ({1}, "set"), (1j, "complex"),
    (np.float32(1), "numpy.float32"), (np.int64(1), "numpy.int64"),
])
def test_unsupported_objects_raise_the_type_error_naming_their_type(value, type_name):
    message = f"Unsupported data type: '{type_name}'"
    for function, argument in ((qvtPY.throw_type_error, value), (qvtPY.pembrix_to_json, value),
                               (qvtPY.pembrix_to_json, [1, {"deep": value}])):
        with pytest.raises(TypeError) as raised:
            function(argument)
        assert str(raised.value) == message


def test_the_type_name_of_a_class_of_a_script_names_its_module():
    class Local:
        pass

    with pytest.raises(TypeError, match=re.escape(f"Unsupported data type: '{__name__}.")):
        qvtPY.throw_type_error(Local())


def test_dict_keys_must_be_str():
    with pytest.raises(TypeError, match="^Unsupported data type: 'int'$"):
        qvtPY.pembrix_to_json({1: "one"})


def test_texts_utf8_cannot_encode_raise_the_encoding_error():
    with pytest.raises(UnicodeEncodeError):
        qvtPY.pembrix_to_json({"a": "\udcff"})
    with pytest.raises(UnicodeEncodeError):
        qvtPY.pembrix_to_json({"\udcff": 1})


def test_nesting_beyond_the_recursion_limit_raises_recursion_error():
    value = []
    for _ in range(100_000):
        value = [value]
    with pytest.raises(RecursionError):
        qvtPY.pembrix_to_json(value)


def test_a_wrapped_value_is_an_owned_opaque_object():
    value = qvtPY.pembrix_to_json({"a": 1})
    assert re.fullmatch(r"<Swig Object of type 'pembrix::json \*' at 0x[0-9a-f]+>", repr(value))
    assert value.own()
    # Converting it back copies: the value can be read again.
    assert qvtPY.from_pembrix_json(value) == qvtPY.from_pembrix_json(value) == {"a": 1}


def test_reading_back_takes_only_wrapped_values():
    with pytest.raises(ValueError) as raised:
        qvtPY.from_pembrix_json(None)
    assert str(raised.value) == "invalid null reference in method 'from_pembrix_json', argument 1 of type 'pembrix::json const'"
    for other in (42, {"a": 1}, qvtPY.data_store()):
        with pytest.raises(TypeError) as raised:
            qvtPY.from_pembrix_json(other)
        assert str(raised.value) == "in method 'from_pembrix_json', argument 1 of type 'pembrix::json const'"


def test_an_array_too_large_for_memory_says_how_many_values_it_has(fresh_python, monkeypatch):
    # The child's allocations are capped so that the conversion fails at once: by the sanitizer's
    # allocator when it is preloaded (an address-space limit would stop it), else by the limit.
    monkeypatch.setenv("ASAN_OPTIONS", os.environ.get("ASAN_OPTIONS", "") +
                       ":allocator_may_return_null=1:max_allocation_size_mb=2048")
    result = fresh_python.run("""
        import os, resource
        if "libasan" not in os.environ.get("LD_PRELOAD", ""):
            resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
        import numpy as np
        import qvtPY
        big = np.broadcast_to(np.float64(1.0), (2**31, 3))
        for call in (lambda: qvtPY.pembrix_to_json(big), lambda: qvtPY.pembrix_to_json({"a": [1, big]})):
            try:
                call()
                print("answered")
            except MemoryError as error:
                print("MemoryError:", error)
        """)
    refused = ("MemoryError: Unable to convert the 6442450944 values of an array of shape (2147483648, 3) and data "
               "type float64 to JSON: they do not fit in memory as Python objects")
    assert result.stdout.splitlines() == [refused] * 2
