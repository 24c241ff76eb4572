/* The plug-in interface of the ostrana core: the one function a plug-in exports, the records it
 * answers with, and the engine tables through which plug-in code calls back into the core.
 * Plain C11 (or C++), self-contained: a plug-in compiles against this header and links against
 * nothing of the system.
 *
 * Conventions that hold for every record and table below:
 * - A record or table is a flat array of function pointers in slot order; the order is the
 *   interface. A published table never changes: new needs get a new table version.
 * - Threads: the core calls plug-in functions synchronously on the caller's thread, and plug-in
 *   code calls table slots on that same thread, during that call only. Nothing takes a lock.
 * - Records belong to the plug-in and must stay valid, and writable, while the library is
 *   loaded: the core keeps pointers to them and writes its default functions into their null
 *   optional slots. Texts returned by record functions are NUL-terminated, belong to the plug-in
 *   and must stay valid while the library is loaded.
 * - Contexts and handles (groups, sets, selections, log streams) belong to the call context the
 *   core passed in and die when the call returns; a plug-in never frees them and never keeps
 *   them (context_api_v3::release_handle lets one go before the call returns). A slot that
 *   produces a handle or an engine_array takes the caller's storage for it as its first argument
 *   (out), fills it and returns out.
 * - Every engine_array block (dimensions, data and, for lists of texts, each text) that a table
 *   returns comes from the C runtime's malloc and becomes the caller's, who releases it with free.
 * - Names, values, buffers and dimension arrays that plug-in code passes into a slot stay the
 *   plug-in's: the core reads them during the call and copies what it keeps.
 * - Table slots take the call context as void*, so that a callable's context and a format
 *   handler's context both pass without a cast.
 * - Formats of the message and log slots are printf-style. */
#ifndef OSTRANA_PLUGIN_API_H
#define OSTRANA_PLUGIN_API_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define OSTRANA_PLUGIN_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define OSTRANA_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define OSTRANA_PLUGIN_EXPORT
#endif

#ifdef __cplusplus
#define OSTRANA_PLUGIN_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define OSTRANA_PLUGIN_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* ---- Opaque types ------------------------------------------------------------------------
 * In C++ they are the core's own classes, so that the core passes its objects without casts. */
#ifdef __cplusplus
namespace pembrix {
class io_device;
}
namespace ostrana {
struct callable_builder_context;
struct data_format_handler_context;
struct data_group_contextualized;
struct data_set_contextualized;
struct data_selection_contextualized;
struct log_stream_contextualized;
} // namespace ostrana
typedef ::pembrix::io_device ostrana_io_device;
typedef ::ostrana::callable_builder_context ostrana_callable_builder_context;
typedef ::ostrana::data_format_handler_context ostrana_data_format_handler_context;
typedef ::ostrana::data_group_contextualized ostrana_data_group_contextualized;
typedef ::ostrana::data_set_contextualized ostrana_data_set_contextualized;
typedef ::ostrana::data_selection_contextualized ostrana_data_selection_contextualized;
typedef ::ostrana::log_stream_contextualized ostrana_log_stream_contextualized;
#else
typedef struct ostrana_io_device ostrana_io_device;
typedef struct ostrana_callable_builder_context ostrana_callable_builder_context;
typedef struct ostrana_data_format_handler_context ostrana_data_format_handler_context;
typedef struct ostrana_data_group_contextualized ostrana_data_group_contextualized;
typedef struct ostrana_data_set_contextualized ostrana_data_set_contextualized;
typedef struct ostrana_data_selection_contextualized ostrana_data_selection_contextualized;
typedef struct ostrana_log_stream_contextualized ostrana_log_stream_contextualized;
#endif

/* ---- Identifiers ------------------------------------------------------------------------- */

/* Kinds of record the core asks the entry point for. The value 2 is not assigned. */
enum ostrana_plugin_api_ids
{
    OSTRANA_PLUGIN_API_DETAIL = 0,        /* exactly one plugin_detail_api */
    OSTRANA_PLUGIN_API_DATA_FORMAT = 1,   /* an array of data_format_api, possibly none */
    OSTRANA_PLUGIN_API_CALLABLE_UNIT = 3, /* an array of callable_unit_api, possibly none */
};

/* Engine tables by identifier; the second version of each is the first plus 32, a third version
 * the first plus 64 (only the context, data group and data set tables have one), a fourth and a
 * fifth version the first plus 96 and plus 128 (only the data group and data set tables have
 * them), a sixth and a seventh the first plus 160 and plus 192 (only the data set table has
 * them). Tables whose two versions
 * hold the same slots have one struct: binary_device_api (ids 0-3, 32-35), platform_api (5, 37),
 * device_text_api (10, 42) and device_api (11, 43). */
enum ostrana_engine_api_ids
{
    OSTRANA_ENGINE_API_BINARY_DEVICE_NATIVE_V1 = 0,        /* binary_device_api */
    OSTRANA_ENGINE_API_BINARY_DEVICE_LITTLE_ENDIAN_V1 = 1, /* binary_device_api */
    OSTRANA_ENGINE_API_BINARY_DEVICE_BIG_ENDIAN_V1 = 2,    /* binary_device_api */
    OSTRANA_ENGINE_API_BINARY_DEVICE_VAX_V1 = 3,           /* binary_device_api */
    OSTRANA_ENGINE_API_CALLABLE_ARGUMENT_V1 = 4,           /* callable_argument_api */
    OSTRANA_ENGINE_API_PLATFORM_V1 = 5,                    /* platform_api */
    OSTRANA_ENGINE_API_CONTEXT_V1 = 6,                     /* context_api */
    OSTRANA_ENGINE_API_DATA_GROUP_V1 = 7,                  /* data_group_api */
    OSTRANA_ENGINE_API_DATA_SET_V1 = 8,                    /* data_set_api */
    OSTRANA_ENGINE_API_LOG_V1 = 9,                         /* log_api */
    OSTRANA_ENGINE_API_DEVICE_TEXT_V1 = 10,                /* device_text_api */
    OSTRANA_ENGINE_API_DEVICE_V1 = 11,                     /* device_api */
    OSTRANA_ENGINE_API_BINARY_DEVICE_NATIVE_V2 = 32,        /* binary_device_api */
    OSTRANA_ENGINE_API_BINARY_DEVICE_LITTLE_ENDIAN_V2 = 33, /* binary_device_api */
    OSTRANA_ENGINE_API_BINARY_DEVICE_BIG_ENDIAN_V2 = 34,    /* binary_device_api */
    OSTRANA_ENGINE_API_BINARY_DEVICE_VAX_V2 = 35,           /* binary_device_api */
    OSTRANA_ENGINE_API_CALLABLE_ARGUMENT_V2 = 36,           /* callable_argument_api_v2 */
    OSTRANA_ENGINE_API_PLATFORM_V2 = 37,                    /* platform_api */
    OSTRANA_ENGINE_API_CONTEXT_V2 = 38,                     /* context_api_v2 */
    OSTRANA_ENGINE_API_DATA_GROUP_V2 = 39,                  /* data_group_api_v2 */
    OSTRANA_ENGINE_API_DATA_SET_V2 = 40,                    /* data_set_api_v2 */
    OSTRANA_ENGINE_API_LOG_V2 = 41,                         /* log_api_v2 */
    OSTRANA_ENGINE_API_DEVICE_TEXT_V2 = 42,                 /* device_text_api */
    OSTRANA_ENGINE_API_DEVICE_V2 = 43,                      /* device_api */
    OSTRANA_ENGINE_API_CONTEXT_V3 = 70,                     /* context_api_v3 */
    OSTRANA_ENGINE_API_DATA_GROUP_V3 = 71,                  /* data_group_api_v3 */
    OSTRANA_ENGINE_API_DATA_SET_V3 = 72,                    /* data_set_api_v3 */
    OSTRANA_ENGINE_API_DATA_GROUP_V4 = 103,                 /* data_group_api_v4 */
    OSTRANA_ENGINE_API_DATA_SET_V4 = 104,                   /* data_set_api_v4 */
    OSTRANA_ENGINE_API_DATA_GROUP_V5 = 135,                 /* data_group_api_v5 */
    OSTRANA_ENGINE_API_DATA_SET_V5 = 136,                   /* data_set_api_v5 */
    OSTRANA_ENGINE_API_DATA_SET_V6 = 168,                   /* data_set_api_v6 */
    OSTRANA_ENGINE_API_DATA_SET_V7 = 200,                   /* data_set_api_v7 */
};

/* Element type codes taken by the typed slots of the second-version group and set tables. */
enum ostrana_element_types
{
    OSTRANA_ELEMENT_BOOLEAN = 1,
    OSTRANA_ELEMENT_INT8 = 2,
    OSTRANA_ELEMENT_UINT8 = 3,
    OSTRANA_ELEMENT_INT16 = 4,
    OSTRANA_ELEMENT_UINT16 = 5,
    OSTRANA_ELEMENT_INT32 = 6,
    OSTRANA_ELEMENT_UINT32 = 7,
    OSTRANA_ELEMENT_INT64 = 8,
    OSTRANA_ELEMENT_UINT64 = 9,
    OSTRANA_ELEMENT_FLOAT32 = 10,
    OSTRANA_ELEMENT_FLOAT64 = 11,
    OSTRANA_ELEMENT_STRING = 12,
};

/* Bits of data_format_api::capabilities. */
enum ostrana_data_format_capabilities
{
    OSTRANA_DATA_FORMAT_CAN_IMPORT = 2,
    OSTRANA_DATA_FORMAT_CAN_EXPORT = 4,
};

/* Answers of data_set_api_v4::resize_refusal: what a resize to the given extents would meet. */
enum ostrana_resize_refusals
{
    OSTRANA_RESIZE_ACCEPTED = 0,       /* the set takes these extents (or has them already) */
    OSTRANA_RESIZE_INVALID_SET = 1,    /* a null handle, or one that holds no valid set (a group or selection handle) */
    OSTRANA_RESIZE_REFERENCES = 2,     /* a set of region references: its extents follow its blocks */
    OSTRANA_RESIZE_RANK = 3,           /* not one extent per dimension of the set */
    OSTRANA_RESIZE_READ_ONLY = 4,      /* the store was opened for reading only */
    OSTRANA_RESIZE_FIXED_EXTENTS = 5,  /* stored with fixed extents (HDF5's contiguous or compact layout) */
    OSTRANA_RESIZE_BEYOND_MAXIMUM = 6, /* beyond the maximum extents the set was made with */
};

/* The first value of data_set_api_v5::storage_layout: how HDF5 lays out a set's stored values. */
enum ostrana_storage_layouts
{
    OSTRANA_STORAGE_COMPACT = 1,    /* in the set's header */
    OSTRANA_STORAGE_CONTIGUOUS = 2, /* in one block of the file */
    OSTRANA_STORAGE_CHUNKED = 3,    /* in chunks of equal extents, each stored, cached and filtered apart */
    OSTRANA_STORAGE_VIRTUAL = 4,    /* in other sets, mapped by HDF5 */
};

/* Answers of data_format_api::detect_signature; any other value means "not this format". */
enum ostrana_signature_answers
{
    OSTRANA_SIGNATURE_RECOGNISED = 1,
    OSTRANA_SIGNATURE_TRY_EXTENSION = 4, /* not recognised by content; the extension may tell */
};

#ifdef __cplusplus
namespace ostrana {
enum class plugin_api_id : int32_t
{
    detail = OSTRANA_PLUGIN_API_DETAIL,
    data_format = OSTRANA_PLUGIN_API_DATA_FORMAT,
    callable_unit = OSTRANA_PLUGIN_API_CALLABLE_UNIT,
};

enum class engine_api_id : uint16_t
{
    binary_device_native_v1 = OSTRANA_ENGINE_API_BINARY_DEVICE_NATIVE_V1,
    binary_device_little_endian_v1 = OSTRANA_ENGINE_API_BINARY_DEVICE_LITTLE_ENDIAN_V1,
    binary_device_big_endian_v1 = OSTRANA_ENGINE_API_BINARY_DEVICE_BIG_ENDIAN_V1,
    binary_device_vax_v1 = OSTRANA_ENGINE_API_BINARY_DEVICE_VAX_V1,
    callable_argument_v1 = OSTRANA_ENGINE_API_CALLABLE_ARGUMENT_V1,
    platform_v1 = OSTRANA_ENGINE_API_PLATFORM_V1,
    context_v1 = OSTRANA_ENGINE_API_CONTEXT_V1,
    data_group_v1 = OSTRANA_ENGINE_API_DATA_GROUP_V1,
    data_set_v1 = OSTRANA_ENGINE_API_DATA_SET_V1,
    log_v1 = OSTRANA_ENGINE_API_LOG_V1,
    device_text_v1 = OSTRANA_ENGINE_API_DEVICE_TEXT_V1,
    device_v1 = OSTRANA_ENGINE_API_DEVICE_V1,
    binary_device_native_v2 = OSTRANA_ENGINE_API_BINARY_DEVICE_NATIVE_V2,
    binary_device_little_endian_v2 = OSTRANA_ENGINE_API_BINARY_DEVICE_LITTLE_ENDIAN_V2,
    binary_device_big_endian_v2 = OSTRANA_ENGINE_API_BINARY_DEVICE_BIG_ENDIAN_V2,
    binary_device_vax_v2 = OSTRANA_ENGINE_API_BINARY_DEVICE_VAX_V2,
    callable_argument_v2 = OSTRANA_ENGINE_API_CALLABLE_ARGUMENT_V2,
    platform_v2 = OSTRANA_ENGINE_API_PLATFORM_V2,
    context_v2 = OSTRANA_ENGINE_API_CONTEXT_V2,
    data_group_v2 = OSTRANA_ENGINE_API_DATA_GROUP_V2,
    data_set_v2 = OSTRANA_ENGINE_API_DATA_SET_V2,
    log_v2 = OSTRANA_ENGINE_API_LOG_V2,
    device_text_v2 = OSTRANA_ENGINE_API_DEVICE_TEXT_V2,
    device_v2 = OSTRANA_ENGINE_API_DEVICE_V2,
    context_v3 = OSTRANA_ENGINE_API_CONTEXT_V3,
    data_group_v3 = OSTRANA_ENGINE_API_DATA_GROUP_V3,
    data_set_v3 = OSTRANA_ENGINE_API_DATA_SET_V3,
    data_group_v4 = OSTRANA_ENGINE_API_DATA_GROUP_V4,
    data_set_v4 = OSTRANA_ENGINE_API_DATA_SET_V4,
    data_group_v5 = OSTRANA_ENGINE_API_DATA_GROUP_V5,
    data_set_v5 = OSTRANA_ENGINE_API_DATA_SET_V5,
    data_set_v6 = OSTRANA_ENGINE_API_DATA_SET_V6,
    data_set_v7 = OSTRANA_ENGINE_API_DATA_SET_V7,
};
} // namespace ostrana
typedef ::ostrana::plugin_api_id ostrana_plugin_api_id;
typedef ::ostrana::engine_api_id ostrana_engine_api_id;
#else
typedef int32_t ostrana_plugin_api_id;  /* one of OSTRANA_PLUGIN_API_* */
typedef uint16_t ostrana_engine_api_id; /* one of OSTRANA_ENGINE_API_* */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Shared values ----------------------------------------------------------------------- */

/* Every value that is more than one number: texts, lists, attribute arrays, shapes. All zero
 * when nothing is there. A text is {length + 1, 0, null, the text and its NUL}; a list is
 * {n, 1, [n], n elements}; a list of texts holds n char* each in its own block; attribute
 * values carry the attribute's dimensions. The receiver frees dimensions, data and, for lists
 * of texts, each text. A record handed back to the core as a destination must be all zero or
 * made by the core. */
typedef struct ostrana_engine_array
{
    uint64_t num_elements;
    uint64_t num_dimensions;
    int64_t* dimensions;
    void* data;
} ostrana_engine_array;

/* The core's engine entry point, passed with the context into every call of plug-in code.
 * Returns the table of that identifier (valid, and unchanged, for the rest of the process) or
 * null for an unknown identifier. */
typedef void* (*ostrana_engine_call_function)(ostrana_engine_api_id id);

/* A slot that the core never reads. */
typedef void (*ostrana_reserved_slot)(void);

/* ---- Records a plug-in answers with ------------------------------------------------------- */

/* What the plug-in is. Only name is required; the core writes defaults into the null others
 * ("Unknown", "?.?.?", "", ""). A record with a null optional slot must therefore lie in writable
 * memory: a static const one crashes the host when it loads the plug-in. */
typedef struct ostrana_plugin_detail_api
{
    const char* (*name)(void);
    const char* (*author)(void);
    const char* (*version)(void);
    const char* (*description)(void);
    const char* (*url)(void);
} ostrana_plugin_detail_api;

/* One format handler, used by the core's importer and exporter. Slots 0 to 9 are required;
 * a record with any of them null is skipped. The context and the engine entry point are
 * valid during the call only. The core writes its default into a null version slot, so such a
 * record must lie in writable memory: a static const one crashes the host when it loads the
 * plug-in. */
typedef struct ostrana_data_format_api
{
    /* The format identifier, such as "org.example.format". */
    const char* (*identifier)(void);
    /* The number of file-name extensions the handler knows; never called by the core. */
    int32_t (*num_extensions)(void);
    /* Those extensions, num_extensions() texts owned by the plug-in; never called by the core. */
    const char* const* (*extensions)(void);
    /* The maker of the format; never called by the core. */
    const char* (*vendor)(void);
    /* OSTRANA_DATA_FORMAT_CAN_IMPORT and/or OSTRANA_DATA_FORMAT_CAN_EXPORT. */
    int32_t (*capabilities)(void);
    /* True when the device name's extension is the handler's; when format is not null the
     * handler stores there its identifier text (which must stay valid). device_name may be
     * null for a nameless device. */
    bool (*detect_extension)(const char* device_name, const char** format);
    /* Looks at the whole content: OSTRANA_SIGNATURE_RECOGNISED (storing the identifier through
     * format when it is not null), OSTRANA_SIGNATURE_TRY_EXTENSION, or anything else. */
    int32_t (*detect_signature)(const char* data, int64_t size, const char** format);
    /* Read or write through the context's device and root group; false on failure, with the
     * reasons added to the context's messages. An import of the whole file calls read_metadata
     * and then (when it succeeded) read_data with one and the same context; an import of the
     * metadata or of the data alone gives its call a context of its own. */
    bool (*read_metadata)(ostrana_data_format_handler_context* context, ostrana_engine_call_function engine);
    bool (*read_data)(ostrana_data_format_handler_context* context, ostrana_engine_call_function engine);
    bool (*write)(ostrana_data_format_handler_context* context, ostrana_engine_call_function engine);
    /* Optional: the handler's version; the core's default answers "0.0.0". */
    const char* (*version)(void);
    ostrana_reserved_slot reserved[31];
} ostrana_data_format_api;

/* One callable unit. Slots 0 to 4 are required; a record with any of them null is skipped.
 * The context and the engine entry point are valid during the call only. The core writes its
 * defaults into null version, description and deprecation_date slots, so such a record must lie
 * in writable memory: a static const one crashes the host when it loads the plug-in. */
typedef struct ostrana_callable_unit_api
{
    /* The callable's dotted name, such as "publisher.extension.id". */
    const char* (*identifier)(void);
    /* Never called by the core. */
    const char* (*author)(void);
    /* Never called by the core. */
    const char* (*category)(void);
    /* Declares the unit's properties through callable_argument_api::add_property. */
    void (*declare_properties)(ostrana_callable_builder_context* context, ostrana_engine_call_function engine);
    /* Runs the unit; false means failure, with the reasons added to the context's messages. */
    bool (*evaluate)(ostrana_callable_builder_context* context, ostrana_engine_call_function engine);
    /* Optional: SemVer 2.0.0 text; the core's default answers "0.0.0". */
    const char* (*version)(void);
    /* Optional: the core's default answers "". */
    const char* (*description)(void);
    /* Optional: "%Y-%m-%d" date from which the unit counts as deprecated; default "9999-12-30". */
    const char* (*deprecation_date)(void);
    ostrana_reserved_slot reserved[29];
} ostrana_callable_unit_api;

/* ---- Engine tables: callable arguments, platform, context (ids 4, 5, 6 and 36, 37, 38) -----
 * Argument getters look names up without regard to case. A missing or mistyped argument gives
 * 0, false or an all-zero record, and the getter adds a message to the context.
 *
 * Property declarations (add_property): "Name: type", then ">= N" where allowed, then "= default".
 * - Name: a letter, then letters, digits and "_".
 * - type: string, integer, number, boolean, type (an element type text such as dt_float32),
 *   shape, tensor, or list(...) of one of them. {'a', 'b'} (single or double quotes) is a string
 *   that must be one of those texts, {dt_float32, dt_float64} a type that must be one of those;
 *   both also go inside list(...).
 * - ">= N" (N >= 0) follows integer or a list type only: for a list the least number of items,
 *   for integer the least value of the default. There is no "<= N".
 * - "= default": a quoted text, a number (007 is refused), true/false/1/0, a type text, for shape
 *   JSON such as {"dimensions": [3], "unknownRank": false}, for a list [a, b] (a space may follow
 *   "[" and ",", none may come before "," or "]"); tensor has no default.
 * For example: "FzThreshold: number = 10", "Axis: {'X', 'Y', 'Z'} = 'Z'",
 * "GravityDirection: list(number) >= 3 = [0, 0, -9.81]", "Count: integer >= 1".
 *
 * What a run meets:
 * - Numbers, integers and booleans all arrive as doubles; the getters convert: get_integer
 *   truncates toward zero (NaN gives 0), get_boolean is true for anything but 0, and the list
 *   getters convert each item the same way.
 * - The configuration is checked against the declarations before the run (kinds, choices, a
 *   list's least number of items), but not against the ">= N" of a scalar integer: a unit that
 *   declares "Count: integer >= 1" can be run with -5 and must check the value itself.
 * - An explicitly given [] never arrives as an empty list. A pipeline step leaves such an input
 *   out: is_provided is false and the default applies. A configuration given directly leaves
 *   the property without any value: is_provided is true, the default does not apply, and the
 *   list getter answers an all-zero record without adding a message. */

typedef struct ostrana_callable_argument_api
{
    /* Declares one property ("Name: type ..."); parsed when the core finalises the unit. */
    void (*add_property)(void* context, const char* declaration, bool required);
    /* The group the callable runs on. */
    ostrana_data_group_contextualized** (*get_root_group)(ostrana_data_group_contextualized** out, void* context);
    bool (*get_boolean)(void* context, const char* name);
    int64_t (*get_integer)(void* context, const char* name);
    double (*get_number)(void* context, const char* name);
    /* A text record; the caller frees its data. */
    ostrana_engine_array* (*get_string)(ostrana_engine_array* out, void* context, const char* name);
    /* List records; the caller frees dimensions and data (and each text of a list of texts). */
    ostrana_engine_array* (*get_boolean_list)(ostrana_engine_array* out, void* context, const char* name);
    ostrana_engine_array* (*get_integer_list)(ostrana_engine_array* out, void* context, const char* name);
    ostrana_engine_array* (*get_number_list)(ostrana_engine_array* out, void* context, const char* name);
    ostrana_engine_array* (*get_string_list)(ostrana_engine_array* out, void* context, const char* name);
    /* Appends the formatted text to the context's messages. */
    void (*add_contextual_message)(void* context, const char* format, ...);
    /* True when the configuration gave the property, false when a default filled it. */
    bool (*is_provided)(void* context, const char* name);
} ostrana_callable_argument_api;

typedef struct ostrana_callable_argument_api_v2
{
    void (*add_property)(void* context, const char* declaration, bool required);
    ostrana_data_group_contextualized** (*get_root_group)(ostrana_data_group_contextualized** out, void* context);
    bool (*get_boolean)(void* context, const char* name);
    int64_t (*get_integer)(void* context, const char* name);
    double (*get_number)(void* context, const char* name);
    ostrana_engine_array* (*get_string)(ostrana_engine_array* out, void* context, const char* name);
    ostrana_engine_array* (*get_boolean_list)(ostrana_engine_array* out, void* context, const char* name);
    ostrana_engine_array* (*get_integer_list)(ostrana_engine_array* out, void* context, const char* name);
    ostrana_engine_array* (*get_number_list)(ostrana_engine_array* out, void* context, const char* name);
    ostrana_engine_array* (*get_string_list)(ostrana_engine_array* out, void* context, const char* name);
    void (*add_contextual_message)(void* context, const char* format, ...);
    bool (*is_provided)(void* context, const char* name);
    /* The context's log stream handle, taken by log_api_v2. */
    ostrana_log_stream_contextualized** (*get_log_stream)(ostrana_log_stream_contextualized** out, void* context);
} ostrana_callable_argument_api_v2;

/* Constants of the build platform; the texts are the core's and live for the process. */
typedef struct ostrana_platform_api
{
    const char* (*arch)(void);
    const char* (*byte_order)(void);
    int32_t (*integer_2)(void);
    int32_t (*integer_3)(void);
    int32_t (*integer_4)(void);
    const char* (*os)(void);
    /* os and arch joined by "-", in one static buffer rewritten on every call. */
    const char* (*platform)(void);
} ostrana_platform_api;

/* Usable with any context. */
typedef struct ostrana_context_api
{
    ostrana_data_group_contextualized** (*get_root_group)(ostrana_data_group_contextualized** out, void* context);
    /* The device of a format handler's context; *out is null for a callable's context. */
    ostrana_io_device** (*get_device)(ostrana_io_device** out, void* context);
    void (*add_contextual_message)(void* context, const char* format, ...);
} ostrana_context_api;

typedef struct ostrana_context_api_v2
{
    ostrana_data_group_contextualized** (*get_root_group)(ostrana_data_group_contextualized** out, void* context);
    ostrana_io_device** (*get_device)(ostrana_io_device** out, void* context);
    void (*add_contextual_message)(void* context, const char* format, ...);
    ostrana_log_stream_contextualized** (*get_log_stream)(ostrana_log_stream_contextualized** out, void* context);
} ostrana_context_api_v2;

typedef struct ostrana_context_api_v3
{
    ostrana_data_group_contextualized** (*get_root_group)(ostrana_data_group_contextualized** out, void* context);
    ostrana_io_device** (*get_device)(ostrana_io_device** out, void* context);
    void (*add_contextual_message)(void* context, const char* format, ...);
    ostrana_log_stream_contextualized** (*get_log_stream)(ostrana_log_stream_contextualized** out, void* context);
    /* Lets go of a group, set or selection handle of this context before the call returns, so
     * that a call that makes many objects one after the other does not keep each of them open
     * until it ends; the handle must not be used again. A null handle, the root group and the
     * handles of another context are left alone. */
    void (*release_handle)(void* context, void* handle);
} ostrana_context_api_v3;

/* ---- Engine tables: devices (ids 0-3, 10, 11 and 32-35, 42, 43) ----------------------------
 * The device is the one context_api::get_device hands out; slots pass it on unchecked. When the
 * handler has set an exception mask, a read, write or seek that sets a masked state bit throws
 * out of the slot to the core's importer or exporter. */

/* Typed values in one representation (native, little-endian, big-endian or VAX). Write slots
 * return the number of bytes handed to the device; array slots make one device call per
 * element. */
typedef struct ostrana_binary_device_api
{
    const char* (*name)(ostrana_io_device* device); /* owned by the device; null when nameless */
    bool (*at_end)(ostrana_io_device* device);
    void (*set_exceptions)(ostrana_io_device* device, bool bad, bool fail, bool eof);
    void (*seek_begin)(ostrana_io_device* device, int32_t offset);
    void (*seek_current)(ostrana_io_device* device, int32_t offset);
    void (*seek_end)(ostrana_io_device* device, int32_t offset);
    void (*clear)(ostrana_io_device* device);
    /* One byte; true for any byte but 0, not only for 1 (read_uint8 gives the byte itself). */
    bool (*read_boolean)(ostrana_io_device* device);
    int8_t (*read_int8)(ostrana_io_device* device);
    uint8_t (*read_uint8)(ostrana_io_device* device);
    int16_t (*read_int16)(ostrana_io_device* device);
    uint16_t (*read_uint16)(ostrana_io_device* device);
    int32_t (*read_int32)(ostrana_io_device* device);
    uint32_t (*read_uint32)(ostrana_io_device* device);
    int64_t (*read_int64)(ostrana_io_device* device);
    uint64_t (*read_uint64)(ostrana_io_device* device);
    float (*read_float32)(ostrana_io_device* device);
    double (*read_float64)(ostrana_io_device* device);
    void (*read_boolean_array)(ostrana_io_device* device, bool* values, uint64_t count);
    void (*read_int8_array)(ostrana_io_device* device, int8_t* values, uint64_t count);
    void (*read_uint8_array)(ostrana_io_device* device, uint8_t* values, uint64_t count);
    void (*read_int16_array)(ostrana_io_device* device, int16_t* values, uint64_t count);
    void (*read_uint16_array)(ostrana_io_device* device, uint16_t* values, uint64_t count);
    void (*read_int32_array)(ostrana_io_device* device, int32_t* values, uint64_t count);
    void (*read_uint32_array)(ostrana_io_device* device, uint32_t* values, uint64_t count);
    void (*read_int64_array)(ostrana_io_device* device, int64_t* values, uint64_t count);
    void (*read_uint64_array)(ostrana_io_device* device, uint64_t* values, uint64_t count);
    void (*read_float32_array)(ostrana_io_device* device, float* values, uint64_t count);
    void (*read_float64_array)(ostrana_io_device* device, double* values, uint64_t count);
    uint64_t (*write_zeros)(ostrana_io_device* device, uint64_t count);
    uint64_t (*write_boolean)(ostrana_io_device* device, bool value);
    uint64_t (*write_int8)(ostrana_io_device* device, int8_t value);
    uint64_t (*write_uint8)(ostrana_io_device* device, uint8_t value);
    uint64_t (*write_int16)(ostrana_io_device* device, int16_t value);
    uint64_t (*write_uint16)(ostrana_io_device* device, uint16_t value);
    uint64_t (*write_int32)(ostrana_io_device* device, int32_t value);
    uint64_t (*write_uint32)(ostrana_io_device* device, uint32_t value);
    uint64_t (*write_int64)(ostrana_io_device* device, int64_t value);
    uint64_t (*write_uint64)(ostrana_io_device* device, uint64_t value);
    uint64_t (*write_float32)(ostrana_io_device* device, float value);
    uint64_t (*write_float64)(ostrana_io_device* device, double value);
    uint64_t (*write_boolean_array)(ostrana_io_device* device, const bool* values, uint64_t count);
    uint64_t (*write_int8_array)(ostrana_io_device* device, const int8_t* values, uint64_t count);
    uint64_t (*write_uint8_array)(ostrana_io_device* device, const uint8_t* values, uint64_t count);
    uint64_t (*write_int16_array)(ostrana_io_device* device, const int16_t* values, uint64_t count);
    uint64_t (*write_uint16_array)(ostrana_io_device* device, const uint16_t* values, uint64_t count);
    uint64_t (*write_int32_array)(ostrana_io_device* device, const int32_t* values, uint64_t count);
    uint64_t (*write_uint32_array)(ostrana_io_device* device, const uint32_t* values, uint64_t count);
    uint64_t (*write_int64_array)(ostrana_io_device* device, const int64_t* values, uint64_t count);
    uint64_t (*write_uint64_array)(ostrana_io_device* device, const uint64_t* values, uint64_t count);
    uint64_t (*write_float32_array)(ostrana_io_device* device, const float* values, uint64_t count);
    uint64_t (*write_float64_array)(ostrana_io_device* device, const double* values, uint64_t count);
} ostrana_binary_device_api;

/* Text lines. */
typedef struct ostrana_device_text_api
{
    const char* (*name)(ostrana_io_device* device);
    bool (*at_end)(ostrana_io_device* device);
    void (*set_exceptions)(ostrana_io_device* device, bool bad, bool fail, bool eof);
    void (*seek_begin)(ostrana_io_device* device, int32_t offset);
    void (*seek_current)(ostrana_io_device* device, int32_t offset);
    void (*seek_end)(ostrana_io_device* device, int32_t offset);
    void (*clear)(ostrana_io_device* device);
    /* Reads one line into the caller's buffer (NUL-terminated, a final line feed dropped) and
     * returns its length, or -1 when the device is bad; found tells whether the delimiter was met. */
    int64_t (*read_line)(ostrana_io_device* device, bool* found, char* buffer, int64_t capacity, char delimiter);
} ostrana_device_text_api;

/* Raw access to the whole device. */
typedef struct ostrana_device_api
{
    const char* (*name)(ostrana_io_device* device);
    bool (*at_end)(ostrana_io_device* device);
    void (*set_exceptions)(ostrana_io_device* device, bool bad, bool fail, bool eof);
    void (*seek_begin)(ostrana_io_device* device, int32_t offset);
    void (*seek_current)(ostrana_io_device* device, int32_t offset);
    void (*seek_end)(ostrana_io_device* device, int32_t offset);
    void (*clear)(ostrana_io_device* device);
    bool (*is_sequential)(ostrana_io_device* device);
    int64_t (*size)(ostrana_io_device* device);
    /* The device's whole content, owned by the device, valid while it is unchanged. */
    const char* (*data)(ostrana_io_device* device);
} ostrana_device_api;

/* ---- Engine tables: logging (ids 9 and 41) --------------------------------------------------- */

/* Writes into the core's logger "ostrana". */
typedef struct ostrana_log_api
{
    void (*trace)(const char* format, ...);
    void (*debug)(const char* format, ...);
    void (*info)(const char* format, ...);
    void (*warning)(const char* format, ...);
    void (*error)(const char* format, ...);
} ostrana_log_api;

/* Writes into the log stream of the call context (get_log_stream of the version-2 tables). */
typedef struct ostrana_log_api_v2
{
    void (*trace_v2)(ostrana_log_stream_contextualized* stream, const char* format, ...);
    void (*debug_v2)(ostrana_log_stream_contextualized* stream, const char* format, ...);
    void (*info_v2)(ostrana_log_stream_contextualized* stream, const char* format, ...);
    void (*warning_v2)(ostrana_log_stream_contextualized* stream, const char* format, ...);
    void (*error_v2)(ostrana_log_stream_contextualized* stream, const char* format, ...);
} ostrana_log_api_v2;

/* ---- Engine tables: groups and sets (ids 7, 8 and 39, 40) -------------------------------------
 * Names of groups and sets may be relative paths below the parent ("Segments/Pelvis"); creating
 * makes the missing intermediate groups. Every produced handle is a new one owned by the
 * context of the handle it came from, also when it holds no valid object (is_valid tells).
 * "object" arguments take a group or a set handle. Regions are 2 x rank uint64 values: the
 * offsets, then the counts. Changes are recorded in the core's history while it records. */

/* Called for each child group; 0 walks into the child, a positive value ends this level of the
 * walk, a negative value ends it and makes the level answer false. */
typedef int32_t (*ostrana_visit_group_callback)(ostrana_data_group_contextualized* child, void* a, void* b);

/* Version 1: one slot per element type, set values always as float32. The attribute creations
 * of both tables answer nothing although they can fail (an object that is not valid, a store
 * opened for reading only): a failure only adds a message to the context. Check the result
 * with exists_attribute, or use the version-2 create_attribute and create_attribute_array,
 * which answer. */
typedef struct ostrana_data_group_api
{
    ostrana_data_group_contextualized** (*create_group)(ostrana_data_group_contextualized** out, ostrana_data_group_contextualized* parent, const char* name);
    bool (*exists_group)(ostrana_data_group_contextualized* group, const char* name);
    bool (*is_valid)(void* handle); /* any handle */
    /* Lists of texts; the caller frees each text, data and dimensions. */
    ostrana_engine_array* (*list_group_children_name)(ostrana_engine_array* out, ostrana_data_group_contextualized* group);
    ostrana_engine_array* (*list_set_children_name)(ostrana_engine_array* out, ostrana_data_group_contextualized* group);
    ostrana_data_group_contextualized** (*retrieve_group)(ostrana_data_group_contextualized** out, ostrana_data_group_contextualized* parent, const char* name);
    /* Depth first, each group before its children; false for a null callback. */
    bool (*visit_group_children)(ostrana_data_group_contextualized* group, ostrana_visit_group_callback callback, void* a, void* b);
    void (*copy_attribute_set)(ostrana_data_group_contextualized* destination, ostrana_data_set_contextualized* source, const char* name);
    void (*copy_attribute_group)(ostrana_data_group_contextualized* destination, ostrana_data_group_contextualized* source, const char* name);
    ostrana_engine_array* (*list_attributes_name)(ostrana_engine_array* out, void* object);
    /* Destination i receives element indices[i] of the source attribute as a scalar attribute. */
    void (*split_attribute_set)(ostrana_data_set_contextualized* const* destinations, const uint64_t* indices, uint64_t count, const char* new_name, void* source, const char* attribute);
    void (*split_attribute_group)(ostrana_data_set_contextualized* const* destinations, const uint64_t* indices, uint64_t count, const char* new_name, void* source, const char* attribute);
    void (*create_attribute_boolean)(void* object, const char* name, bool value);
    void (*create_attribute_int8)(void* object, const char* name, int8_t value);
    void (*create_attribute_uint8)(void* object, const char* name, uint8_t value);
    void (*create_attribute_int16)(void* object, const char* name, int16_t value);
    void (*create_attribute_uint16)(void* object, const char* name, uint16_t value);
    void (*create_attribute_int32)(void* object, const char* name, int32_t value);
    void (*create_attribute_uint32)(void* object, const char* name, uint32_t value);
    void (*create_attribute_int64)(void* object, const char* name, int64_t value);
    void (*create_attribute_uint64)(void* object, const char* name, uint64_t value);
    void (*create_attribute_float32)(void* object, const char* name, float value);
    void (*create_attribute_float64)(void* object, const char* name, double value);
    void (*create_attribute_string)(void* object, const char* name, const char* value);
    /* Row-major data of the given dimensions. */
    void (*create_attribute_boolean_array)(void* object, const char* name, const bool* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_int8_array)(void* object, const char* name, const int8_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_uint8_array)(void* object, const char* name, const uint8_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_int16_array)(void* object, const char* name, const int16_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_uint16_array)(void* object, const char* name, const uint16_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_int32_array)(void* object, const char* name, const int32_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_uint32_array)(void* object, const char* name, const uint32_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_int64_array)(void* object, const char* name, const int64_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_uint64_array)(void* object, const char* name, const uint64_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_float32_array)(void* object, const char* name, const float* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_float64_array)(void* object, const char* name, const double* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_string_array)(void* object, const char* name, const char* const* data, const int64_t* dimensions, uint64_t num_dimensions);
    bool (*exists_attribute)(void* object, const char* name);
    /* Scalar values; 0 (false) when the attribute is missing. */
    bool (*read_attribute_boolean)(void* object, const char* name);
    int8_t (*read_attribute_int8)(void* object, const char* name);
    uint8_t (*read_attribute_uint8)(void* object, const char* name);
    int16_t (*read_attribute_int16)(void* object, const char* name);
    uint16_t (*read_attribute_uint16)(void* object, const char* name);
    int32_t (*read_attribute_int32)(void* object, const char* name);
    uint32_t (*read_attribute_uint32)(void* object, const char* name);
    int64_t (*read_attribute_int64)(void* object, const char* name);
    uint64_t (*read_attribute_uint64)(void* object, const char* name);
    float (*read_attribute_float32)(void* object, const char* name);
    double (*read_attribute_float64)(void* object, const char* name);
    /* A text record; all zero when missing. */
    ostrana_engine_array* (*read_attribute_string)(ostrana_engine_array* out, void* object, const char* name);
    /* All values with the attribute's dimensions; all zero when missing. */
    ostrana_engine_array* (*read_attribute_boolean_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_int8_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_uint8_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_int16_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_uint16_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_int32_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_uint32_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_int64_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_uint64_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_float32_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_float64_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_string_array)(ostrana_engine_array* out, void* object, const char* name);
    /* Element type code 1-12 (reference offsets removed); 0 when missing or mixed. */
    uint8_t (*attribute_base_type)(void* object, const char* name);
    /* {rank, 1, [rank], rank int64 dimensions}; for a scalar attribute {1, 0, null, one int64 0}:
     * no dimensions, and that 0 is no dimension (a one-dimensional attribute of length 0 gives
     * {1, 1, [1], [0]}: tell them apart by num_dimensions). All zero when the attribute is missing. */
    ostrana_engine_array* (*attribute_shape)(ostrana_engine_array* out, void* object, const char* name);
    void (*create_hard_link)(ostrana_data_group_contextualized* group, const char* name, void* target);
    /* Holds the same function as create_hard_link. */
    void (*create_hard_link_alias)(ostrana_data_group_contextualized* group, const char* name, void* target);
} ostrana_data_group_api;

typedef struct ostrana_data_set_api
{
    /* A float32 set, filled with NaN; not valid when a set of that name exists. */
    ostrana_data_set_contextualized** (*create_set)(ostrana_data_set_contextualized** out, ostrana_data_group_contextualized* parent, const char* name, const int64_t* dimensions, uint64_t num_dimensions);
    /* A set holding one region reference to the part of source at offsets with extents counts. */
    ostrana_data_set_contextualized** (*create_set_reference)(ostrana_data_set_contextualized** out, ostrana_data_group_contextualized* parent, const char* name, const uint64_t* counts, uint64_t num_counts, ostrana_data_set_contextualized* source, const uint64_t* offsets, uint64_t num_offsets);
    /* A set of region references, one per selection. */
    ostrana_data_set_contextualized** (*create_set_references)(ostrana_data_set_contextualized** out, ostrana_data_group_contextualized* parent, const char* name, ostrana_data_selection_contextualized* const* selections, uint64_t count);
    bool (*exists_set)(ostrana_data_group_contextualized* group, const char* name);
    bool (*is_valid)(void* handle);
    ostrana_engine_array* (*list_set_children_name)(ostrana_engine_array* out, ostrana_data_group_contextualized* group);
    /* Buffers hold exactly the selected elements, row-major. */
    bool (*read_selection)(ostrana_data_selection_contextualized* selection, float* buffer);
    void (*read_set_region)(ostrana_data_set_contextualized* set, float* buffer, const uint64_t* region, uint64_t region_size);
    void (*read_set_region_keep_dims)(ostrana_data_set_contextualized* set, float* buffer, const uint64_t* region, uint64_t region_size);
    /* Writes up to max selection handles, one per stored reference. */
    void (*read_set_references)(ostrana_data_set_contextualized* set, ostrana_data_selection_contextualized** handles, uint64_t max);
    ostrana_data_set_contextualized** (*retrieve_set)(ostrana_data_set_contextualized** out, ostrana_data_group_contextualized* parent, const char* name);
    /* {rank, 1, [rank], rank int64 dimensions}. */
    ostrana_engine_array* (*shape)(ostrana_engine_array* out, ostrana_data_set_contextualized* set);
    ostrana_engine_array* (*shape_keep_dims)(ostrana_engine_array* out, ostrana_data_set_contextualized* set);
    void (*resize_set)(ostrana_data_set_contextualized* set, const uint64_t* dimensions, uint64_t num_dimensions);
    void (*write_set_region)(ostrana_data_set_contextualized* set, const float* data, const uint64_t* region, uint64_t region_size);
    void (*write_set_region_keep_dims)(ostrana_data_set_contextualized* set, const float* data, const uint64_t* region, uint64_t region_size);
    ostrana_data_selection_contextualized** (*select)(ostrana_data_selection_contextualized** out, ostrana_data_set_contextualized* set, const uint64_t* region, uint64_t region_size);
    ostrana_data_selection_contextualized** (*select_keep_dims)(ostrana_data_selection_contextualized** out, ostrana_data_set_contextualized* set, const uint64_t* region, uint64_t region_size);
    void (*copy_attribute_set)(ostrana_data_set_contextualized* destination, ostrana_data_set_contextualized* source, const char* name);
    void (*copy_attribute_group)(ostrana_data_set_contextualized* destination, ostrana_data_group_contextualized* source, const char* name);
    ostrana_engine_array* (*list_attributes_name)(ostrana_engine_array* out, void* object);
    void (*split_attribute_set)(ostrana_data_set_contextualized* const* destinations, const uint64_t* indices, uint64_t count, const char* new_name, void* source, const char* attribute);
    void (*split_attribute_group)(ostrana_data_set_contextualized* const* destinations, const uint64_t* indices, uint64_t count, const char* new_name, void* source, const char* attribute);
    void (*create_attribute_boolean)(void* object, const char* name, bool value);
    void (*create_attribute_int8)(void* object, const char* name, int8_t value);
    void (*create_attribute_uint8)(void* object, const char* name, uint8_t value);
    void (*create_attribute_int16)(void* object, const char* name, int16_t value);
    void (*create_attribute_uint16)(void* object, const char* name, uint16_t value);
    void (*create_attribute_int32)(void* object, const char* name, int32_t value);
    void (*create_attribute_uint32)(void* object, const char* name, uint32_t value);
    void (*create_attribute_int64)(void* object, const char* name, int64_t value);
    void (*create_attribute_uint64)(void* object, const char* name, uint64_t value);
    void (*create_attribute_float32)(void* object, const char* name, float value);
    void (*create_attribute_float64)(void* object, const char* name, double value);
    void (*create_attribute_string)(void* object, const char* name, const char* value);
    void (*create_attribute_boolean_array)(void* object, const char* name, const bool* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_int8_array)(void* object, const char* name, const int8_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_uint8_array)(void* object, const char* name, const uint8_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_int16_array)(void* object, const char* name, const int16_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_uint16_array)(void* object, const char* name, const uint16_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_int32_array)(void* object, const char* name, const int32_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_uint32_array)(void* object, const char* name, const uint32_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_int64_array)(void* object, const char* name, const int64_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_uint64_array)(void* object, const char* name, const uint64_t* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_float32_array)(void* object, const char* name, const float* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_float64_array)(void* object, const char* name, const double* data, const int64_t* dimensions, uint64_t num_dimensions);
    void (*create_attribute_string_array)(void* object, const char* name, const char* const* data, const int64_t* dimensions, uint64_t num_dimensions);
    bool (*exists_attribute)(void* object, const char* name);
    bool (*read_attribute_boolean)(void* object, const char* name);
    int8_t (*read_attribute_int8)(void* object, const char* name);
    uint8_t (*read_attribute_uint8)(void* object, const char* name);
    int16_t (*read_attribute_int16)(void* object, const char* name);
    uint16_t (*read_attribute_uint16)(void* object, const char* name);
    int32_t (*read_attribute_int32)(void* object, const char* name);
    uint32_t (*read_attribute_uint32)(void* object, const char* name);
    int64_t (*read_attribute_int64)(void* object, const char* name);
    uint64_t (*read_attribute_uint64)(void* object, const char* name);
    float (*read_attribute_float32)(void* object, const char* name);
    double (*read_attribute_float64)(void* object, const char* name);
    ostrana_engine_array* (*read_attribute_string)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_boolean_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_int8_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_uint8_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_int16_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_uint16_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_int32_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_uint32_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_int64_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_uint64_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_float32_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_float64_array)(ostrana_engine_array* out, void* object, const char* name);
    ostrana_engine_array* (*read_attribute_string_array)(ostrana_engine_array* out, void* object, const char* name);
    uint8_t (*attribute_base_type)(void* object, const char* name);
    /* As data_group_api::attribute_shape: a scalar attribute gives {1, 0, null, one int64 0}. */
    ostrana_engine_array* (*attribute_shape)(ostrana_engine_array* out, void* object, const char* name);
} ostrana_data_set_api;

/* Version 2: typed slots take an element type code (OSTRANA_ELEMENT_*) first and answer false,
 * doing nothing, for any other code. Texts travel as const char* (values, arrays of them) and
 * text reads arrive in an engine_array. Failed creations add a message to the context. */
/* The slots of the version-2 group table, in order. Version 3 begins with the same list, so that
 * its first 21 slots are those of version 2 by construction. */
#define OSTRANA_DATA_GROUP_API_V2_SLOTS \
    ostrana_data_group_contextualized** (*create_group)(ostrana_data_group_contextualized** out, ostrana_data_group_contextualized* parent, const char* name); \
    bool (*exists_group)(ostrana_data_group_contextualized* group, const char* name); \
    bool (*is_valid)(void* handle); \
    ostrana_engine_array* (*list_group_children_name)(ostrana_engine_array* out, ostrana_data_group_contextualized* group); \
    ostrana_engine_array* (*list_set_children_name)(ostrana_engine_array* out, ostrana_data_group_contextualized* group); \
    ostrana_data_group_contextualized** (*retrieve_group)(ostrana_data_group_contextualized** out, ostrana_data_group_contextualized* parent, const char* name); \
    bool (*visit_group_children)(ostrana_data_group_contextualized* group, ostrana_visit_group_callback callback, void* a, void* b); \
    void (*copy_attribute_set)(ostrana_data_group_contextualized* destination, ostrana_data_set_contextualized* source, const char* name); \
    void (*copy_attribute_group)(ostrana_data_group_contextualized* destination, ostrana_data_group_contextualized* source, const char* name); \
    ostrana_engine_array* (*list_attributes_name)(ostrana_engine_array* out, void* object); \
    void (*split_attribute_set)(ostrana_data_set_contextualized* const* destinations, const uint64_t* indices, uint64_t count, const char* new_name, void* source, const char* attribute); \
    void (*split_attribute_group)(ostrana_data_set_contextualized* const* destinations, const uint64_t* indices, uint64_t count, const char* new_name, void* source, const char* attribute); \
    /* value points to one value of the type; for a text it is the const char* itself. */ \
    bool (*create_attribute)(uint8_t type, ostrana_data_group_contextualized* group, const char* name, const void* value); \
    bool (*create_attribute_array)(uint8_t type, ostrana_data_group_contextualized* group, const char* name, const void* data, const int64_t* dimensions, uint64_t num_dimensions); \
    bool (*exists_attribute)(void* object, const char* name); \
    /* True when the attribute exists. destination holds one value, or for a text an \
     * engine_array whose old blocks are released. */ \
    bool (*read_attribute)(uint8_t type, void* object, const char* name, void* destination); \
    /* As data_group_api::attribute_shape: a scalar attribute gives {1, 0, null, one int64 0}. */ \
    ostrana_engine_array* (*attribute_shape)(ostrana_engine_array* out, void* object, const char* name); \
    /* True when the attribute exists; destination's old blocks are released first. */ \
    bool (*read_attribute_array)(uint8_t type, void* object, const char* name, ostrana_engine_array* destination); \
    uint8_t (*attribute_base_type)(void* object, const char* name); \
    void (*create_hard_link)(ostrana_data_group_contextualized* group, const char* name, void* target); \
    /* Holds the same function as create_hard_link. */ \
    void (*create_hard_link_alias)(ostrana_data_group_contextualized* group, const char* name, void* target);

typedef struct ostrana_data_group_api_v2
{
    OSTRANA_DATA_GROUP_API_V2_SLOTS
} ostrana_data_group_api_v2;

/* Version 3: the slots of version 2, then what a plug-in needs to walk a tree of groups that hard
 * links join, where one group can be reached by several paths, its own descendants' included.
 * Version 4 begins with the same list, so that its first 22 slots are those of version 3 by
 * construction. */
#define OSTRANA_DATA_GROUP_API_V3_SLOTS \
    OSTRANA_DATA_GROUP_API_V2_SLOTS \
    /* Whether two group handles, or two set handles, hold the same stored object, however each \
     * reached it (through any of its hard links). False when either is null or not valid, or when \
     * one is a group and the other a set. Reads nothing but the two objects' headers. */ \
    bool (*same_object)(void* a, void* b);

typedef struct ostrana_data_group_api_v3
{
    OSTRANA_DATA_GROUP_API_V3_SLOTS
} ostrana_data_group_api_v3;

/* Version 4: the slots of version 3, then removal, so that a plug-in can replace what an earlier
 * run left whole (a stale result, an attribute it no longer gives), and a key naming a stored
 * object, so that a plug-in can keep a set of the objects it has met. Removals change the store:
 * each one that succeeds is recorded in the history while recording is on (a failed one records
 * nothing), and a failed import does not bring back what its handler removed. Handles of the
 * context that lead to a removed object stay valid until the call returns, but name nothing
 * that a path reaches. Version 5 begins with the same list, so that its first 25 slots are those
 * of version 4 by construction. */
#define OSTRANA_DATA_GROUP_API_V4_SLOTS \
    OSTRANA_DATA_GROUP_API_V3_SLOTS \
    /* Removes the link of that name (a relative path, as everywhere) from the group, whatever it \
     * leads to (a set or a group); the stored object goes once no other link leads to it, a group \
     * with everything only it leads to. True when the name was there and is gone; false otherwise, \
     * with a message on the group handle's context (none for a null handle): an invalid group, no \
     * link of that name, an empty name, a store that refuses (opened for reading only). Recorded \
     * as "remove_link". */ \
    bool (*remove_link)(ostrana_data_group_contextualized* group, const char* name); \
    /* Removes an attribute of a group or set handle (as exists_attribute, the handle is either). \
     * True when it was there and is gone; false otherwise, with a message on the handle's context \
     * (none for a null handle): an invalid handle, no attribute of that name, a store that \
     * refuses. Recorded as "remove_attribute". */ \
    bool (*remove_attribute)(void* object, const char* name); \
    /* Two 64-bit values naming the stored object behind a group or set handle (file and address): \
     * two handles of the same store give equal keys exactly when same_object holds for them, as \
     * long as neither object is removed meanwhile (a removed object's address can be reused). \
     * Writes key[0] and key[1]; false, key untouched, for a null or invalid handle (a selection \
     * handle included). Reads only the object's header; records nothing. */ \
    bool (*object_key)(void* handle, uint64_t* key);

typedef struct ostrana_data_group_api_v4
{
    OSTRANA_DATA_GROUP_API_V4_SLOTS
} ostrana_data_group_api_v4;

/* Version 5: the slots of version 4, then the name of every link of a group, whatever it leads to.
 * The listings of child groups and sets open what each link leads to, and a soft or external
 * link that leads nowhere (a target removed, a file missing, a loop of soft links) makes them
 * fail whole: they list nothing, and a plug-in that copies or walks the group would miss every
 * child. With every name, exists_group and exists_set tell what each link leads to. */
typedef struct ostrana_data_group_api_v5
{
    OSTRANA_DATA_GROUP_API_V4_SLOTS
    /* The names of all the group's links in increasing name order, each link once, without
     * opening what they lead to: child groups and sets, soft and external links (those that lead
     * nowhere included). A list of texts as list_group_children_name gives; an empty list for a
     * null or invalid group. Records nothing. */
    ostrana_engine_array* (*list_link_names)(ostrana_engine_array* out, ostrana_data_group_contextualized* group);
} ostrana_data_group_api_v5;

/* The slots of the version-2 set table, in order. Version 3 begins with the same list, so that
 * its first 30 slots are those of version 2 by construction. */
#define OSTRANA_DATA_SET_API_V2_SLOTS \
    /* A set of the element type; an unknown code gives a handle that is not valid. */ \
    ostrana_data_set_contextualized** (*create_set_v2)(ostrana_data_set_contextualized** out, uint8_t type, ostrana_data_group_contextualized* parent, const char* name, const int64_t* dimensions, uint64_t num_dimensions); \
    ostrana_data_set_contextualized** (*create_set_reference)(ostrana_data_set_contextualized** out, ostrana_data_group_contextualized* parent, const char* name, const uint64_t* counts, uint64_t num_counts, ostrana_data_set_contextualized* source, const uint64_t* offsets, uint64_t num_offsets); \
    ostrana_data_set_contextualized** (*create_set_references)(ostrana_data_set_contextualized** out, ostrana_data_group_contextualized* parent, const char* name, ostrana_data_selection_contextualized* const* selections, uint64_t count); \
    bool (*exists_set)(ostrana_data_group_contextualized* group, const char* name); \
    bool (*is_valid)(void* handle); \
    ostrana_engine_array* (*list_set_children_name)(ostrana_engine_array* out, ostrana_data_group_contextualized* group); \
    /* Buffers hold the selected elements of the type, row-major; texts arrive as char* copies, \
     * each released with free. True when the values were read. */ \
    bool (*read_selection_v2)(uint8_t type, ostrana_data_selection_contextualized* selection, void* buffer); \
    bool (*read_set_region_v2)(uint8_t type, ostrana_data_set_contextualized* set, void* buffer, const uint64_t* region, uint64_t region_size); \
    bool (*read_set_region_keep_dims_v2)(uint8_t type, ostrana_data_set_contextualized* set, void* buffer, const uint64_t* region, uint64_t region_size); \
    bool (*read_set_references_v2)(ostrana_data_set_contextualized* set, ostrana_data_selection_contextualized** handles, uint64_t max); \
    ostrana_data_set_contextualized** (*retrieve_set)(ostrana_data_set_contextualized** out, ostrana_data_group_contextualized* parent, const char* name); \
    ostrana_engine_array* (*shape)(ostrana_engine_array* out, ostrana_data_set_contextualized* set); \
    ostrana_engine_array* (*shape_keep_dims)(ostrana_engine_array* out, ostrana_data_set_contextualized* set); \
    void (*resize_set)(ostrana_data_set_contextualized* set, const uint64_t* dimensions, uint64_t num_dimensions); \
    bool (*write_set_region_v2)(uint8_t type, ostrana_data_set_contextualized* set, const void* data, const uint64_t* region, uint64_t region_size); \
    bool (*write_set_region_keep_dims_v2)(uint8_t type, ostrana_data_set_contextualized* set, const void* data, const uint64_t* region, uint64_t region_size); \
    ostrana_data_selection_contextualized** (*select)(ostrana_data_selection_contextualized** out, ostrana_data_set_contextualized* set, const uint64_t* region, uint64_t region_size); \
    ostrana_data_selection_contextualized** (*select_keep_dims)(ostrana_data_selection_contextualized** out, ostrana_data_set_contextualized* set, const uint64_t* region, uint64_t region_size); \
    void (*copy_attribute_set)(ostrana_data_set_contextualized* destination, ostrana_data_set_contextualized* source, const char* name); \
    void (*copy_attribute_group)(ostrana_data_set_contextualized* destination, ostrana_data_group_contextualized* source, const char* name); \
    ostrana_engine_array* (*list_attributes_name)(ostrana_engine_array* out, void* object); \
    void (*split_attribute_set)(ostrana_data_set_contextualized* const* destinations, const uint64_t* indices, uint64_t count, const char* new_name, void* source, const char* attribute); \
    void (*split_attribute_group)(ostrana_data_set_contextualized* const* destinations, const uint64_t* indices, uint64_t count, const char* new_name, void* source, const char* attribute); \
    bool (*create_attribute)(uint8_t type, ostrana_data_set_contextualized* set, const char* name, const void* value); \
    bool (*create_attribute_array)(uint8_t type, ostrana_data_set_contextualized* set, const char* name, const void* data, const int64_t* dimensions, uint64_t num_dimensions); \
    bool (*exists_attribute)(void* object, const char* name); \
    bool (*read_attribute)(uint8_t type, void* object, const char* name, void* destination); \
    /* As data_group_api::attribute_shape: a scalar attribute gives {1, 0, null, one int64 0}. */ \
    ostrana_engine_array* (*attribute_shape)(ostrana_engine_array* out, void* object, const char* name); \
    bool (*read_attribute_array)(uint8_t type, void* object, const char* name, ostrana_engine_array* destination); \
    uint8_t (*attribute_base_type)(void* object, const char* name);

typedef struct ostrana_data_set_api_v2
{
    OSTRANA_DATA_SET_API_V2_SLOTS
} ostrana_data_set_api_v2;

/* Version 3: the slots of version 2, then what a plug-in needs to know of a set before it changes
 * values in place. Version 4 begins with the same list, so that its first 31 slots are those of
 * version 3 by construction. */
#define OSTRANA_DATA_SET_API_V3_SLOTS \
    OSTRANA_DATA_SET_API_V2_SLOTS \
    /* The set's type: an element type code (OSTRANA_ELEMENT_*) for a set of values; for a set of \
     * region references the code of the referenced values plus 100, or 200 when the referenced \
     * sets differ in type. 0 for a handle that is not a valid set. A set of references cannot be \
     * resized, and what is written into it lands in the sets it refers to. */ \
    uint8_t (*set_type)(ostrana_data_set_contextualized* set);

typedef struct ostrana_data_set_api_v3
{
    OSTRANA_DATA_SET_API_V3_SLOTS
} ostrana_data_set_api_v3;

/* Version 4: the slots of version 3, then what a plug-in that changes sets in place needs to find
 * out before it writes anything, without reading a value or changing anything (nothing is
 * recorded in the history): which stored values a set's values are, so that it can tell the sets
 * that share values (a set of references and the sets it refers to), and whether a resize would
 * be taken. */
#define OSTRANA_DATA_SET_API_V4_SLOTS \
    OSTRANA_DATA_SET_API_V3_SLOTS \
    /* The blocks of stored sets of values that the set's values are, as a list of uint64 \
     * {n, 1, [n], n values}: for each block in turn, the key of the set it lies in (two values, \
     * as data_group_api_v4::object_key gives it), the rank r of that set, r offsets and r counts. \
     * A set of values gives one block, itself whole. A set of region references gives the \
     * smallest block holding each reference's region, in reference order (a reference to an \
     * empty region gives none), looked through as reads look through them. Writing into the set \
     * writes into exactly these values. All zero when they cannot be told: a null or invalid \
     * handle (a group or selection handle included), a reference whose target is gone or is a set \
     * of references that reads do not look through. */ \
    ostrana_engine_array* (*storage_blocks)(ostrana_engine_array* out, ostrana_data_set_contextualized* set); \
    /* What resize_set(set, dimensions, num_dimensions) would meet: OSTRANA_RESIZE_ACCEPTED or the \
     * reason it would be refused (ostrana_resize_refusals). */ \
    uint8_t (*resize_refusal)(ostrana_data_set_contextualized* set, const uint64_t* dimensions, uint64_t num_dimensions);

typedef struct ostrana_data_set_api_v4
{
    OSTRANA_DATA_SET_API_V4_SLOTS
} ostrana_data_set_api_v4;

/* Version 5: the slots of version 4, then how a set's values are stored, so that a plug-in can
 * read and write them in the order its storage suits (each chunk read once, a compressed chunk
 * decompressed once), without reading a value or changing anything. Version 6 begins with the
 * same list, so that its first 34 slots are those of version 5 by construction. */
#define OSTRANA_DATA_SET_API_V5_SLOTS \
    OSTRANA_DATA_SET_API_V4_SLOTS \
    /* How the set's own values are stored, as a list of uint64 {n, 1, [n], n values}: the layout \
     * (ostrana_storage_layouts), the number of filters the stored values pass through (compression \
     * among them; 0 for a layout other than chunked), then, for a chunked set, the extents of its \
     * chunks, one per dimension. All zero when it cannot be told: a null or invalid handle (a \
     * group or selection handle included), or a set of region references, whose values are \
     * stored in the sets it refers to. */ \
    ostrana_engine_array* (*storage_layout)(ostrana_engine_array* out, ostrana_data_set_contextualized* set);

typedef struct ostrana_data_set_api_v5
{
    OSTRANA_DATA_SET_API_V5_SLOTS
} ostrana_data_set_api_v5;

/* Version 6: the slots of version 5, then which filters a set's stored values pass through and
 * whether each can be undone here, so that a plug-in can tell, without reading a value (which
 * decompresses a whole chunk), whether nothing but the file stands between it and the values.
 * Version 7 begins with the same list, so that its first 35 slots are those of version 6 by
 * construction. */
#define OSTRANA_DATA_SET_API_V6_SLOTS \
    OSTRANA_DATA_SET_API_V5_SLOTS \
    /* The filters the set's own stored values pass through, in the order they are applied when \
     * the values are written, as a list of uint64 {n, 1, [n], n values}: two values per filter, \
     * HDF5's identifier of it (1 deflate, 2 shuffle, 3 fletcher32, 4 szip, 5 nbit, 6 scale-offset; \
     * from 256 on, filters registered by others, as 32000 for LZF), then 1 when it can be undone \
     * here to read the values (built in, registered in the process or found as an HDF5 plug-in, \
     * with its decoder), else 0. Empty for a set of a layout other than chunked, which passes \
     * through none; all zero as well when it cannot be told: a null or invalid handle (a group or \
     * selection handle included), or a set of region references. Telling may load an HDF5 filter \
     * plug-in; no value is read and nothing is recorded. */ \
    ostrana_engine_array* (*storage_filters)(ostrana_engine_array* out, ostrana_data_set_contextualized* set);

typedef struct ostrana_data_set_api_v6
{
    OSTRANA_DATA_SET_API_V6_SLOTS
} ostrana_data_set_api_v6;

/* Version 7: the slots of version 6, then a set taken with a chunk cache of the plug-in's size, so
 * that a plug-in that reads and writes parts of chunks larger than the store caches (1 MiB), as
 * filtered chunks of 12 MB, has each such chunk read and its filters undone once, not at every
 * read and write of a part of it. */
typedef struct ostrana_data_set_api_v7
{
    OSTRANA_DATA_SET_API_V6_SLOTS
    /* As retrieve_set (the set at name from group), the set opened so that the store caches up to
     * chunk_cache_bytes of its chunks (less than 1 MiB, the store's default, is taken as it): a
     * chunk that fits is read, and its filters undone, once however many reads and writes of its
     * parts follow, and written once, when it leaves the cache or the set is let go. The cache
     * holds its chunks until the handle is let go (context_api_v3::release_handle) or the call
     * ends. *out is null for a null group, a handle that is not a group's, or a null name; a handle
     * on no set where the group holds none. Records nothing. */
    ostrana_data_set_contextualized** (*retrieve_set_caching_chunks)(ostrana_data_set_contextualized** out,
                                                                     ostrana_data_group_contextualized* group,
                                                                     const char* name, uint64_t chunk_cache_bytes);
} ostrana_data_set_api_v7;

/* ---- The entry point ------------------------------------------------------------------------
 * The one export of a plug-in, unmangled. The core sets *count to 0 and asks for each kind in
 * turn; the plug-in answers the address of the first of *count records laid out as an array,
 * or null (count untouched) for a kind it does not offer. */
typedef const void* (*ostrana_plugin_api_function)(int32_t* count, ostrana_plugin_api_id plugin_api_id);

OSTRANA_PLUGIN_EXPORT const void* ostrana_plugin_api(int32_t* count, ostrana_plugin_api_id plugin_api_id);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout checks: a slot added, lost or widened fails the build --------------------------- */
#define OSTRANA_PLUGIN_SLOTS(n) ((n) * sizeof(ostrana_reserved_slot))
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(void*) == sizeof(ostrana_reserved_slot), "function and data pointers differ in size");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_engine_array) == 32, "engine_array holds four 64-bit fields");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_engine_api_id) == 2, "engine_api_id is 16-bit");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_plugin_api_id) == 4, "plugin_api_id is 32-bit");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_plugin_detail_api) == OSTRANA_PLUGIN_SLOTS(5), "plugin_detail_api has 5 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_format_api) == OSTRANA_PLUGIN_SLOTS(42), "data_format_api has 42 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_callable_unit_api) == OSTRANA_PLUGIN_SLOTS(37), "callable_unit_api has 37 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_callable_argument_api) == OSTRANA_PLUGIN_SLOTS(12), "callable_argument_api has 12 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_callable_argument_api_v2) == OSTRANA_PLUGIN_SLOTS(13), "callable_argument_api_v2 has 13 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_platform_api) == OSTRANA_PLUGIN_SLOTS(7), "platform_api has 7 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_context_api) == OSTRANA_PLUGIN_SLOTS(3), "context_api has 3 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_context_api_v2) == OSTRANA_PLUGIN_SLOTS(4), "context_api_v2 has 4 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_context_api_v3) == OSTRANA_PLUGIN_SLOTS(5), "context_api_v3 has 5 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_binary_device_api) == OSTRANA_PLUGIN_SLOTS(52), "binary_device_api has 52 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_device_text_api) == OSTRANA_PLUGIN_SLOTS(8), "device_text_api has 8 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_device_api) == OSTRANA_PLUGIN_SLOTS(10), "device_api has 10 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_log_api) == OSTRANA_PLUGIN_SLOTS(5), "log_api has 5 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_log_api_v2) == OSTRANA_PLUGIN_SLOTS(5), "log_api_v2 has 5 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_group_api) == OSTRANA_PLUGIN_SLOTS(65), "data_group_api has 65 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_set_api) == OSTRANA_PLUGIN_SLOTS(74), "data_set_api has 74 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_group_api_v2) == OSTRANA_PLUGIN_SLOTS(21), "data_group_api_v2 has 21 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_set_api_v2) == OSTRANA_PLUGIN_SLOTS(30), "data_set_api_v2 has 30 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_set_api_v3) == OSTRANA_PLUGIN_SLOTS(31), "data_set_api_v3 has 31 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_group_api_v3) == OSTRANA_PLUGIN_SLOTS(22), "data_group_api_v3 has 22 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_group_api_v4) == OSTRANA_PLUGIN_SLOTS(25), "data_group_api_v4 has 25 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_set_api_v4) == OSTRANA_PLUGIN_SLOTS(33), "data_set_api_v4 has 33 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_group_api_v5) == OSTRANA_PLUGIN_SLOTS(26), "data_group_api_v5 has 26 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_set_api_v5) == OSTRANA_PLUGIN_SLOTS(34), "data_set_api_v5 has 34 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_set_api_v6) == OSTRANA_PLUGIN_SLOTS(35), "data_set_api_v6 has 35 slots");
OSTRANA_PLUGIN_STATIC_ASSERT(sizeof(ostrana_data_set_api_v7) == OSTRANA_PLUGIN_SLOTS(36), "data_set_api_v7 has 36 slots");

/* ---- C++ names ------------------------------------------------------------------------------ */
#ifdef __cplusplus
namespace ostrana {
using engine_array = ::ostrana_engine_array;
using engine_call_function = ::ostrana_engine_call_function;
using plugin_api_function = ::ostrana_plugin_api_function;
using reserved_slot = ::ostrana_reserved_slot;
using visit_group_callback = ::ostrana_visit_group_callback;
using plugin_detail_api = ::ostrana_plugin_detail_api;
using data_format_api = ::ostrana_data_format_api;
using callable_unit_api = ::ostrana_callable_unit_api;
using callable_argument_api = ::ostrana_callable_argument_api;
using callable_argument_api_v2 = ::ostrana_callable_argument_api_v2;
using platform_api = ::ostrana_platform_api;
using context_api = ::ostrana_context_api;
using context_api_v2 = ::ostrana_context_api_v2;
using context_api_v3 = ::ostrana_context_api_v3;
using binary_device_api = ::ostrana_binary_device_api;
using device_text_api = ::ostrana_device_text_api;
using device_api = ::ostrana_device_api;
using log_api = ::ostrana_log_api;
using log_api_v2 = ::ostrana_log_api_v2;
using data_group_api = ::ostrana_data_group_api;
using data_set_api = ::ostrana_data_set_api;
using data_group_api_v2 = ::ostrana_data_group_api_v2;
using data_set_api_v2 = ::ostrana_data_set_api_v2;
using data_set_api_v3 = ::ostrana_data_set_api_v3;
using data_group_api_v3 = ::ostrana_data_group_api_v3;
using data_group_api_v4 = ::ostrana_data_group_api_v4;
using data_set_api_v4 = ::ostrana_data_set_api_v4;
using data_group_api_v5 = ::ostrana_data_group_api_v5;
using data_set_api_v5 = ::ostrana_data_set_api_v5;
using data_set_api_v6 = ::ostrana_data_set_api_v6;
using data_set_api_v7 = ::ostrana_data_set_api_v7;
} // namespace ostrana
#endif

#endif /* OSTRANA_PLUGIN_API_H */
