// History records of the engine: every engine operation that changes the data store on behalf
// of plug-in code leaves one record while the history observer is active and not muted.
#pragma once

#include <ostrana/export.h>

#include <pembrix/status.h>
#include <pembrix/uuid.h>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace ostrana {

// True while the observer is active and not muted: only then do operations hash paths and build
// their options.
OSTRANA_API bool engine_recording();

// The compact text of an operation's options (keys in ascending order, no blanks, UTF-8 kept
// as it is). Invalid UTF-8 in a name is written as replacement characters, and each array or
// object nested deeper than max_json_depth (json_depth.h) as null, so building a record never
// throws and never overflows the stack.
OSTRANA_API std::string engine_options_text(const nlohmann::json& options);

// The status text of a history record: empty on success, else the compact JSON object
// {"CategoryMessage", "ContextualMessages", "Value"}, invalid UTF-8 replaced as above.
OSTRANA_API std::string history_status_text(const pembrix::status& status);

// Makes one record, when recording is on: a new random id, the system time in nanoseconds
// since 1970 (a multiple of 100), parent as parent id, the hashes of the source and destination
// paths, the options text, the status text (history_status_text) and an empty environment.
// Whether the storage takes it is not reported.
OSTRANA_API void record_engine_operation(const pembrix::uuid& parent, const std::string& name,
                                         const std::string& options, const pembrix::status& status,
                                         std::uint64_t source, std::uint64_t destination);

} // namespace ostrana
