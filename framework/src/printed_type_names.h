// Types as a compiler prints them in a function's signature ("[with Event = ns::ev; ...]"), told
// by the mangled name their type_info carries: modules built before event types were numbered by
// identity number them by that text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pembrix::details {

// The text of the type given for Event in a function's printed signature, as GCC ("[with Event =
// ns::ev; std::uint32_t = unsigned int]") and Clang ("[Event = ns::ev]") print it; empty when the
// signature names none.
std::string_view printed_event_type(std::string_view signature);

// The Itanium mangled name of the type the text prints (what its type_info's name() gives), when
// the text tells it for certain: a fundamental type, a class or enumeration named by its
// qualified name, or a class template's specialisation whose arguments are such types. None for
// other texts: types local to a source file or function, pointers, references, cv-qualified and
// array types, non-type template arguments (true, 3). A specialisation of a variadic template
// (the text cannot show its pack), or one whose defaulted arguments the compiler left out of the
// text (std::string, std::vector<int>), gets a name no type has: such event types stay apart
// between modules built against the earlier header and this one, never taken for another type.
std::optional<std::string> mangled_type_name(std::string_view printed);

} // namespace pembrix::details
