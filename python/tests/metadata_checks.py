"""Checks the metadata and analysis tests share: exact exceptions and exact comparison of the
nested dictionaries the metadata functions answer."""

import math

import numpy as np
import pytest


def raises_exactly(exception, text, function, *args):
    with pytest.raises(exception) as raised:
        function(*args)
    assert type(raised.value) is exception
    assert str(raised.value) == text


def assert_same_tree(actual, expected):
    """Dictionaries, lists, arrays and numbers compared exactly, with their types and key order."""
    assert type(actual) is type(expected)
    if isinstance(expected, dict):
        assert list(actual) == list(expected)
        for key in expected:
            assert_same_tree(actual[key], expected[key])
    elif isinstance(expected, list):
        assert len(actual) == len(expected)
        for a, e in zip(actual, expected):
            assert_same_tree(a, e)
    elif isinstance(expected, np.ndarray):
        assert actual.dtype == expected.dtype and actual.shape == expected.shape
        np.testing.assert_array_equal(actual, expected)
    elif isinstance(expected, float) and math.isnan(expected):
        assert math.isnan(actual)
    else:
        assert actual == expected
