// "classical-mechanics.whole-centre-mass": the body's centre of mass from its segments'. The
// computation is not in this build yet; the declarations are declare_source_destination's.
#include "callables.h"

namespace ostrana::classical_mechanics {

bool run_whole_centre_mass(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, whole_centre_mass_identifier);
}

} // namespace ostrana::classical_mechanics
