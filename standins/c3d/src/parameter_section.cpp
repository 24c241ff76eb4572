// Reading the records of a C3D file's parameter section into the parameter model. Every offset
// comes from the file, so each is checked against the section's end before anything is read at it.
#include "parameter_section.h"

#include <pembrix/ascii_case.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_set>

namespace c3d {
namespace {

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

// What begins each record: the length of its name (negative when the record is locked), its
// group number (negative for a group record), then the name and the link to the next record.
struct record_head
{
    std::uint64_t at = 0;
    int length = 0;
    int id = 0;
    std::uint16_t step = 0; // 0 for the last record

    std::uint64_t name_length() const { return static_cast<std::uint64_t>(std::abs(length)); }
    bool locked() const { return length < 0; }
    std::uint64_t link() const { return at + 2 + name_length(); }
    std::uint64_t body() const { return link() + 2; }
    std::uint64_t next() const { return link() + step; }
};

// The head of the record at pos; none at the blank that ends the records, or when the head runs
// past end (cut is then set).
std::optional<record_head> read_head(const bytes_view& in, std::uint64_t pos, std::uint64_t end, bool& cut)
{
    if (pos + 2 > end)
        return std::nullopt;
    record_head head;
    head.at = pos;
    head.length = in.signed_byte(pos);
    head.id = in.signed_byte(pos + 1);
    if (head.length == 0 || head.id == 0)
        return std::nullopt;
    if (head.body() > end)
    {
        cut = true;
        return std::nullopt;
    }
    head.step = in.uint16(head.link());
    return head;
}

// The records are read up to the start of the data section (or the file's end), not only over the
// blocks the section declares: some writers declare fewer than their parameters fill, others more
// than the data section leaves them. A record that cannot be read (its name or values reaching
// into the data section among them) is skipped and a chain that leads on outside the section
// ends, each with a warning naming the offset; what was read is kept. A link past the section's
// end after which the section holds only zero bytes is a writer's last record: it ends the records
// without a word. A record's body must end before the next record, so that the values read cost
// no more than the section's bytes. Only its description may not: some writers end a record at
// its data, others write a group's description without its length byte, and such a record is
// read without a description, its data being whole.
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
        bool cut = false;
        while (const std::optional<record_head> head = read_head(in_, pos, end_, cut))
        {
            const std::string name = safe_name(in_.text(pos + 2, head->name_length()));
            const std::uint64_t record_end = head->step == 0 ? end_ : std::min(head->next(), end_);
            records_end_ = std::max(records_end_, head->body());
            std::uint64_t read_to = head->body();
            try
            {
                if (name.empty())
                    throw format_error("it has no name");
                misfit_.clear();
                read_to = head->id < 0 ? group_record(name, -head->id, head->locked(), head->body(), record_end)
                                       : parameter_record(name, head->id, head->locked(), head->body(), record_end);
                furthest_ = std::max(furthest_, read_to);
                if (!misfit_.empty() && undescribed_++ == 0)
                    first_undescribed_ = title(name, head->id) + " at offset " + std::to_string(pos) +
                                         " is read without a description: " + misfit_;
            }
            catch (const format_error& error)
            {
                warn(title(name, head->id) + " at offset " + std::to_string(pos) + " is not read: " + error.what());
            }
            if (head->step == 0)
                break;
            if (head->next() > end_)
            {
                if (!in_.zeros(read_to, end_))
                    warn(title(name, head->id) + " at offset " + std::to_string(pos) +
                         " gives the next record at offset " + std::to_string(head->next()) + ", beyond " +
                         section_end() + ": the records from there on are not read");
                break;
            }
            pos = head->next(); // at least 3 bytes on: the walk always ends
        }
        if (cut)
            warn("The parameter record at offset " + std::to_string(pos) + " runs past " + section_end() +
                 ": it and the records after it are not read");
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

} // namespace

byte_range read_parameter_section(const bytes_view& in, std::uint64_t start, std::uint64_t declared_end,
                                  std::uint64_t end, file& out)
{
    return parameter_reader(in, start, declared_end, end, out).read();
}

namespace {

bool plain_name(const bytes_view& in, const record_head& head)
{
    for (std::uint64_t at = head.at + 2; at < head.link(); ++at)
    {
        const std::uint8_t c = in.byte(at);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// The byte after the record's description when all of its body lies before limit; none otherwise
// or for a type no record has.
std::optional<std::uint64_t> body_end(const bytes_view& in, const record_head& head, std::uint64_t limit)
{
    std::uint64_t at = head.body();
    if (head.id > 0)
    {
        if (at + 2 > limit)
            return std::nullopt;
        const int type = in.signed_byte(at);
        const std::uint8_t rank = in.byte(at + 1);
        if ((type != -1 && type != 1 && type != 2 && type != 4) || rank > 7 || at + 2 + rank > limit)
            return std::nullopt;
        std::uint64_t values = static_cast<std::uint64_t>(std::abs(type)); // 255^7 x 4 fits in 64 bits
        for (std::uint8_t d = 0; d < rank; ++d)
            values *= in.byte(at + 2 + d);
        at += 2 + rank;
        if (values > limit - at)
            return std::nullopt;
        at += values;
    }
    if (at + 1 > limit || in.byte(at) > limit - at - 1)
        return std::nullopt;
    return at + 1 + in.byte(at);
}

} // namespace

record_chain whole_records(const bytes_view& in, std::uint64_t start)
{
    bool cut = false;
    for (std::uint64_t pos = start + 4;;)
    {
        const std::optional<record_head> head = read_head(in, pos, in.size(), cut);
        if (!head || !plain_name(in, *head))
            return {};
        const std::uint64_t limit = head->step == 0 ? in.size() : std::min(head->next(), in.size());
        const std::optional<std::uint64_t> end = body_end(in, *head, limit);
        if (!end)
            return {};
        if (head->step == 0)
            return {true, pos, *end};
        if (head->next() > in.size())
            return {};
        pos = head->next(); // past the body just read: the walk always ends
    }
}

std::uint32_t point_data_start(const bytes_view& in, std::uint64_t start)
{
    // The group numbers named POINT by their first group record, and the DATA_START records met,
    // in the file's order: the first of a POINT group is the one the parameters keep.
    std::vector<int> named;
    std::vector<int> point_groups;
    std::vector<record_head> data_starts;
    bool cut = false;
    for (std::uint64_t pos = start + 4;;)
    {
        const std::optional<record_head> head = read_head(in, pos, in.size(), cut);
        if (!head)
            break;
        const std::string name = safe_name(in.text(pos + 2, head->name_length()));
        if (head->id < 0 && std::find(named.begin(), named.end(), -head->id) == named.end())
        {
            named.push_back(-head->id);
            if (name == "POINT")
                point_groups.push_back(-head->id);
        }
        else if (head->id > 0 && name == "DATA_START")
            data_starts.push_back(*head);
        if (head->step == 0 || head->next() > in.size())
            break;
        pos = head->next();
    }
    const auto first = std::find_if(data_starts.begin(), data_starts.end(), [&](const record_head& head) {
        return std::find(point_groups.begin(), point_groups.end(), head.id) != point_groups.end();
    });
    if (first == data_starts.end())
        return 0;
    // Type, rank and dimensions, then the first value, which must lie in the file.
    const std::uint64_t body = first->body();
    if (body + 2 > in.size())
        return 0;
    parameter p;
    p.type = static_cast<parameter_type>(in.signed_byte(body));
    const std::uint64_t value = body + 2 + in.byte(body + 1);
    for (std::uint64_t d = body + 2; d < value; ++d)
        if (d >= in.size() || in.byte(d) == 0)
            return 0; // no value
    if (value + static_cast<std::uint64_t>(std::abs(in.signed_byte(body))) > in.size())
        return 0;
    if (p.type == parameter_type::byte || p.type == parameter_type::integer)
        p.integers.push_back(p.type == parameter_type::byte ? in.signed_byte(value) : in.int16(value));
    else if (p.type == parameter_type::real)
        p.reals.push_back(in.float32(value));
    return p.count().value_or(0);
}

} // namespace c3d
