// "classical-mechanics.euler-angles": joint angles about an axis sequence. The computation is not
// in this build yet.
#include "callables.h"

namespace ostrana::classical_mechanics {

void declare_euler_angles(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"SegmentsList: list(string)", true},
                        {"Sequence: list(integer)", true},
                        {"IntrinsicRotations: boolean", true},
                        {"Degrees: boolean = false", true},
                        {"SegmentReference: string = \"\"", true},
                        {"Offsets: list(number) = []", true},
                        {"Opposites: list(integer) = []", true}});
}

bool run_euler_angles(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, euler_angles_identifier);
}

} // namespace ostrana::classical_mechanics
