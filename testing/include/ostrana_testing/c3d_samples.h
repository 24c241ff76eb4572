// The public C3D samples committed in standins/c3d/tests/data/, and their import through the C3D
// plug-in (which the test must have loaded), for every test that works on real lab data.
#pragma once

#include <ostrana/data_group.h>
#include <ostrana/data_importer.h>

#include <pembrix/io_file.h>
#include <pembrix/status.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace ostrana_testing {

// A sample and what the samples' README says of it (read there with two independent readers).
struct c3d_sample
{
    const char* file;
    int force_platforms; // FORCE_PLATFORM:USED
};

// How GoogleTest prints a sample, and names a case of it: the file name without its extension, in
// letters, digits and "_".
inline void PrintTo(const c3d_sample& sample, std::ostream* out)
{
    *out << sample.file;
}

inline std::string c3d_sample_case_name(const ::testing::TestParamInfo<c3d_sample>& info)
{
    std::string name = info.param.file;
    name.erase(name.rfind('.'));
    for (char& c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0)
            c = '_';
    return name;
}

inline constexpr c3d_sample c3d_samples[] = {
    {"ezc3dtf_Optotrak.c3d", 0},  {"sample01_Eb015pi.c3d", 2}, {"sample01_Eb015sr.c3d", 2},
    {"sample02_dec_real.c3d", 2}, {"sample03_gait-pig.c3d", 2}, {"sample10_TYPE-2.c3d", 1},
    {"sample10_TYPE-4.c3d", 1},
};

inline std::string c3d_sample_path(const std::string& file)
{
#ifdef OSTRANA_SOURCE_DIR
    return std::string(OSTRANA_SOURCE_DIR) + "/standins/c3d/tests/data/" + file;
#else
    return file;
#endif
}

// Imports a file from disk into the group; the importer chooses the handler.
inline pembrix::status import_c3d_file(ostrana::data_group group, const std::string& path)
{
    pembrix::io_file file;
    file.open(path, pembrix::io_device::in);
    return ostrana::data_importer(&file).read(group);
}

} // namespace ostrana_testing
