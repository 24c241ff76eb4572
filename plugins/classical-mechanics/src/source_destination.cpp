// The declarations shared by the inertial parameters, whole centre of mass and joint power callables.
#include "callables.h"

namespace ostrana::classical_mechanics {

void declare_source_destination(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine, {{"SourceGroup: string", true}, {"DestinationGroup: string", true}});
}

} // namespace ostrana::classical_mechanics
