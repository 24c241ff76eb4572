// Reading the header and the parameter section of a C3D file, and working out the layout of its
// data section. Every offset comes from the file, so each is checked against the content's size
// before anything is read at it.
#include "file.h"

#include <pembrix/ascii_case.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>

namespace c3d {
namespace {

std::string hex_byte(std::uint8_t value)
{
    constexpr const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4] + digits[value & 15];
}

// Bytes of the file, read where the callers have checked that they lie.
class bytes_view
{
public:
    bytes_view(std::span<const std::uint8_t> bytes, c3d::processor p) : bytes_(bytes), processor_(p) {}

    std::uint64_t size() const { return bytes_.size(); }

    std::uint8_t byte(std::uint64_t offset) const { return bytes_[offset]; }
    std::int8_t signed_byte(std::uint64_t offset) const { return static_cast<std::int8_t>(bytes_[offset]); }
    std::uint16_t uint16(std::uint64_t offset) const { return read_uint16(processor_, bytes_.data() + offset); }
    std::int16_t int16(std::uint64_t offset) const { return read_int16(processor_, bytes_.data() + offset); }
    float float32(std::uint64_t offset) const { return read_float32(processor_, bytes_.data() + offset); }
    std::string text(std::uint64_t offset, std::uint64_t length) const
    {
        const auto* first = reinterpret_cast<const char*>(bytes_.data() + offset);
        std::string t(first, static_cast<std::size_t>(length));
        return t.substr(0, t.find('\0'));
    }

private:
    std::span<const std::uint8_t> bytes_;
    c3d::processor processor_;
};

// Header word n counted from 1, as the format's documents count them.
std::uint64_t word(int n)
{
    return 2 * static_cast<std::uint64_t>(n - 1);
}

header read_header(const bytes_view& in)
{
    header h;
    h.parameter_block = in.byte(0);
    h.points = in.uint16(word(2));
    h.analog_per_frame = in.uint16(word(3));
    h.first_frame = in.uint16(word(4));
    h.last_frame = in.uint16(word(5));
    h.max_interpolation_gap = in.uint16(word(6));
    h.scale = in.float32(word(7));
    h.data_start = in.uint16(word(9));
    h.analog_ratio = in.uint16(word(10));
    h.frame_rate = in.float32(word(11));
    const std::size_t events = std::min<std::size_t>(in.uint16(word(151)), header_event_slots);
    for (std::size_t i = 0; i < events; ++i)
    {
        header_event e;
        e.time = in.float32(word(153) + 4 * i);
        e.display = in.byte(word(189) + i);
        e.label = trim(in.text(word(199) + 4 * i, 4));
        h.events.push_back(std::move(e));
    }
    return h;
}

// Names become store paths: a separator, a control character or a name of dots would name
// another object, so those characters turn into "_".
std::string safe_name(std::string name)
{
    name = pembrix::ascii_upper(std::move(name));
    for (char& c : name)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            c = '_';
    }
    if (name.find_first_not_of('.') == std::string::npos)
        std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// Bytes [begin, end) of the file.
struct byte_range
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    bool holds(std::uint64_t offset) const { return offset >= begin && offset < end; }
};

// The parameter section: a chain of records, each giving the offset of the next. The chain is
// read up to the start of the data section (or the file's end), not only over the blocks the
// section declares: some writers declare fewer than their parameters fill. A record that cannot
// be read is skipped and a chain that leads outside the section ends, each with a warning
// naming the offset; what was read is kept. A record's body must end before the next record,
// so that the values read cost no more than the section's bytes. Only its description may not:
// some writers end a record at its data, others write a group's description without its length
// byte, and such a record is read without a description, its data being whole.
class parameter_reader
{
public:
    parameter_reader(const bytes_view& in, std::uint64_t start, std::uint64_t declared_end, std::uint64_t end,
                     file& out)
        : in_(in), start_(start), declared_end_(declared_end), end_(end), out_(out)
    {
    }

    // Reads the records; answers the bytes they take.
    byte_range read()
    {
        std::uint64_t pos = start_ + 4;
        while (pos + 2 <= end_)
        {
            const int length = in_.signed_byte(pos);
            const int id = in_.signed_byte(pos + 1);
            if (length == 0 || id == 0)
                break; // the blank after the last record
            const auto name_length = static_cast<std::uint64_t>(std::abs(length));
            if (pos + 2 + name_length + 2 > end_)
            {
                warn("The parameter record at offset " + std::to_string(pos) + " runs past " + section_end() +
                     ": it and the records after it are not read");
                break;
            }
            const std::string name = safe_name(in_.text(pos + 2, name_length));
            const std::uint64_t link = pos + 2 + name_length;
            const std::uint16_t step = in_.uint16(link);
            const std::uint64_t next = link + step;
            const std::uint64_t record_end = step == 0 ? end_ : std::min(next, end_);
            records_end_ = std::max(records_end_, link + 2);
            try
            {
                if (name.empty())
                    throw format_error("it has no name");
                misfit_.clear();
                const std::uint64_t read_to = id < 0 ? group_record(name, -id, length < 0, link + 2, record_end)
                                                     : parameter_record(name, id, length < 0, link + 2, record_end);
                furthest_ = std::max(furthest_, read_to);
                if (!misfit_.empty() && undescribed_++ == 0)
                    first_undescribed_ = title(name, id) + " at offset " + std::to_string(pos) +
                                         " is read without a description: " + misfit_;
            }
            catch (const format_error& error)
            {
                warn(title(name, id) + " at offset " + std::to_string(pos) + " is not read: " + error.what());
            }
            if (step == 0)
                break;
            if (next > end_)
            {
                warn(title(name, id) + " at offset " + std::to_string(pos) + " gives the next record at offset " +
                     std::to_string(next) + ", beyond " + section_end() + ": the records from there on are not read");
                break;
            }
            pos = next; // at least 3 bytes on: the walk always ends
        }
        // A section of which no record can be read holds no parameters: the bytes are not C3D.
        if (records_.empty() && parameters_.empty() && !first_warning_.empty())
            throw format_error("The file is damaged: none of its parameter records can be read. " + first_warning_);
        // One warning for them all: a writer that leaves descriptions out does so in every record.
        if (undescribed_ == 1)
            out_.notes.push_back(first_undescribed_);
        else if (undescribed_ > 1)
            out_.notes.push_back(first_undescribed_ + "; " + std::to_string(undescribed_ - 1) +
                                 (undescribed_ == 2 ? " more record is" : " more records are") +
                                 " read without a description too");
        if (furthest_ > declared_end_)
        {
            const std::uint64_t blocks = (declared_end_ - start_) / block_size;
            out_.notes.push_back("The parameter section declares " + std::to_string(blocks) +
                                 (blocks == 1 ? " block" : " blocks") + " (to byte " + std::to_string(declared_end_) +
                                 "), but its parameters run to byte " + std::to_string(furthest_) +
                                 ": those beyond are read too");
        }
        gather();
        if (unlisted_ != 0)
            out_.notes.push_back(std::to_string(unlisted_) +
                                 " further warnings about parameter records are not listed");
        return {start_, std::max(records_end_, furthest_)};
    }

private:
    struct pending
    {
        int group_id;
        parameter value;
    };

    // Warnings about records, at most max_warnings of them listed: a damaged section may hold
    // thousands.
    static constexpr std::size_t max_warnings = 16;
    void warn(std::string text)
    {
        if (first_warning_.empty())
            first_warning_ = text;
        if (warnings_++ < max_warnings)
            out_.notes.push_back(std::move(text));
        else
            ++unlisted_;
    }

    std::string section_end() const
    {
        return "the parameter section (which ends at byte " + std::to_string(end_) + ")";
    }

    // "The parameter GROUP:NAME", with the group's number while its record is not met yet.
    std::string title(const std::string& name, int id) const
    {
        if (id < 0)
            return "The parameter group record '" + name + "'";
        const auto known = std::find_if(records_.begin(), records_.end(), [&](const group& g) { return g.id == id; });
        const std::string group_name = known != records_.end() ? known->name : "group " + std::to_string(id);
        if (name.empty())
            return "A parameter record of " + group_name;
        if (known == records_.end())
            return "The parameter '" + name + "' of " + group_name;
        return "The parameter " + group_name + ":" + name;
    }

    // Whether [offset, offset + count) lies before limit, the end of the record.
    static bool fits(std::uint64_t offset, std::uint64_t count, std::uint64_t limit)
    {
        return offset <= limit && count <= limit - offset;
    }

    // What of a record a misfit names, and whether the name takes a plural verb.
    struct record_part
    {
        const char* name;
        bool plural;
    };
    static constexpr record_part type_and_rank_part{"type and rank", true};
    static constexpr record_part dimensions_part{"dimensions", true};
    static constexpr record_part values_part{"values", true};
    static constexpr record_part description_length_part{"description length", false};
    static constexpr record_part description_part{"description", false};

    std::string misfit(std::uint64_t offset, std::uint64_t count, std::uint64_t limit, record_part what) const
    {
        return std::string("its ") + what.name + " (" + std::to_string(count) + (count == 1 ? " byte" : " bytes") +
               " at offset " + std::to_string(offset) + ") " + (what.plural ? "do" : "does") + " not fit before " +
               (limit < end_ ? "the next record (at offset " + std::to_string(limit) + ")"
                             : "the end of " + section_end());
    }

    // Throws unless [offset, offset + count) lies before limit.
    void need(std::uint64_t offset, std::uint64_t count, std::uint64_t limit, record_part what) const
    {
        if (!fits(offset, count, limit))
            throw format_error(misfit(offset, count, limit, what));
    }

    // The description at offset at; end becomes the offset after it. One that does not fit
    // before limit reads as empty, the record ending at at, and misfit_ says why.
    std::string description(std::uint64_t at, std::uint64_t limit, std::uint64_t& end)
    {
        end = at;
        if (!fits(at, 1, limit))
        {
            misfit_ = misfit(at, 1, limit, description_length_part);
            return {};
        }
        const std::uint8_t size = in_.byte(at);
        if (!fits(at + 1, size, limit))
        {
            misfit_ = misfit(at + 1, size, limit, description_part);
            return {};
        }
        end = at + 1 + size;
        return in_.text(at + 1, size);
    }

    // Each record reader returns the offset after the record's body.
    std::uint64_t group_record(const std::string& name, int id, bool locked, std::uint64_t body, std::uint64_t limit)
    {
        std::uint64_t end = 0;
        std::string text = description(body, limit, end);
        if (std::any_of(records_.begin(), records_.end(), [&](const group& g) { return g.id == id; }))
        {
            warn("A second record of parameter group " + std::to_string(id) + " ('" + name + "') is ignored");
            return end;
        }
        group g;
        g.name = name;
        g.id = static_cast<std::int8_t>(id);
        g.locked = locked;
        g.description = std::move(text);
        records_.push_back(std::move(g));
        return end;
    }

    std::uint64_t parameter_record(const std::string& name, int id, bool locked, std::uint64_t body,
                                   std::uint64_t limit)
    {
        need(body, 2, limit, type_and_rank_part);
        parameter p;
        p.name = name;
        p.locked = locked;
        const int type = in_.signed_byte(body);
        if (type != -1 && type != 1 && type != 2 && type != 4)
            throw format_error("it has the unknown type " + std::to_string(type));
        p.type = static_cast<parameter_type>(type);
        const std::uint8_t rank = in_.byte(body + 1);
        need(body + 2, rank, limit, dimensions_part);
        // The element count may not exceed the section: checked before each step, so no product
        // wraps. So may not the extents besides a zero one, which would make an empty parameter
        // of an absurd shape.
        std::uint64_t count = 1;
        std::uint64_t spread = 1;
        for (std::uint8_t d = 0; d < rank; ++d)
        {
            const std::uint8_t extent = in_.byte(body + 2 + d);
            p.dimensions.push_back(extent);
            if (extent != 0 && spread > (end_ - start_) / extent)
                throw format_error("its dimensions hold more values than the section has bytes");
            spread *= extent == 0 ? 1 : extent;
            count *= extent;
        }
        // The store could not make its attribute.
        if (const std::size_t stored = p.store_dimensions().size(); stored > store_max_rank)
            throw format_error("it has " + std::to_string(rank) + " dimensions" +
                               (stored != rank ? ", " + std::to_string(stored) + " besides its text length" : "") +
                               ", more than the " + std::to_string(store_max_rank) +
                               " a store attribute can have");
        const auto width = static_cast<std::uint64_t>(std::abs(type));
        const std::uint64_t values = body + 2 + rank;
        need(values, count * width, limit, values_part);
        std::uint64_t end = 0;
        p.description = description(values + count * width, limit, end);
        switch (p.type)
        {
        case parameter_type::character:
        {
            const std::uint64_t length = rank == 0 ? 1 : p.dimensions[0];
            const std::uint64_t texts = length == 0 ? (rank <= 1 ? 1 : count_after_first(p)) : count / length;
            // Empty texts take no byte: the whole section holds no more of them than it has
            // bytes, so that its texts cost no more than its size.
            if (length == 0)
            {
                if (texts > empty_texts_left_)
                    throw format_error("its dimensions hold " + std::to_string(texts) +
                                       " empty texts, more than the section has bytes");
                empty_texts_left_ -= texts;
            }
            for (std::uint64_t i = 0; i < texts; ++i)
                p.texts.push_back(in_.text(values + i * length, length));
            break;
        }
        case parameter_type::byte:
            for (std::uint64_t i = 0; i < count; ++i)
                p.integers.push_back(in_.signed_byte(values + i));
            break;
        case parameter_type::integer:
            for (std::uint64_t i = 0; i < count; ++i)
                p.integers.push_back(in_.int16(values + 2 * i));
            break;
        case parameter_type::real:
            for (std::uint64_t i = 0; i < count; ++i)
                p.reals.push_back(in_.float32(values + 4 * i));
            break;
        }
        parameters_.push_back({id, std::move(p)});
        return end;
    }

    // Texts of a character parameter whose length is 0: one per element of the other dimensions.
    static std::uint64_t count_after_first(const parameter& p)
    {
        std::uint64_t n = 1;
        for (std::size_t d = 1; d < p.dimensions.size(); ++d)
            n *= p.dimensions[d];
        return n;
    }

    // Groups in the order of their records, then those only parameters name; parameters in file
    // order. A name met twice in one group keeps its first parameter; groups of one name merge.
    void gather()
    {
        auto& groups = out_.parameters.groups();
        auto group_named = [&](const std::string& name) -> group* {
            for (auto& g : groups)
                if (g.name == name)
                    return &g;
            return nullptr;
        };
        std::vector<std::pair<int, std::string>> names;
        std::unordered_set<std::string> seen; // group and parameter names, NUL between them
        for (auto& record : records_)
        {
            names.emplace_back(record.id, record.name);
            if (group_named(record.name) == nullptr)
                groups.push_back(record);
        }
        for (auto& [id, p] : parameters_)
        {
            std::string name = unnamed_group_name(id);
            for (const auto& [known, known_name] : names)
                if (known == id)
                    name = known_name;
            group* g = group_named(name);
            if (g == nullptr)
            {
                group made;
                made.name = name;
                made.id = static_cast<std::int8_t>(id);
                made.has_record = false;
                groups.push_back(std::move(made));
                g = &groups.back();
            }
            if (!seen.insert(name + '\0' + p.name).second)
            {
                warn("A second parameter " + name + ":" + p.name + " is ignored");
                continue;
            }
            g->parameters.push_back(std::move(p));
        }
    }

    const bytes_view& in_;
    std::uint64_t start_;
    std::uint64_t declared_end_;
    std::uint64_t end_;
    file& out_;
    std::vector<group> records_;
    std::vector<pending> parameters_;
    std::uint64_t furthest_ = 0;
    // The end of the records' heads met (name and link), read or skipped: with furthest_, where the
    // records end. A link, which may lead anywhere, says nothing of it.
    std::uint64_t records_end_ = start_ + 4;
    std::uint64_t empty_texts_left_ = end_ - start_;
    std::size_t warnings_ = 0;
    std::string first_warning_;
    std::size_t unlisted_ = 0;
    // Why the description of the record being read does not fit ("" when it does).
    std::string misfit_;
    std::size_t undescribed_ = 0;
    std::string first_undescribed_;
};

std::optional<std::int64_t> long_field(const parameter_set& parameters, const char* name)
{
    const parameter* p = parameters.find("TRIAL", name);
    if (p == nullptr || p->type != parameter_type::integer || p->integers.size() < 2)
        return std::nullopt;
    return static_cast<std::int64_t>(static_cast<std::uint16_t>(p->integers[0])) +
           65536 * static_cast<std::int64_t>(static_cast<std::uint16_t>(p->integers[1]));
}

std::vector<double> analog_list(const parameter_set& parameters, const char* name, std::uint32_t count,
                                double missing)
{
    std::vector<double> values = parameters.merged_numbers("ANALOG", name);
    values.resize(count, missing);
    return values;
}

// With no frame to read, only labels back a count of channels: a count from damaged bytes would
// otherwise cost a channel each for nothing. Returns what the labels back, noting a cut.
std::uint32_t backed_count(file& f, const char* group, std::uint32_t declared, const char* what)
{
    const std::size_t labels = f.parameters.merged_texts(group, "LABELS").size();
    if (declared <= labels)
        return declared;
    f.notes.push_back("The file declares " + std::to_string(declared) + " " + what + " but holds no frame and " +
                      std::to_string(labels) + " " + group + " labels: reading " + std::to_string(labels) + " " + what);
    return static_cast<std::uint32_t>(labels);
}

// A frame count a real parameter holds: a whole number from 0 to the most frame numbers of 32 bits
// hold; none for another value.
std::optional<std::uint64_t> real_count(std::optional<double> value)
{
    if (!value || !(*value >= 0.0 && *value <= 4294967295.0) || *value != std::floor(*value))
        return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

// How many frames the parameters say the file holds, and which parameter says it.
struct counted_frames
{
    std::uint64_t count = 0;
    const char* parameter = "";
};

// POINT:LONG_FRAMES (a real, for files beyond 65535 frames), else POINT:FRAMES (an integer read
// unsigned, or a real); none when neither holds a count.
std::optional<counted_frames> parameter_frames(const parameter_set& ps)
{
    if (const parameter* p = ps.find("POINT", "LONG_FRAMES"); p != nullptr && p->type == parameter_type::real)
        if (const auto count = real_count(p->number(0)))
            return counted_frames{*count, "POINT:LONG_FRAMES"};
    const parameter* p = ps.find("POINT", "FRAMES");
    if (p == nullptr)
        return std::nullopt;
    const std::optional<std::uint64_t> count =
        p->type == parameter_type::real ? real_count(p->number(0)) : std::optional<std::uint64_t>(p->count());
    if (!count)
        return std::nullopt;
    return counted_frames{*count, "POINT:FRAMES"};
}

// What the file says about its frames: the range of frame numbers (TRIAL:ACTUAL_START_FIELD to
// ACTUAL_END_FIELD when both exist, so that files of more than 65535 frames read whole; else the
// header's first and last frame) and the count of the POINT parameters.
struct frame_claims
{
    std::int64_t first = 1;
    std::int64_t last = 0;
    const char* range_source = "The header's frames";
    std::optional<counted_frames> counted;

    std::uint64_t range() const { return last >= first ? static_cast<std::uint64_t>(last - first + 1) : 0; }
    bool any() const { return range() != 0 || (counted && counted->count != 0); }
};

frame_claims claims_of(const parameter_set& ps, const header& h)
{
    frame_claims c;
    c.first = h.first_frame;
    c.last = h.last_frame;
    const auto start_field = long_field(ps, "ACTUAL_START_FIELD");
    const auto end_field = long_field(ps, "ACTUAL_END_FIELD");
    if (start_field && end_field)
    {
        c.first = *start_field;
        c.last = *end_field;
        c.range_source = "The frames of TRIAL:ACTUAL_START_FIELD to ACTUAL_END_FIELD";
        // Made for the counts that POINT:FRAMES cannot hold: a range of frames they give holds.
        if (c.range() != 0)
            return c;
    }
    c.counted = parameter_frames(ps);
    return c;
}

// The number of frames to read when the range of frame numbers and the parameters' count
// disagree, held being the whole frames the bytes after the data start hold: the larger of the two
// when the file holds that many frames (a count that wrapped past 65,535, or a range the header
// could not hold, never drops frames the file has), else the one of them it holds, else the one
// that is not 0 (the count first), of which the file holds fewer (said after). Noted.
std::uint64_t settle_frames(file& f, const frame_claims& c, std::uint64_t held)
{
    const std::uint64_t range = c.range();
    if (!c.counted && c.last + 1 < c.first)
        f.notes.push_back(std::string(c.range_source) + " " + std::to_string(c.first) + " to " +
                          std::to_string(c.last) + " hold none, and no parameter counts them: the file is read "
                          "without frames");
    if (!c.counted || c.counted->count == range)
        return range;
    const counted_frames& counted = *c.counted;
    const bool count_taken =
        counted.count != 0 && (range == 0 || range > held || (counted.count <= held && counted.count > range));
    f.notes.push_back(std::string(c.range_source) + " " + std::to_string(c.first) + " to " + std::to_string(c.last) +
                      " (" + std::to_string(range) + " frames) disagree with " + counted.parameter + " (" +
                      std::to_string(counted.count) + " frames): reading the " +
                      std::to_string(count_taken ? counted.count : range) + " frames of " +
                      (count_taken ? counted.parameter : "the range") + " from frame " + std::to_string(c.first));
    return count_taken ? counted.count : range;
}

// Where data that would start at the block lie when they cannot be frames: "the header" or "the
// parameter section (bytes b to e)"; empty for a block after them (or between them).
std::string misplaced(std::uint64_t block, const byte_range& parameters)
{
    const std::uint64_t offset = (block - 1) * block_size;
    if (offset < block_size)
        return "the header";
    if (parameters.holds(offset))
        return "the parameter section (bytes " + std::to_string(parameters.begin) + " to " +
               std::to_string(parameters.end) + ")";
    return {};
}

// The block of the first frame: header word 9, else POINT:DATA_START. A block inside the header
// or the parameter section holds no frame: the other one is taken when it lies after them (noted),
// else the file is refused, since its frames cannot be found.
std::uint64_t data_block(file& f, const byte_range& parameters)
{
    const std::uint32_t header_block = f.header.data_start;
    const std::uint32_t parameter_block = f.parameters.count("POINT", "DATA_START").value_or(0);
    if (header_block == 0 && parameter_block == 0)
        throw format_error("The file has frames but no data section (its data block is 0)");
    const std::uint32_t block = header_block != 0 ? header_block : parameter_block;
    const std::string where = misplaced(block, parameters);
    if (where.empty())
        return block;
    const bool other = header_block != 0 && parameter_block != 0 && parameter_block != header_block;
    if (other && misplaced(parameter_block, parameters).empty())
    {
        f.notes.push_back("The header's data block " + std::to_string(header_block) + " lies in " + where +
                          ": reading the frames from block " + std::to_string(parameter_block) +
                          ", that of POINT:DATA_START");
        return parameter_block;
    }
    const char* source = header_block == 0                ? "POINT:DATA_START's"
                         : parameter_block == header_block ? "the header's and POINT:DATA_START's"
                                                          : "the header's";
    throw format_error("The file is damaged: its data section would start in " + where + ", at block " +
                       std::to_string(block) + " (" + source + "), which holds no frame");
}

void work_out_layout(const bytes_view& in, file& f, const byte_range& parameters)
{
    const parameter_set& ps = f.parameters;
    const header& h = f.header;
    data_layout& l = f.layout;

    const frame_claims claims = claims_of(ps, h);
    l.first_frame = claims.first;
    const bool has_frames = claims.any();

    l.points = ps.count("POINT", "USED").value_or(h.points);
    if (!has_frames)
        l.points = backed_count(f, "POINT", l.points, "points");
    const double scale = ps.number("POINT", "SCALE").value_or(h.scale);
    l.floating = scale < 0;
    l.point_scale = static_cast<float>(std::fabs(scale));
    l.point_rate = ps.number("POINT", "RATE").value_or(h.frame_rate);

    std::uint32_t ratio = h.analog_ratio;
    if (auto used = ps.count("ANALOG", "USED"))
        l.analogs = *used;
    else
        l.analogs = ratio != 0 ? h.analog_per_frame / ratio : 0;
    if (!has_frames)
        l.analogs = backed_count(f, "ANALOG", l.analogs, "analog channels");
    if (l.analogs != 0 && ratio == 0)
        ratio = h.analog_per_frame / l.analogs;
    if (l.analogs != 0 && ratio == 0)
        throw format_error("The file has " + std::to_string(l.analogs) +
                           " analog channels but no analog samples per frame");
    l.analog_ratio = ratio;
    l.analog_rate = ps.number("ANALOG", "RATE").value_or(l.point_rate * ratio);
    l.analog_unsigned = ps.text("ANALOG", "FORMAT") == "UNSIGNED";
    l.analog_offsets = analog_list(ps, "OFFSET", l.analogs, 0.0);
    if (l.analog_unsigned)
        for (double& o : l.analog_offsets)
            if (o < 0)
                o += 65536.0;
    l.analog_scales = analog_list(ps, "SCALE", l.analogs, 1.0);
    l.general_scale = ps.number("ANALOG", "GEN_SCALE").value_or(1.0);

    const std::uint64_t width = l.floating ? 4 : 2;
    l.frame_bytes = width * (4 * static_cast<std::uint64_t>(l.points) +
                             static_cast<std::uint64_t>(l.analogs) * l.analog_ratio);
    if (l.frame_bytes != 0 && has_frames)
    {
        const std::uint64_t block = data_block(f, parameters);
        l.data_offset = (block - 1) * block_size;
        if (l.data_offset >= in.size())
            throw format_error("The file is truncated: its data section (block " + std::to_string(block) +
                               ") starts beyond its end (" + std::to_string(in.size()) + " bytes)");
        const std::uint64_t held = (in.size() - l.data_offset) / l.frame_bytes;
        l.claimed_frames = settle_frames(f, claims, held);
        l.frames = std::min(l.claimed_frames, held);
        if (l.frames == 0)
            throw format_error("The file is truncated: it ends before its first frame (" +
                               std::to_string(l.frame_bytes) + " bytes at offset " + std::to_string(l.data_offset) +
                               ", " + std::to_string(in.size()) + " bytes in the file)");
        if (l.frames < l.claimed_frames)
            f.notes.push_back(std::string(l.claimed_frames == claims.range() ? "The header" : claims.counted->parameter) +
                              " claims " + std::to_string(l.claimed_frames) + " frames but the file holds " +
                              std::to_string(l.frames) + ": reading those");
    }
    else
    {
        // Frames without a value take no byte: any number of them is held.
        l.claimed_frames = settle_frames(f, claims, std::numeric_limits<std::uint64_t>::max());
        l.frames = l.claimed_frames;
    }

    const auto rotations = ps.count("ROTATION", "USED").value_or(0);
    const auto rotation_block = ps.count("ROTATION", "DATA_START").value_or(0);
    const std::string rotations_misplaced = rotation_block != 0 ? misplaced(rotation_block, parameters) : "";
    if (rotations != 0 && rotation_block != 0 && !rotations_misplaced.empty())
        f.notes.push_back("The rotation section (ROTATION:DATA_START, block " + std::to_string(rotation_block) +
                          ") would start in " + rotations_misplaced + ": the rotations are not read");
    else if (rotations != 0 && rotation_block != 0)
    {
        l.rotations = rotations;
        l.rotation_ratio = std::max<std::uint32_t>(ps.count("ROTATION", "RATIO").value_or(1), 1);
        l.rotation_rate = ps.number("ROTATION", "RATE").value_or(l.point_rate * l.rotation_ratio);
        l.rotation_offset = (static_cast<std::uint64_t>(rotation_block) - 1) * block_size;
        const std::uint64_t sample_bytes = 17 * 4 * static_cast<std::uint64_t>(rotations);
        const std::uint64_t wanted = l.frames * l.rotation_ratio;
        const std::uint64_t held = l.rotation_offset < in.size() ? (in.size() - l.rotation_offset) / sample_bytes : 0;
        l.rotation_samples = std::min(wanted, held);
        if (l.rotation_samples < wanted)
            f.notes.push_back("The rotation section holds " + std::to_string(l.rotation_samples) + " of " +
                              std::to_string(wanted) + " samples: reading those");
        if (l.rotation_samples == 0)
            l.rotations = backed_count(f, "ROTATION", l.rotations, "rotation signals");
    }
}

} // namespace

double data_layout::start_time() const
{
    return point_rate > 0 ? static_cast<double>(first_frame - 1) / point_rate : 0.0;
}

std::string unnamed_group_name(int id)
{
    return "GROUP_" + std::to_string(id);
}

file read_file(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < block_size)
        throw format_error("The file is shorter than a C3D header: " + std::to_string(bytes.size()) + " bytes");
    if (bytes[1] != 0x50)
        throw format_error("Not a C3D file: its second byte is " + hex_byte(bytes[1]) + ", not 0x50");
    const std::uint8_t parameter_block = bytes[0];
    const std::uint64_t start = (static_cast<std::uint64_t>(parameter_block) - 1) * block_size;
    if (parameter_block == 0 || start + 4 > bytes.size())
        throw format_error("The file is truncated or damaged: its parameter section (block " +
                           std::to_string(parameter_block) + ") lies outside the file");
    const std::uint8_t code = bytes[start + 3];
    if (!is_processor(code))
        throw format_error("Unknown processor type " + std::to_string(code) + " (84 Intel, 85 DEC, 86 MIPS)");

    file f;
    f.processor = static_cast<processor>(code);
    const bytes_view in(bytes, f.processor);
    f.header = read_header(in);
    // The section runs to the data section when that starts after it, else to the file's end; at
    // least over the blocks it declares (none declared: as far as it goes).
    const std::uint8_t blocks = bytes[start + 2];
    const std::uint64_t declared_end = blocks == 0 ? in.size() : start + blocks * block_size;
    const std::uint64_t data_start = (std::max<std::uint64_t>(f.header.data_start, 1) - 1) * block_size;
    const std::uint64_t end = std::min(in.size(), std::max(data_start > start ? data_start : in.size(), declared_end));
    const byte_range parameters = parameter_reader(in, start, declared_end, end, f).read();
    work_out_layout(in, f, parameters);
    return f;
}

} // namespace c3d
