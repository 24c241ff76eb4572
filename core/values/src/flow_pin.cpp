// The pin handle and the parser of pin declarations with its messages.
#include <ostrana/flow_pin.h>

#include <ostrana/declaration_lexers.h>

#include <algorithm>
#include <utility>

namespace ostrana {

namespace {

flow_property* find_property(std::vector<flow_property>& properties, std::string_view name)
{
    const auto found = std::find_if(properties.begin(), properties.end(),
                                    [name](const flow_property& property) { return property.name() == name; });
    return found == properties.end() ? nullptr : &*found;
}

} // namespace

bool flow_pin_pimpl::parse(std::string_view declaration, const std::string& operation,
                           std::vector<flow_property>& properties, bool output, std::vector<std::string>& errors)
{
    const auto fail = [&](const std::string& message) {
        errors.push_back(message + " from " + (output ? "output" : "input") + " declaration '" +
                         std::string(declaration) + "' for operation '" + operation + "'");
        return false;
    };
    std::string_view text = declaration;

    std::string_view word;
    if (!consume_name(&word, text))
        return fail("Trouble parsing '<name>:'");
    name = word;

    const bool reference = consume_arg_ref_open(text);
    std::string_view type_word;
    if (!consume_arg_name_or_type(&type_word, text))
        return fail("Trouble parsing either a type or an prop name at '" + std::string(text) + "'");
    std::string_view count_word;
    if (consume_arg_times_type(&count_word, text))
    {
        integer_property = type_word;
        type_word = count_word;
    }

    // Only the type text at the start counts: "dt_float32_oops" is a float32 pin.
    const data_type code = strtodt(std::string(type_word).c_str(), nullptr);
    if (code != dt_invalid)
        type = code;
    else
    {
        const flow_property* property = find_property(properties, type_word);
        if (property == nullptr)
            return fail("Reference to unknown prop '" + std::string(type_word) + "'");
        if (property->type() == "type")
            type_property = type_word;
        else if (property->type() == "list(type)")
            list_type_property = type_word;
        else
            return fail("Reference to prop '" + std::string(type_word) + "' with type " + property->type() +
                        " that isn't type or list(type)");
    }

    if (reference && !consume_arg_ref_close(text))
        return fail("Did not find closing ')' for 'Ref(', instead found: '" + std::string(text) + "'");
    is_ref = reference;
    if (!text.empty())
        return fail("Extra '" + std::string(text) + "' unparsed at the end");

    // A pin needs at least one element: the property that counts its elements (or, without a
    // count, the list of its element types, which is of type "list(type)" by now) gets a
    // minimum of 1 unless it declares one. The type of a count property is not examined.
    const std::string& sizing = integer_property.empty() ? list_type_property : integer_property;
    flow_property* sized = sizing.empty() ? nullptr : find_property(properties, sizing);
    if (sized != nullptr && !sized->has_minimum())
    {
        sized->pimpl_->has_minimum = true;
        sized->pimpl_->minimum = 1;
    }
    return true;
}

flow_pin::flow_pin() : pimpl_(std::make_unique<flow_pin_pimpl>())
{
}

flow_pin::flow_pin(flow_pin_pimpl record) : pimpl_(std::make_unique<flow_pin_pimpl>(std::move(record)))
{
}

flow_pin::flow_pin(const flow_pin& other) : pimpl_(std::make_unique<flow_pin_pimpl>(*other.pimpl_))
{
}

flow_pin::flow_pin(flow_pin&& other) noexcept = default;

flow_pin& flow_pin::operator=(const flow_pin& other)
{
    if (this != &other)
        pimpl_ = std::make_unique<flow_pin_pimpl>(*other.pimpl_);
    return *this;
}

flow_pin& flow_pin::operator=(flow_pin&& other) noexcept = default;

flow_pin::~flow_pin() = default;

const std::string& flow_pin::name() const
{
    return pimpl_->name;
}

data_type flow_pin::type() const
{
    return pimpl_->type;
}

const std::string& flow_pin::type_property() const
{
    return pimpl_->type_property;
}

const std::string& flow_pin::integer_property() const
{
    return pimpl_->integer_property;
}

const std::string& flow_pin::list_type_property() const
{
    return pimpl_->list_type_property;
}

bool flow_pin::is_ref() const
{
    return pimpl_->is_ref;
}

} // namespace ostrana
