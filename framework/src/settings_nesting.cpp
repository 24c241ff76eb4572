// The nesting bound of settings files, checked by the JSON library's own SAX parser, which keeps
// its nesting on the heap.
#include "settings_nesting.h"

#include <nlohmann/json.hpp>

namespace pembrix {

namespace {

using json = nlohmann::json;

// Counts the open objects and arrays and stops the parse at the first one past the bound.
class nesting_probe final : public nlohmann::json_sax<json>
{
public:
    explicit nesting_probe(std::size_t bound) : bound_(bound) {}

    bool too_deep() const { return too_deep_; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) override { return false; }

private:
    bool open()
    {
        too_deep_ = ++depth_ > bound_;
        return !too_deep_;
    }

    bool close()
    {
        --depth_;
        return true;
    }

    std::size_t bound_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

} // namespace

bool nested_deeper_than(std::string_view text, std::size_t bound)
{
    nesting_probe probe(bound);
    // Not strict: like the stream input the settings are read with, only the first value counts.
    json::sax_parse(text, &probe, json::input_format_t::json, false);
    return probe.too_deep();
}

} // namespace pembrix
