// "classical-mechanics.straight-progression-axis": the constant frame of the walking direction.
// The computation is not in this build yet.
#include "callables.h"

namespace ostrana::classical_mechanics {

void declare_straight_progression_axis(context_handle context, engine_call_function engine)
{
    declare_properties(context, engine,
                       {{"SourceGroup: string", true},
                        {"DestinationGroup: string", true},
                        {"SegmentReferenceHints: list(string)", true},
                        {"MainAxis: {\"u\", \"v\"} = \"u\"", true},
                        {"GravityDirection: list(number) >= 3 = [0, 0, 0]", true},
                        {"GlobalVerticalAxis: {\"+X\", \"-X\", \"+Y\", \"-Y\", \"+Z\", \"-Z\"} = \"+Z\"", true}});
}

bool run_straight_progression_axis(context_handle context, engine_call_function engine)
{
    return report_not_built(context, engine, straight_progression_axis_identifier);
}

} // namespace ostrana::classical_mechanics
