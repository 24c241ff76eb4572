// The import of a C3D file into the store (layout in layout.h), in the two stages of a format
// handler: the metadata (parameters and header), then the data. Each stage reads the header and
// the parameters again, so that either runs alone. Both check the whole file before they create
// anything, and throw c3d::failure or c3d::format_error.
#pragma once

#include "engine.h"
#include "file.h"

#include <cstdint>
#include <span>
#include <vector>

namespace c3d {

// The device's content: its memory when it exposes one, else a copy read through the engine's
// binary device table.
class device_content
{
public:
    explicit device_content(engine& e);
    std::span<const std::uint8_t> bytes() const { return view_; }

private:
    std::vector<std::uint8_t> copy_;
    std::span<const std::uint8_t> view_;
};

void import_metadata(engine& e, const file& f);
void import_data(engine& e, const file& f, std::span<const std::uint8_t> bytes);

// Logs the reader's notes on the call's stream.
void log_notes(engine& e, const file& f);

} // namespace c3d
