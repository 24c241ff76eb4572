// "classical-mechanics.inertial-parameters": centres of mass and inertia tensors of the segments
// in the global frame. The computation is not in this build yet; the declarations are
// declare_source_destination's.
#include "callables.h"

namespace ostrana::classical_mechanics {

bool run_inertial_parameters(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, inertial_parameters_identifier);
}

} // namespace ostrana::classical_mechanics
