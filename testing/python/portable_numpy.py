"""Imports NumPy so that reference scripts compute the same numbers on every x86-64 machine.

NumPy's AVX-512 kernels (Intel's short-vector maths) round sin, cos, exp, log and their kin
differently from the C library that serves every other processor, so references computed on one
machine failed the check on another in their last digits. Those kernels are left out; machines
without AVX-512 would warn that there is nothing to leave out, which is silenced."""
import os
import warnings

os.environ.setdefault("NPY_DISABLE_CPU_FEATURES",
                      "AVX512F AVX512CD AVX512_SKX AVX512_CLX AVX512_CNL AVX512_ICL")
with warnings.catch_warnings():
    warnings.simplefilter("ignore", RuntimeWarning)
    import numpy  # noqa: F401
