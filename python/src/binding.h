// The one header every source of the module includes first: the Python and NumPy APIs, the
// error helpers, texts, output lists, JSON values, start-up, the table's functions and the
// helpers the families share (layout, groups, channels, attributes, conversions, channel
// matrices, sizing). A family with shared helpers of its own adds their header here.
#pragma once

#include "python_api.h"

#include "arguments.h"
#include "attributes.h"
#include "call_warnings.h"
#include "channel_matrices.h"
#include "channels.h"
#include "conversions.h"
#include "errors.h"
#include "force_platform_metadata.h"
#include "force_platform_rebuild.h"
#include "functions.h"
#include "groups.h"
#include "json_values.h"
#include "layout.h"
#include "metadata_tree.h"
#include "output_list.h"
#include "py_ref.h"
#include "reading.h"
#include "recursion_guard.h"
#include "sizing.h"
#include "startup.h"
#include "text.h"
#include "value_limits.h"
#include "written_parameters.h"
