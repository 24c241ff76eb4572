// Linux: a library file opened and checked before its trial and its load.
#include "platform/library_candidate.h"
#include "platform/library_file.h"

#include <string.h>

#include <fmt/format.h>

namespace ostrana::platform {

library_candidate::library_candidate(const std::string& path) : path_(path), file_(path)
{
    if (file_.get() < 0)
    {
        // A socket cannot be opened; the checks tell what it is.
        if (check_library_file(path, refusal_))
            refusal_ = fmt::format("{}: cannot open shared object file: {}", path, strerrordesc_np(file_.open_error()));
        return;
    }
    const std::string read_from = by_name() ? descriptor_name(file_.get()) : path;
    if (check_library_file(path, refusal_, read_from))
        check_needed_libraries(path, refusal_, read_from, by_name() ? &load_first_ : nullptr);
}

trial_subject library_candidate::subject() const
{
    return {path_, by_name() ? file_.get() : -1, load_first_};
}

} // namespace ostrana::platform
