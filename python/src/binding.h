// The one header every source of the module includes first: the Python and NumPy APIs, the
// error helpers, texts, output lists, JSON values, start-up and the table's functions. A
// family with shared helpers of its own adds their header here.
#pragma once

#include "python_api.h"

#include "errors.h"
#include "functions.h"
#include "json_values.h"
#include "output_list.h"
#include "py_ref.h"
#include "startup.h"
#include "text.h"
