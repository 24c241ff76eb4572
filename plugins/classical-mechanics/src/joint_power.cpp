// "classical-mechanics.joint-power": the power of the lower-limb joints. The computation is not
// in this build yet; the declarations are declare_source_destination's.
#include "callables.h"

namespace ostrana::classical_mechanics {

bool run_joint_power(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, joint_power_identifier);
}

} // namespace ostrana::classical_mechanics
