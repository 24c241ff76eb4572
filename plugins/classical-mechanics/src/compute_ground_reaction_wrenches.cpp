// "classical-mechanics.compute-ground-reaction-wrenches", versions 1.0.0 (deprecated) and 2.0.0:
// the ground reaction wrench of every platform of a group at several locations. The run is not
// in this build yet.
#include "callables.h"

namespace ostrana::classical_mechanics {

void declare_compute_ground_reaction_wrenches_v1(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"Locations: list(string)", true},
                        {"FzThreshold: number = 10", false},
                        {"GlobalTransformation: boolean = true", false}});
}

bool run_compute_ground_reaction_wrenches_v1(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, "classical-mechanics.compute-ground-reaction-wrenches@1.0.0");
}

void declare_compute_ground_reaction_wrenches_v2(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"Locations: list(string)", true},
                        {"FzThreshold: number = 10", false},
                        {"GlobalTransformation: boolean = true", false},
                        {"PointInPolygon: boolean = true", false}});
}

bool run_compute_ground_reaction_wrenches_v2(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, "classical-mechanics.compute-ground-reaction-wrenches@2.0.0");
}

} // namespace ostrana::classical_mechanics
