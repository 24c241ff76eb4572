// A library file about to be tried and loaded: opened once, it and the libraries it needs
// checked, and what its trial needs settled.
#pragma once

#include "platform/library_descriptor.h"
#include "platform/library_probe.h"

#include <string>
#include <vector>

namespace ostrana::platform {

class library_candidate
{
public:
    explicit library_candidate(const std::string& path);
    library_candidate(const library_candidate&) = delete;
    library_candidate& operator=(const library_candidate&) = delete;

    // Why the file is refused before any trial, naming it; empty when it may be tried.
    const std::string& refusal() const { return refusal_; }
    library_descriptor& file() { return file_; }
    const library_descriptor& file() const { return file_; }
    // Whether the file is tried and loaded through its /proc name (not where /proc is missing:
    // then by its path, as it stands when each opens it).
    bool by_name() const { return file_.has_name(); }
    // The libraries to load before it, in order: those it finds through its own folder, which
    // its /proc name does not lead to.
    const std::vector<std::string>& load_first() const { return load_first_; }
    trial_subject subject() const;

private:
    std::string path_;
    library_descriptor file_;
    std::string refusal_;
    std::vector<std::string> load_first_;
};

} // namespace ostrana::platform
