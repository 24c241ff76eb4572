// The memo of parsed property declarations.
#include "property_declaration_cache.h"

#include "text_memo.h"

namespace ostrana::details {

bool parse_property_declaration(flow_property_pimpl& record, const std::string& declaration,
                                const std::string& operation, std::vector<std::string>& errors)
{
    static text_memo<flow_property_pimpl> parsed(4096);
    if (parsed.find(declaration, record))
        return true;
    if (!record.parse(declaration, operation, errors))
        return false;
    parsed.keep(declaration, record);
    return true;
}

} // namespace ostrana::details
