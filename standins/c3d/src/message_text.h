// Texts the plug-in hands to the host (messages and log lines) are UTF-8. Names and labels come
// from the file's bytes, which may be in any encoding or none: a byte that does not belong to a
// valid UTF-8 sequence is written as "\xNN", so that no reader of the message loses it whole.
#pragma once

#include <string>
#include <string_view>

namespace c3d {

std::string message_text(std::string_view text);

} // namespace c3d
