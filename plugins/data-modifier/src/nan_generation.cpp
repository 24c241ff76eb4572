// NaN generation: creates groups, sets filled with a fill number and float32 attributes named by
// path.
// Registered with its properties; its run is not provided by this version of the plug-in yet.
#include "callables.h"
#include "engine_session.h"

namespace ostrana::data_modifier {

void declare_nan_generation_properties(callable_context* context, engine_function engine)
{
    static constexpr property properties[] = {
        {"GroupNames : list(string) = []", true},
        {"SetNames : list(string) = []", true},
        {"SetDimensions : list(number) = []", true},
        {"SetNumDimensions : list(number) = []", true},
        {"AttributeNames : list(string) = []", true},
        {"AttributeDimensions : list(number) = []", true},
        {"AttributeNumDimensions : list(number) = []", true},
        {"FillNumber : number = NAN", false},
    };
    declare_properties(context, engine, nan_generation_identifier, properties);
}

bool run_nan_generation(callable_context* context, engine_function engine)
{
    return refuse_unavailable(context, engine, nan_generation_identifier);
}

} // namespace ostrana::data_modifier
