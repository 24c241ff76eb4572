// The module _qvtPY: the data_store class, whose four functions open the table behind SWIG's
// instance-method row, then the functions of src/functions.h in their order. Declarations only.
// Built with -fastproxy; the build drops the static-method row SWIG adds to the table.
%module qvtPY

%{
#include "binding.h"
%}

%include "swig/conventions.i"

%init %{
  if (!qvt_set_json_value_destroy(SWIGTYPE_p_pembrix__json) || !qvt::start_module()) {
    Py_DECREF(m);
    return nullptr;
  }
%}

namespace pembrix {
class json;
}

namespace ostrana {
class data_set;

class data_store
{
public:
  data_store();
  ~data_store();
};
}

%feature("docstring") reload " Unload all plugins and load the ones found in the plugins path. This function is usefull in case you added new plugins since the loading of the package. Notes: In case you want to replace a plugin by a newer version, you have first to use the unload() fonction. Your Operating System may lock the plugin files once loaded.";

%include "src/functions.h"
