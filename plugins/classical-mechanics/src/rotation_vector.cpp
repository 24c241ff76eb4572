// "classical-mechanics.rotation-vector": joint rotations as rotation vectors. The computation is
// not in this build yet.
#include "callables.h"

namespace ostrana::classical_mechanics {

void declare_rotation_vector(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"SegmentsList: list(string)", true},
                        {"Degrees: boolean = false", true},
                        {"SegmentReference: string = \"\"", true}});
}

bool run_rotation_vector(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, rotation_vector_identifier);
}

} // namespace ostrana::classical_mechanics
