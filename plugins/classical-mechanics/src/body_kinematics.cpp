// "classical-mechanics.body-kinematics": angular rates of the segments and derivatives of their
// centres of mass. The computation is not in this build yet.
#include "callables.h"

namespace ostrana::classical_mechanics {

void declare_body_kinematics(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"FiniteDifferenceMethod: string = \"Direct\"", true}});
}

bool run_body_kinematics(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, body_kinematics_identifier);
}

} // namespace ostrana::classical_mechanics
