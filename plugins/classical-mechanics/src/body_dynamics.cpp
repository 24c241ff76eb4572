// "classical-mechanics.body-dynamics", versions 1.0.0 (deprecated) and 2.0.0: Newton-Euler along
// segment chains. The computation is not in this build yet.
#include "callables.h"

namespace ostrana::classical_mechanics {

void declare_body_dynamics_v1(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"GravityDirection: list(number) >= 3", true},
                        {"GravityMagnitude: number = 9.81", true},
                        {"Chains: list(string)", true},
                        {"CreateContributionSets: boolean = false", false}});
}

bool run_body_dynamics_v1(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, "classical-mechanics.body-dynamics@1.0.0");
}

void declare_body_dynamics_v2(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"GravityDirection: list(number) >= 3 = [0, 0, 0]", true},
                        {"GlobalVerticalAxis: string", true},
                        {"GravityMagnitude: number = 9.81", true},
                        {"Chains: list(string)", true},
                        {"CreateContributionSets: boolean = false", false}});
}

bool run_body_dynamics_v2(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, "classical-mechanics.body-dynamics@2.0.0");
}

} // namespace ostrana::classical_mechanics
