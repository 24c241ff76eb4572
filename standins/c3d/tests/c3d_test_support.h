// Shared by the C3D tests and the store dump tool: the plug-in loaded through the host, imports
// of files and memory, the split of imported analogs into channel sets (what the binding does
// between an import and the platform detection), and a builder of synthetic C3D files whose
// numbers are written through the engine's binary device tables (not the plug-in's decoders).
#pragma once

#include <ostrana/callable_builder.h>
#include <ostrana/data_attribute.h>
#include <ostrana/data_group.h>
#include <ostrana/data_importer.h>
#include <ostrana/data_set.h>
#include <ostrana/data_store.h>
#include <ostrana/engine_call.h>
#include <ostrana/plugin_api.h>
#include <ostrana/plugin_manager.h>

#include <ostrana_testing/acquisition_requests.h>
#include <ostrana_testing/c3d_samples.h>

#include <pembrix/io_buffer.h>
#include <pembrix/io_file.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <string>
#include <vector>

namespace c3d_testing {

inline std::vector<char> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the text is valid UTF-8, as the C library's converter to UTF-32 reads it (which also
// refuses code points above U+10FFFF).
inline bool is_utf8(const std::string& text)
{
    iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string input = text;
    std::string output(4 * text.size() + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t in_left = input.size();
    std::size_t out_left = output.size();
    const bool valid = iconv(converter, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    return valid && in_left == 0;
}

// Imports bytes held in memory, under a name (the extension takes part in the detection).
inline pembrix::status import_bytes(ostrana::data_group group, const std::vector<char>& bytes,
                                    const std::string& format = {})
{
    pembrix::io_buffer buffer;
    buffer.open(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return ostrana::data_importer(&buffer, format).read(group);
}

// What the binding's analog split leaves for the platform detection: one [1, 1, S] set per channel
// of Format/Data/Analogs, named by its label, with "Label", "RelativeSetIndex", "SampleRate" and
// "StartTime".
inline void split_analogs(ostrana::data_group root)
{
    ostrana::data_set analogs = root.retrieve_set("Format/Data/Analogs");
    std::vector<std::string> labels;
    analogs.retrieve_attribute("Labels").read_values(labels);
    std::vector<float> values;
    analogs.read_values(values);
    const auto shape = analogs.shape(false).dimensions();
    const std::int64_t samples = shape.at(2);
    ostrana::data_group group = root.create_group("Format/Data/AnalogsExport");
    for (std::size_t a = 0; a < labels.size(); ++a)
    {
        std::string name = labels[a];
        for (int k = 1; group.exists_set(name); ++k)
            name = labels[a] + "_" + std::to_string(k);
        ostrana::data_set set = group.create_set(name, ostrana::data_shape{1, 1, samples}, ostrana::dt_float32);
        std::vector<float> channel(values.begin() + static_cast<std::ptrdiff_t>(a) * samples,
                                   values.begin() + static_cast<std::ptrdiff_t>(a + 1) * samples);
        set.select(set.shape(false), false).write_values(channel);
        set.create_attribute("Label", ostrana::data_shape(), ostrana::dt_string).write(labels[a].c_str());
        set.create_attribute("RelativeSetIndex", ostrana::data_shape(), ostrana::dt_uint64).write(std::uint64_t{a});
        set.copy_attribute(analogs.retrieve_attribute("SampleRate"));
        set.copy_attribute(analogs.retrieve_attribute("StartTime"));
    }
}

inline pembrix::status evaluate(ostrana::data_group root, const nlohmann::json& configuration)
{
    return ostrana::callable_builder().evaluate(root, configuration);
}

inline pembrix::status detect_events(ostrana::data_group root)
{
    return evaluate(root, {{"callable_unit", "org.c3d.events-detect"},
                           {"SourceGroup", ""},
                           {"DestinationGroup", "Format/Events"},
                           {"PartSeparator", "_"}});
}

inline pembrix::status detect_rotations(ostrana::data_group root)
{
    return evaluate(root, {{"callable_unit", "org.c3d.detect-rotations"},
                           {"SourceGroup", "Format"},
                           {"DestinationGroup", "Format/Data/Skeleton"}});
}

// Platform n from 1, as the binding's rebuild asks for it.
inline pembrix::status detect_platform(ostrana::data_group root, int n)
{
    return evaluate(root, ostrana_testing::platform_detect_request(n));
}

// ---- Synthetic files --------------------------------------------------------------------------

// Numbers in a processor's representation, through the engine's binary device tables.
class encoder
{
public:
    explicit encoder(std::uint8_t processor) : processor_(processor) {}

    void int16(std::vector<std::uint8_t>& out, std::int16_t value) const
    {
        append(out, [&](ostrana_io_device* d) { table().write_int16(d, value); }, 2);
    }
    void float32(std::vector<std::uint8_t>& out, float value) const
    {
        append(out, [&](ostrana_io_device* d) { table().write_float32(d, value); }, 4);
    }

private:
    const ostrana::binary_device_api& table() const
    {
        const auto id = processor_ == 84 ? ostrana::engine_api_id::binary_device_little_endian_v1
                        : processor_ == 85 ? ostrana::engine_api_id::binary_device_vax_v1
                                           : ostrana::engine_api_id::binary_device_big_endian_v1;
        return *static_cast<const ostrana::binary_device_api*>(ostrana::engine_call(id));
    }

    template <typename Write>
    void append(std::vector<std::uint8_t>& out, Write write, int width) const
    {
        char memory[8] = {};
        pembrix::io_buffer device;
        device.open(memory, sizeof memory, pembrix::io_device::out, false);
        write(&device);
        out.insert(out.end(), memory, memory + width);
    }

    std::uint8_t processor_;
};

// A C3D file put together field by field. Parameters are kept as written: type, dimensions and
// values in the file's order. The data are given frame by frame as the numbers of each frame
// (4 per point, then the analog samples), written as reals or 16-bit integers.
class c3d_builder
{
public:
    explicit c3d_builder(std::uint8_t processor = 84) : processor_(processor), encode_(processor) {}

    struct header_fields
    {
        std::uint16_t points = 0;
        std::uint16_t analog_per_frame = 0;
        std::uint16_t first_frame = 1;
        std::uint16_t last_frame = 0;
        std::uint16_t max_gap = 0;
        float scale = -1;
        std::uint16_t analog_ratio = 0;
        float rate = 100;
        std::vector<std::pair<float, std::string>> events;
    };
    header_fields header;
    bool floating = true;
    std::vector<std::vector<double>> frames;
    // Rotation samples, each signals x 17 reals; placed after the data, ROTATION:DATA_START (an
    // integer parameter the test declares) gets their block.
    std::vector<std::vector<float>> rotation_samples;
    // Bytes kept of the file; all when 0.
    std::size_t cut_at = 0;
    std::uint8_t parameter_blocks_override = 0;

    c3d_builder& group(int id, const std::string& name, bool locked = false, const std::string& description = "")
    {
        records_.push_back({-id, name, locked, 0, {}, {}, description});
        return *this;
    }

    // How some writers leave the description of a record: not at all (the record ends at its
    // data), or as its text without the length byte before it.
    enum class description_form
    {
        sized,
        none,
        unsized,
    };

    // The form of the description of the record added last.
    c3d_builder& describe_last(description_form form)
    {
        records_.back().form = form;
        return *this;
    }

    // The description of the parameter added last (a group's is given to group()).
    c3d_builder& describe_last(const std::string& description)
    {
        records_.back().description = description;
        return *this;
    }

    // The form of the descriptions of every record added so far.
    c3d_builder& describe_all(description_form form)
    {
        for (auto& r : records_)
            r.form = form;
        return *this;
    }

    c3d_builder& integers(int group, const std::string& name, const std::vector<std::int16_t>& values,
                          std::vector<std::uint8_t> dims, bool locked = false)
    {
        std::vector<std::uint8_t> raw;
        for (auto v : values)
            encode_.int16(raw, v);
        records_.push_back({group, name, locked, 2, std::move(dims), std::move(raw), ""});
        return *this;
    }

    c3d_builder& reals(int group, const std::string& name, const std::vector<float>& values,
                       std::vector<std::uint8_t> dims)
    {
        std::vector<std::uint8_t> raw;
        for (auto v : values)
            encode_.float32(raw, v);
        records_.push_back({group, name, false, 4, std::move(dims), std::move(raw), ""});
        return *this;
    }

    c3d_builder& bytes(int group, const std::string& name, const std::vector<std::int8_t>& values,
                       std::vector<std::uint8_t> dims)
    {
        std::vector<std::uint8_t> raw(values.begin(), values.end());
        records_.push_back({group, name, false, 1, std::move(dims), std::move(raw), ""});
        return *this;
    }

    // Texts padded with blanks to length; dims after the length given by more (a list by default).
    c3d_builder& texts(int group, const std::string& name, const std::vector<std::string>& values,
                       std::uint8_t length, std::vector<std::uint8_t> more = {})
    {
        std::vector<std::uint8_t> raw;
        for (const auto& v : values)
        {
            std::string padded = v.substr(0, length);
            padded.resize(length, ' ');
            raw.insert(raw.end(), padded.begin(), padded.end());
        }
        std::vector<std::uint8_t> dims{length};
        if (more.empty())
            dims.push_back(static_cast<std::uint8_t>(values.size()));
        else
            dims.insert(dims.end(), more.begin(), more.end());
        records_.push_back({group, name, false, -1, std::move(dims), std::move(raw), ""});
        return *this;
    }

    // One text: dimensions [length].
    c3d_builder& text(int group, const std::string& name, const std::string& value)
    {
        records_.push_back({group, name, false, -1, {static_cast<std::uint8_t>(value.size())},
                            std::vector<std::uint8_t>(value.begin(), value.end()), ""});
        return *this;
    }

    std::vector<char> build()
    {
        const std::vector<std::uint8_t> parameters = parameter_bytes(0);
        const std::uint64_t parameter_blocks = (parameters.size() + 511) / 512;
        const std::uint64_t data_block = 2 + parameter_blocks;
        std::vector<std::uint8_t> data;
        for (const auto& frame : frames)
            for (double v : frame)
                floating ? encode_.float32(data, static_cast<float>(v))
                         : encode_.int16(data, static_cast<std::int16_t>(v));
        const std::uint64_t rotation_block = data_block + (data.size() + 511) / 512;

        std::vector<std::uint8_t> out(512, 0);
        out[0] = 2;
        out[1] = 0x50;
        auto word = [&](int n, std::uint16_t v) {
            std::vector<std::uint8_t> w;
            encode_.int16(w, static_cast<std::int16_t>(v));
            out[2 * (n - 1)] = w[0];
            out[2 * (n - 1) + 1] = w[1];
        };
        auto real = [&](int n, float v) {
            std::vector<std::uint8_t> w;
            encode_.float32(w, v);
            std::copy(w.begin(), w.end(), out.begin() + 2 * (n - 1));
        };
        word(2, header.points);
        word(3, header.analog_per_frame);
        word(4, header.first_frame);
        word(5, header.last_frame);
        word(6, header.max_gap);
        real(7, header.scale);
        word(9, static_cast<std::uint16_t>(data_block));
        word(10, header.analog_ratio);
        real(11, header.rate);
        word(151, static_cast<std::uint16_t>(header.events.size()));
        for (std::size_t i = 0; i < header.events.size(); ++i)
        {
            real(153 + 2 * static_cast<int>(i), header.events[i].first);
            std::string label = header.events[i].second;
            label.resize(4, ' ');
            std::copy(label.begin(), label.end(), out.begin() + 2 * 198 + 4 * static_cast<std::ptrdiff_t>(i));
        }

        std::vector<std::uint8_t> section = parameter_bytes(static_cast<std::uint16_t>(rotation_block));
        section.resize(parameter_blocks * 512, 0);
        section[2] = parameter_blocks_override != 0 ? parameter_blocks_override
                                                    : static_cast<std::uint8_t>(parameter_blocks);
        out.insert(out.end(), section.begin(), section.end());
        data.resize((data.size() + 511) / 512 * 512, 0);
        out.insert(out.end(), data.begin(), data.end());
        for (const auto& sample : rotation_samples)
            for (float v : sample)
                encode_.float32(out, v);
        if (cut_at != 0 && cut_at < out.size())
            out.resize(cut_at);
        return {out.begin(), out.end()};
    }

private:
    struct record
    {
        int id; // negative for a group
        std::string name;
        bool locked;
        int type;
        std::vector<std::uint8_t> dims;
        std::vector<std::uint8_t> raw;
        std::string description;
        description_form form = description_form::sized;
    };

    // The parameter section: its four-byte head, then the records, ROTATION:DATA_START given the
    // rotation block.
    std::vector<std::uint8_t> parameter_bytes(std::uint16_t rotation_block)
    {
        std::vector<std::uint8_t> out{1, 0x50, 0, processor_};
        int rotation_group = 0;
        for (const auto& r : records_)
            if (r.id < 0 && r.name == "ROTATION")
                rotation_group = -r.id;
        for (std::size_t i = 0; i < records_.size(); ++i)
        {
            record r = records_[i];
            if (r.id == rotation_group && r.name == "DATA_START" && rotation_block != 0)
            {
                r.raw.clear();
                encode_.int16(r.raw, static_cast<std::int16_t>(rotation_block));
            }
            std::vector<std::uint8_t> body;
            if (r.id > 0)
            {
                body.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(r.type)));
                body.push_back(static_cast<std::uint8_t>(r.dims.size()));
                body.insert(body.end(), r.dims.begin(), r.dims.end());
                body.insert(body.end(), r.raw.begin(), r.raw.end());
            }
            if (r.form == description_form::sized)
                body.push_back(static_cast<std::uint8_t>(r.description.size()));
            if (r.form != description_form::none)
                body.insert(body.end(), r.description.begin(), r.description.end());
            const auto length = static_cast<std::int8_t>(r.name.size());
            out.push_back(static_cast<std::uint8_t>(r.locked ? -length : length));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(r.id)));
            out.insert(out.end(), r.name.begin(), r.name.end());
            const bool last = i + 1 == records_.size();
            encode_.int16(out, static_cast<std::int16_t>(last ? 0 : body.size() + 2));
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    }

    std::uint8_t processor_;
    encoder encode_;
    std::vector<record> records_;
};

// The groups and parameters of a plain file: POINT and ANALOG with what the counts and rates need.
inline c3d_builder plain_file(std::uint8_t processor, std::uint16_t points, std::uint16_t analogs,
                              std::uint16_t ratio, std::uint16_t frames, bool floating = true)
{
    c3d_builder b(processor);
    b.floating = floating;
    b.header.points = points;
    b.header.analog_per_frame = static_cast<std::uint16_t>(analogs * ratio);
    b.header.analog_ratio = ratio;
    b.header.last_frame = frames;
    b.header.scale = floating ? -0.1F : 0.1F;
    b.header.rate = 100;
    b.group(1, "POINT").group(2, "ANALOG");
    b.integers(1, "USED", {static_cast<std::int16_t>(points)}, {});
    b.reals(1, "SCALE", {b.header.scale}, {});
    b.reals(1, "RATE", {100}, {});
    b.integers(2, "USED", {static_cast<std::int16_t>(analogs)}, {});
    b.reals(2, "RATE", {100.0F * ratio}, {});
    return b;
}

} // namespace c3d_testing
