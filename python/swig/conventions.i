// Calling conventions of every function of the module: exception translation, warnings met by a
// call, output lists, numbers, acquisition handles taken without making a store, file paths and
// wrapped JSON values.
// Only glue lives here; each typemap calls one helper of src/.

%include <std_string.i>

// Every implementation call runs under the module's exception handlers; argument conversion
// and result building stay outside them. The warnings the call meets are issued once its
// result is built (the "ret" code, which every result type reaches), so that a warning filter
// that raises drops a whole result; a failed call issues them ahead of its exception.
%exception {
  qvt::begin_call_warnings();
  try {
    $action
  } catch (...) {
    qvt::raise_current_exception();
    qvt::issue_call_warnings_on_failure();
    SWIG_fail;
  }
}
%typemap(ret) SWIGTYPE, void {
  if (!qvt::issue_call_warnings()) Py_CLEAR($result);
}
// Python releases a store when its last object goes, which may be in the middle of another call
// (garbage collected while that call builds its result): the release neither starts nor issues
// a call's warnings, which would drop those of the call under way. What it logs goes with that
// call, or to the log alone.
%exception ostrana::data_store::~data_store {
  try {
    $action
  } catch (...) {
    qvt::raise_current_exception();
    SWIG_fail;
  }
}
%typemap(ret) void ostrana::data_store::~data_store "";

// A by-value handle parameter must not default-construct a handle: that would make a new store.
%feature("valuewrapper") ostrana::data_store;
%feature("valuewrapper") ostrana::data_set;

// Output references take no Python argument. The function then returns a new list of its
// outputs in parameter order, None for an output left null; SWIG's own appending would fold a
// None first output into the result.
%typemap(in, numinputs=0) PyObject *& (PyObject *output = nullptr) {
  $1 = &output;
}
%typemap(argout) PyObject *& {
  $result = qvt::append_output($result, *$1);
  if (!$result) SWIG_fail;
}
%typemap(freearg) PyObject *& {
  Py_XDECREF(*$1);
}

// Numbers as Python code holds them: an "int" takes any object with __index__ (NumPy integers
// included), a "float" or "double" those and floats (NumPy's too). Choosing an overload takes
// any such object; the chosen form's own conversion then reports a value out of range as an
// OverflowError naming the argument (SWIG's check would refuse it silently and list the
// prototypes instead).
%typemap(typecheck, precedence=SWIG_TYPECHECK_INT32) int {
  $1 = qvt::is_integer_argument($input) ? 1 : 0;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_FLOAT) float {
  $1 = qvt::is_number_argument($input) ? 1 : 0;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_DOUBLE) double, double const & {
  $1 = qvt::is_number_argument($input) ? 1 : 0;
}
%typemap(in) int (int value) {
  if (!qvt::int_argument($input, value, "in method '" "$symname" "', argument " "$argnum" " of type 'int'"))
    SWIG_fail;
  $1 = value;
}
%typemap(in) float (float value) {
  if (!qvt::float_argument($input, value, "in method '" "$symname" "', argument " "$argnum" " of type 'float'"))
    SWIG_fail;
  $1 = value;
}
%typemap(in) double (double value) {
  if (!qvt::double_argument($input, value, "in method '" "$symname" "', argument " "$argnum" " of type 'double'"))
    SWIG_fail;
  $1 = value;
}
%typemap(in) double const & (double value) {
  if (!qvt::double_argument($input, value, "in method '" "$symname" "', argument " "$argnum" " of type 'double'"))
    SWIG_fail;
  $1 = &value;
}

// Texts: a str, taken as the bytes the module hands out for it (names read from a file whose
// bytes are no UTF-8 come back as they were given); None is a null reference. A text holding NUL
// or a character that stands for no byte is refused naming the argument, also in overloaded
// functions, whose dispatch takes any str.
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING) std::string const & {
  $1 = qvt::is_text_argument($input) ? 1 : 0;
}
%typemap(in) std::string const & (std::string text) {
  if (!qvt::text_argument($input, text, "in method '" "$symname" "', argument " "$argnum" " of type 'std::string const &'"))
    SWIG_fail;
  $1 = &text;
}
%typemap(freearg) std::string const & ""

// File paths: a str (its UTF-8 text) or an os.PathLike object such as pathlib.Path.
%typemap(in) std::filesystem::path const & (std::filesystem::path file_path) {
  if (!qvt::path_from_python($input, file_path, "in method '" "$symname" "', argument " "$argnum" " of type 'std::filesystem::path const &'"))
    SWIG_fail;
  $1 = &file_path;
}

// Wrapped JSON values: an opaque pointer owned by its Python object. The type has no proxy
// class, so the object must not be wrapped in one.
%typemap(out) pembrix::json * {
  $result = SWIG_NewPointerObj($1, $1_descriptor, SWIG_POINTER_OWN | SWIG_POINTER_NOSHADOW);
}

%{
// SWIG frees an owned object through the destroy function of its type's client data, which
// only proxy classes get; the JSON type is no class of the module, so it gets its own.
static PyObject *qvt_delete_json_value(PyObject *, PyObject *object)
{
  delete static_cast<pembrix::json *>(reinterpret_cast<SwigPyObject *>(object)->ptr);
  Py_RETURN_NONE;
}

static bool qvt_set_json_value_destroy(swig_type_info *type)
{
  static PyMethodDef destroy_definition = {"delete_json_value", qvt_delete_json_value, METH_O, nullptr};
  static SwigPyClientData client_data = {nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr};
  if (!client_data.destroy && !(client_data.destroy = PyCFunction_New(&destroy_definition, nullptr)))
    return false;
  SWIG_TypeClientData(type, &client_data);
  return true;
}
%}
