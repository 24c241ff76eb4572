# Drops the row of SWIG_PyStaticMethod_New that -fastproxy adds to the method tables of the
# SWIG-generated wrapper: the module's function table has no such row. Fails when the row is
# not found once in each of the two tables, so that a new SWIG cannot change the table unseen.
# Run with -DWRAPPER=<generated wrapper file>.
file(READ "${WRAPPER}" content)
set(row "\t { \"SWIG_PyStaticMethod_New\", SWIG_PyStaticMethod_New, METH_O, NULL},\n")
string(LENGTH "${content}" length_before)
string(REPLACE "${row}" "" content "${content}")
string(LENGTH "${content}" length_after)
string(LENGTH "${row}" row_length)
math(EXPR removed "(${length_before} - ${length_after}) / ${row_length}")
if(NOT removed EQUAL 2)
  message(FATAL_ERROR "${WRAPPER}: expected the SWIG_PyStaticMethod_New row in both method tables, found ${removed}")
endif()
file(WRITE "${WRAPPER}" "${content}")
