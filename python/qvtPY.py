"""Korvane bindings: acquisitions of the motion-capture data engine as NumPy arrays.

The functions of the extension module _qvtPY (qvtReadAcquisition, qvtGetPoints, ...) and the
class data_store, an acquisition held in a data store. Copies of a data_store share the store,
which is released with its last object.
"""

import _qvtPY

# The extension's functions that serve the class rather than scripts.
_CLASS_SUPPORT = frozenset((
    "SWIG_PyInstanceMethod_New",
    "new_data_store",
    "delete_data_store",
    "data_store_swigregister",
    "data_store_swiginit",
))


class data_store:
    """An acquisition: a handle on a data store, in memory or in an HDF5 file."""

    __swig_destroy__ = _qvtPY.delete_data_store

    thisown = property(lambda self: self.this.own(), lambda self, value: self.this.own(value),
                       doc="Whether this object destroys its handle when it is released")

    def __init__(self):
        """A new, empty in-memory store."""
        _qvtPY.data_store_swiginit(self, _qvtPY.new_data_store())

    def __repr__(self):
        try:
            this = repr(self.this)
        except AttributeError:
            this = "no handle"
        return f"<{type(self).__module__}.{type(self).__qualname__}; {this}>"


_qvtPY.data_store_swigregister(data_store)

__all__ = ["data_store"]
for _name, _function in vars(_qvtPY).items():
    if callable(_function) and not _name.startswith("_") and _name not in _CLASS_SUPPORT:
        globals()[_name] = _function
        __all__.append(_name)
del _name, _function
