/*
 * Tests KalmanFilter, a four-state filter over position (x, y) and velocity (vx, vy) with
 * two-value measurements. Parameterized cases run a single Predict, or an Update with a
 * measurement, on a given state and covariance. They then compare the new state and the prediction
 * written into the caller's vector, and check whether the covariance shrank or stayed unchanged.
 * The remaining tests check the model matrices of a default-constructed filter and the ones Init
 * derives from the sigmas and the time step.
 */
#include "computation/KalmanFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace {

using State = KalmanFilter::State;
using Covariance = KalmanFilter::Covariance;
using Measurement = KalmanFilter::Measurement;

// The diagonal of the process noise Q, which is the same in a default filter and after any Init.
constexpr float kQ = 0.0009765625f;

State MakeState(float x, float y, float vx, float vy) {
    State s;
    // The comma initializer fills the state in the order x, y, vx, vy.
    s << x, y, vx, vy;
    return s;
}

struct Case {
    const char* name;
    float sigmaX, sigmaY, dT;
    State state;
    Covariance covariance;
    std::optional<Measurement> measurement;  // none: Predict
    State expectedState;
    State expectedPrediction;
    // Selects the covariance check: kShrinks compares against F P F' + Q, and kUnchanged expects
    // the input matrix exactly.
    enum { kShrinks, kUnchanged } covarianceOutcome;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

Measurement MakeMeasurement(float x, float y) {
    Measurement z;
    z << x, y;
    return z;
}

std::array<Case, 6> Cases() {
    const Covariance identity = Covariance::Identity();
    // dT = 0, P = I, sigma 0.5: the gain on position is (1 + q) / (1 + q + 0.25).
    const float gain = (1.0f + kQ) / (1.0f + kQ + 0.25f);
    // With dT = 0.1 and velocity (1, 0), one step moves x to 0.1 and the prediction one step
    // further to 0.2. With gain ≈ 0.8002, a measurement of (1, -2) moves the position to about
    // (0.8002, -1.6004).
    return {{
        {"PredictMovesOneStepAndPredictsTwo", 0.05f, 0.05f, 0.1f, MakeState(0, 0, 1, 0), identity,
         std::nullopt, MakeState(0.1f, 0, 1, 0), MakeState(0.2f, 0, 1, 0), Case::kShrinks},
        {"MeasurementAtForecastGivesPlainStep", 0.05f, 0.05f, 0.1f, MakeState(2, 3, 1, -1),
         identity, MakeMeasurement(2.1f, 2.9f), MakeState(2.1f, 2.9f, 1, -1),
         MakeState(2.2f, 2.8f, 1, -1), Case::kShrinks},
        {"ZeroStepIsPureStillModel", 0.05f, 0.05f, 0.0f, MakeState(4, 5, 3, 2), identity,
         std::nullopt, MakeState(4, 5, 3, 2), MakeState(4, 5, 3, 2), Case::kShrinks},
        {"ZeroStepMeasurementBlendsByGain", 0.5f, 0.5f, 0.0f, MakeState(0, 0, 0, 0), identity,
         MakeMeasurement(1, -2), MakeState(gain, -2 * gain, 0, 0), MakeState(gain, -2 * gain, 0, 0),
         Case::kShrinks},
        {"SingularInnovationLeavesStateOnUpdate", 0.0f, 0.0f, 0.0f, MakeState(1, 2, 3, 4),
         -kQ * identity, MakeMeasurement(9, 9), MakeState(1, 2, 3, 4), MakeState(1, 2, 3, 4),
         Case::kUnchanged},
        {"SingularInnovationLeavesStateOnPredict", 0.0f, 0.0f, 0.0f, MakeState(1, 2, 3, 4),
         -kQ * identity, std::nullopt, MakeState(1, 2, 3, 4), MakeState(1, 2, 3, 4),
         Case::kUnchanged},
    }};
}

class KalmanStep : public testing::TestWithParam<Case> {};

TEST_P(KalmanStep, GivesTheModelsStateAndCovariance) {
    const Case& c = GetParam();
    const KalmanFilter filter(c.sigmaX, c.sigmaY, c.dT);
    State state = c.state;
    Covariance covariance = c.covariance;
    // The prediction starts as NaN, so a call that never writes it fails the comparisons below.
    State prediction = State::Constant(std::numeric_limits<float>::quiet_NaN());
    if (c.measurement) {
        filter.Update(prediction, state, covariance, *c.measurement);
    } else {
        filter.Predict(prediction, state, covariance);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(state(i), c.expectedState(i), 1e-6f) << "state " << i;
        EXPECT_NEAR(prediction(i), c.expectedPrediction(i), 1e-6f) << "prediction " << i;
    }
    ASSERT_TRUE(covariance.allFinite());
    if (c.covarianceOutcome == Case::kUnchanged) {
        EXPECT_EQ(covariance, c.covariance);
    } else {
        // Smaller than the propagated covariance F P F' + Q, with or without a measurement.
        const Covariance propagated =
            filter.GetF() * c.covariance * filter.GetF().transpose() + filter.GetQ();
        // Both the trace and each position variance must drop below their propagated values.
        EXPECT_LT(covariance.trace(), propagated.trace());
        EXPECT_LT(covariance(0, 0), propagated(0, 0));
        EXPECT_LT(covariance(1, 1), propagated(1, 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KalmanStep, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(KalmanFilter, ConstructionGivesUnitModelUntilInit) {
    const KalmanFilter filter;
    EXPECT_FALSE(filter.IsInitialized());
    EXPECT_EQ(filter.GetF(), (Eigen::Matrix<float, 4, 4>::Identity()));
    Eigen::Matrix<float, 2, 4> h;
    h << 1, 0, 0, 0, 0, 1, 0, 0;
    EXPECT_EQ(filter.GetH(), h);
    EXPECT_EQ(filter.GetR(), (Eigen::Matrix<float, 2, 2>::Identity()));
    EXPECT_EQ(filter.GetQ(), (kQ * Eigen::Matrix<float, 4, 4>::Identity()).eval());
}

TEST(KalmanFilter, InitSetsTransitionMeasurementAndNoiseButNeverQ) {
    KalmanFilter filter;
    // Init(sigmaX, sigmaY, dT) couples velocity into position by dT in both F and H, and sets R to
    // diag(sigmaX², sigmaY²): 0.5 gives 0.25 and 2 gives 4. Q is left as it was.
    filter.Init(0.5f, 2.0f, 0.25f);
    ASSERT_TRUE(filter.IsInitialized());
    Eigen::Matrix<float, 4, 4> f = Eigen::Matrix<float, 4, 4>::Identity();
    f(0, 2) = f(1, 3) = 0.25f;
    EXPECT_EQ(filter.GetF(), f);
    Eigen::Matrix<float, 2, 4> h;
    h << 1, 0, 0.25f, 0, 0, 1, 0, 0.25f;
    EXPECT_EQ(filter.GetH(), h);
    Eigen::Matrix<float, 2, 2> r;
    r << 0.25f, 0, 0, 4.0f;
    EXPECT_EQ(filter.GetR(), r);
    EXPECT_EQ(filter.GetQ(), (kQ * Eigen::Matrix<float, 4, 4>::Identity()).eval());

    // A second Init replaces the derived matrices.
    filter.Init(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(filter.GetF(), (Eigen::Matrix<float, 4, 4>::Identity()));
    EXPECT_EQ(filter.GetR(), (Eigen::Matrix<float, 2, 2>::Identity()));
    EXPECT_EQ(filter.GetQ(), (kQ * Eigen::Matrix<float, 4, 4>::Identity()).eval());
}

}  // namespace
