// "classical-mechanics.ground-segment-wrench": the proximal wrench of a ground segment gathered
// from force platforms. The computation is not in this build yet.
#include "callables.h"

namespace ostrana::classical_mechanics {

void declare_ground_segment_wrench(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"GroundName: string", true},
                        {"InputWrenchName: string = \"W_POA\"", false},
                        {"Automatic: boolean = true", true},
                        {"ReferenceSets: list(string) = []", true},
                        {"UnreferenceSets: list(string) = []", true},
                        {"WrenchNames: list(string) = []", true},
                        {"ClusterDistanceMethod: string = \"Mean\"", true}});
}

bool run_ground_segment_wrench(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, ground_segment_wrench_identifier);
}

} // namespace ostrana::classical_mechanics
