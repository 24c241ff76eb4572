// The Newton-Euler step on float buffers: its products, and the analytic cases of a body in free
// fall, a body at rest and a segment without mass.
#include <ostrana/classical_mechanics/segment_dynamics.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

namespace cm = ostrana::classical_mechanics;
using sequence = std::vector<float>;
using vector3 = std::array<float, 3>;

// A vector sequence of two samples holding the same vector.
sequence twice(const vector3& v)
{
    // Values lie in component runs, both x first, then both y, then both z, so component c of
    // sample k sits at 2 * c + k.
    return {v[0], v[0], v[1], v[1], v[2], v[2]};
}

void expect_twice(const sequence& actual, const vector3& expected, double tolerance, const std::string& what)
{
    // A wrong size ends this helper before the loop could read past the buffer; the calling test
    // still goes on.
    ASSERT_EQ(actual.size(), 6u) << what;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_NEAR(actual[2 * c + k], expected[c], tolerance) << what << " component " << c << ", sample " << k;
}

vector3 cross(const vector3& a, const vector3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

TEST(SegmentDynamics, CrossOfDifferenceAndMatrixTimesVector)
{
    sequence out(6);
    const sequence a = {5, 1, 0, 2, 0, 3}; // (5, 0, 0), (1, 2, 3)
    const sequence b = {4, 1, 0, 2, 0, 0}; // (4, 0, 0), (1, 2, 0)
    const sequence c = {0, 1, 1, 0, 0, 0}; // (0, 1, 0), (1, 0, 0)
    // The first factor is a - b: (5, 0, 0) - (4, 0, 0) = (1, 0, 0) and (1, 2, 3) - (1, 2, 0) = (0,
    // 0, 3). The products (0, 0, 1) and (0, 3, 0) are then stored by component.
    cm::cross_of_difference(out.data(), a.data(), b.data(), c.data(), 2);
    EXPECT_EQ(out, (sequence {0, 0, 0, 3, 1, 0})); // (1, 0, 0) x (0, 1, 0), (0, 0, 3) x (1, 0, 0)

    // Two samples of a matrix: [[1 2 3] [4 5 6] [7 8 9]], then the identity.
    const sequence m = {1, 1, 2, 0, 3, 0, 4, 0, 5, 1, 6, 0, 7, 0, 8, 0, 9, 1};
    // Sample 0 multiplies by (1, 0, -1), so each row gives its first entry minus its third: 1 - 3,
    // 4 - 6 and 7 - 9 are all -2. The identity returns (4, 5, 6) for sample 1. The temporary
    // vector lives until the call has returned.
    cm::multiply_matrix_vector_sequence(out.data(), m.data(), 2, sequence {1, 4, 0, 5, -1, 6}.data(), 2);
    EXPECT_EQ(out, (sequence {-2, 4, -2, 5, -2, 6}));
    // One vector serves every sample.
    cm::multiply_matrix_vector_sequence(out.data(), m.data(), 2, sequence {1, 0, -1}.data(), 1);
    EXPECT_EQ(out, (sequence {-2, 1, -2, 0, -2, -1}));
    // Other counts compute nothing.
    sequence untouched(6, 42.0f);
    // Three vector samples against two matrix samples are neither one per matrix nor a single
    // shared one, so the output must keep its 42s.
    cm::multiply_matrix_vector_sequence(untouched.data(), m.data(), 2, sequence(9, 1.0f).data(), 3);
    EXPECT_EQ(untouched, sequence(6, 42.0f));
}

// A segment at rest with no load from its neighbour; each test changes just the inputs it is
// about. Acceleration is in mm/s^2 but gravity in m/s^2, so free fall is -9810 against -9.81.
struct body
{
    float mass = 5.0f;
    sequence inertia = {900, 900, 10, 10, -20, -20, 10, 10, 1200, 1200, 30, 30, -20, -20, 30, 30, 1500, 1500};
    sequence centre = twice({120, -40, 880});
    sequence point = twice({100, -30, 1050});
    sequence acceleration = twice({0, 0, 0});
    sequence omega = twice({0, 0, 0});
    sequence alpha = twice({0, 0, 0});
    sequence previous_force = twice({0, 0, 0});
    sequence previous_moment = twice({0, 0, 0});
    sequence previous_point = twice({90, -35, 600});
    vector3 gravity {0, 0, -9.81f};

    cm::segment_wrench solve() const
    {
        // The inputs take addresses of this body's buffers, which must stay alive and unchanged
        // during the call. The sample count has to match the two samples that twice() writes.
        cm::segment_dynamics_inputs in;
        in.samples = 2;
        in.previous_force = previous_force.data();
        in.previous_moment = previous_moment.data();
        in.previous_point = previous_point.data();
        in.proximal_point = point.data();
        in.centre_of_mass = centre.data();
        in.inertia = inertia.data();
        in.acceleration = acceleration.data();
        in.angular_velocity = omega.data();
        in.angular_acceleration = alpha.data();
        in.mass = mass;
        in.gravity = gravity;
        return cm::solve_segment_dynamics(in);
    }
};

TEST(SegmentDynamics, ABodyInFreeFallNeedsNoJointLoad)
{
    body b;
    // With acceleration equal to gravity, the inertial and gravitational terms cancel, which
    // leaves nothing for the joint to carry.
    b.acceleration = twice({0, 0, -9810}); // 1000 g in mm/s^2
    const cm::segment_wrench w = b.solve();
    expect_twice(w.proximal_force, {0, 0, 0}, 1e-5, "force");
    expect_twice(w.proximal_moment, {0, 0, 0}, 1e-2, "moment");
}

TEST(SegmentDynamics, ABodyAtRestHangsOnItsJoint)
{
    const body b;
    const cm::segment_wrench w = b.solve();
    const vector3 weight {0, 0, -49.05f};
    expect_twice(w.proximal_force, {-weight[0], -weight[1], -weight[2]}, 1e-4, "force");
    // Centre minus proximal point: 120 - 100, -40 + 30, 880 - 1050. Its product with the weight is
    // (490.5, 981, 0), and the joint must supply the opposite.
    const vector3 lever {20, -10, -170};
    const vector3 moment = cross(lever, weight);
    expect_twice(w.proximal_moment, {-moment[0], -moment[1], -moment[2]}, 1e-2, "moment");
    expect_twice(w.weight_force, weight, 1e-5, "weight");
    expect_twice(w.dynamic_force, {0, 0, 0}, 0.0, "dynamic force");
}

TEST(SegmentDynamics, ASegmentWithoutMassPassesTheForceAndTransportsTheMoment)
{
    body b;
    b.mass = 0.0f;
    b.inertia = sequence(18, 0.0f);
    // Motion is deliberately not zero: with no mass and no inertia, these accelerations and rates
    // must add nothing to the force or the moment.
    b.acceleration = twice({100, 2000, -300});
    b.omega = twice({1, -2, 3});
    b.alpha = twice({10, 20, -30});
    const vector3 force {120, -60, 700};
    const vector3 moment {3000, -1500, 250};
    b.previous_force = twice(force);
    b.previous_moment = twice(moment);
    const cm::segment_wrench w = b.solve();
    expect_twice(w.proximal_force, force, 1e-4, "force");
    // The lever is (90 - 100, -35 + 30, 600 - 1050) and the product (-30500, -47000, 1200), so the
    // expected moment is (-27500, -48500, 1450).
    const vector3 carried = cross({-10, -5, -450}, force); // (p_prev - p) x F_prev
    expect_twice(w.proximal_moment, {moment[0] + carried[0], moment[1] + carried[1], moment[2] + carried[2]}, 1e-2,
                 "moment");
}

} // namespace
