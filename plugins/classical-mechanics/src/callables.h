// The callables the plug-in publishes: their identifiers and their declare and run functions,
// one source file per callable. The run functions never throw.
#pragma once

#include "call_environment.h"

namespace ostrana::classical_mechanics {

// An identifier given to run_guarded is stored as a bare pointer in the call environment, which is
// sound because these literals last as long as the program.
inline constexpr const char* body_kinematics_identifier = "classical-mechanics.body-kinematics";
inline constexpr const char* inertial_parameters_identifier = "classical-mechanics.inertial-parameters";
inline constexpr const char* body_dynamics_identifier = "classical-mechanics.body-dynamics";
inline constexpr const char* ground_reaction_wrench_identifier = "classical-mechanics.ground-reaction-wrench";
inline constexpr const char* straight_progression_axis_identifier = "classical-mechanics.straight-progression-axis";
inline constexpr const char* whole_centre_mass_identifier = "classical-mechanics.whole-centre-mass";
inline constexpr const char* ground_segment_wrench_identifier = "classical-mechanics.ground-segment-wrench";
inline constexpr const char* joint_power_identifier = "classical-mechanics.joint-power";
inline constexpr const char* euler_angles_identifier = "classical-mechanics.euler-angles";
inline constexpr const char* rotation_vector_identifier = "classical-mechanics.rotation-vector";
// Versions 1 and 2 both run under this identifier, so an error message that quotes it does not
// tell which version stopped.
inline constexpr const char* compute_ground_reaction_wrenches_identifier =
    "classical-mechanics.compute-ground-reaction-wrenches";

// "SourceGroup" and "DestinationGroup": inertial parameters, whole centre of mass, joint power.
void declare_source_destination(context_handle context, engine_call_function engine);

void declare_body_kinematics(context_handle context, engine_call_function engine);
bool run_body_kinematics(context_handle context, engine_call_function engine);

// Its properties come from declare_source_destination, so a property added there also reaches the
// whole centre of mass and the joint power.
bool run_inertial_parameters(context_handle context, engine_call_function engine);

void declare_body_dynamics_v1(context_handle context, engine_call_function engine);
bool run_body_dynamics_v1(context_handle context, engine_call_function engine);
void declare_body_dynamics_v2(context_handle context, engine_call_function engine);
bool run_body_dynamics_v2(context_handle context, engine_call_function engine);

void declare_ground_reaction_wrench(context_handle context, engine_call_function engine);
bool run_ground_reaction_wrench(context_handle context, engine_call_function engine);

void declare_straight_progression_axis(context_handle context, engine_call_function engine);
bool run_straight_progression_axis(context_handle context, engine_call_function engine);

bool run_whole_centre_mass(context_handle context, engine_call_function engine);

void declare_ground_segment_wrench(context_handle context, engine_call_function engine);
bool run_ground_segment_wrench(context_handle context, engine_call_function engine);

bool run_joint_power(context_handle context, engine_call_function engine);

// Declares 'Offsets' and 'Opposites' with empty defaults, which the run fills with zeros. When
// given, they must match 'SegmentsList': two segments need six offsets and two flags. 'Sequence'
// takes three axes from 0 to 2 with no equal neighbours, so 2, 0, 2 is accepted and 0, 0, 1 is
// refused.
void declare_euler_angles(context_handle context, engine_call_function engine);
// A write that fails partway ends the run with false, after the joints before it have been
// written.
bool run_euler_angles(context_handle context, engine_call_function engine);

void declare_rotation_vector(context_handle context, engine_call_function engine);
bool run_rotation_vector(context_handle context, engine_call_function engine);

void declare_compute_ground_reaction_wrenches_v1(context_handle context, engine_call_function engine);
// False can also mean that only some platforms failed, since the loop goes on to the next one
// after a failure.
bool run_compute_ground_reaction_wrenches_v1(context_handle context, engine_call_function engine);
// Repeats the five properties of version 1 and adds 'PointInPolygon'. The two lists are separate,
// so a change to a shared property has to be made in both.
void declare_compute_ground_reaction_wrenches_v2(context_handle context, engine_call_function engine);
// Shares its whole course with version 1 and differs only in the writer it hands to the platform
// loop.
bool run_compute_ground_reaction_wrenches_v2(context_handle context, engine_call_function engine);

} // namespace ostrana::classical_mechanics
