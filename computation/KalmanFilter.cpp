/*
 * Implements a constant-velocity Kalman step over a state (x, y, vx, vy) that each caller passes
 * in. Init builds the transition F, the measurement H and the noise R from dT and the sigmas. Gain
 * propagates the covariance and forms the gain. Update and Predict apply that gain and then
 * project the state one more step into prediction.
 */
#include "computation/KalmanFilter.h"

namespace {
// Process noise: 2^-10 on the diagonal, fixed by the model and changed by no parameter.
constexpr float kProcessNoise = 0.0009765625f;
}  // namespace

KalmanFilter::KalmanFilter() {
    m_f.setIdentity();
    m_h << 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f;
    m_r.setIdentity();
    // Q is set only here; Init replaces F, H and R but leaves Q as it is.
    m_q = Eigen::Matrix<float, 4, 4>::Identity() * kProcessNoise;
}

KalmanFilter::KalmanFilter(float sigmaX, float sigmaY, float dT) : KalmanFilter() {
    Init(sigmaX, sigmaY, dT);
}

KalmanFilter::~KalmanFilter() = default;

void KalmanFilter::Init(float sigmaX, float sigmaY, float dT) {
    m_sigmaX = sigmaX;
    m_sigmaY = sigmaY;
    m_dT = dT;
    m_f.setIdentity();
    // With dT 0.1 and state (0, 0, 1, 2), F * s is (0.1, 0.2, 1, 2), and the H below gives (0.1,
    // 0.2) from that same state.
    m_f(0, 2) = dT;
    m_f(1, 3) = dT;
    // The measurement looks one step ahead: H * s is the position of F * s.
    m_h << 1.0f, 0.0f, dT, 0.0f, 0.0f, 1.0f, 0.0f, dT;
    m_r.setZero();
    m_r(0, 0) = sigmaX * sigmaX;
    m_r(1, 1) = sigmaY * sigmaY;
    m_initialized = true;
}

bool KalmanFilter::IsInitialized() const {
    return m_initialized;
}

bool KalmanFilter::Gain(const Covariance& covariance, Covariance& propagated,
                        Eigen::Matrix<float, 2, 2>& innovation,
                        Eigen::Matrix<float, 4, 2>& gain) const {
    propagated = (m_f * covariance * m_f.transpose()).eval() + m_q;
    innovation = (m_h * propagated * m_h.transpose()).eval() + m_r;
    const float det = innovation(0, 0) * innovation(1, 1) - innovation(1, 0) * innovation(0, 1);
    if (det == 0.0f) {
        return false;  // only a covariance that lost its definiteness gets here
    }
    const float inv = 1.0f / det;
    Eigen::Matrix<float, 2, 2> inverse;
    // Adjugate of the 2x2 innovation covariance: diagonal swapped and off-diagonal negated. Scaled
    // by 1/det it becomes the inverse.
    inverse << innovation(1, 1), -innovation(0, 1), -innovation(1, 0), innovation(0, 0);
    inverse *= inv;
    gain = (propagated * m_h.transpose()).eval() * inverse;
    return true;
}

void KalmanFilter::Update(State& prediction, State& state, Covariance& covariance,
                          const Measurement& measurement) const {
    Covariance propagated;
    Eigen::Matrix<float, 2, 2> innovation;
    Eigen::Matrix<float, 4, 2> gain;
    // When Gain fails, state and covariance stay as they were, and only prediction is written.
    if (Gain(covariance, propagated, innovation, gain)) {
        const State ahead = m_f * state;
        const Measurement expected = m_h * state;
        state = ahead + gain * (measurement - expected);
        covariance = propagated - (gain * innovation).eval() * gain.transpose();
    }
    prediction = m_f * state;
}

void KalmanFilter::Predict(State& prediction, State& state, Covariance& covariance) const {
    Covariance propagated;
    Eigen::Matrix<float, 2, 2> innovation;
    Eigen::Matrix<float, 4, 2> gain;
    if (Gain(covariance, propagated, innovation, gain)) {
        state = (m_f * state).eval();
        covariance = propagated - (gain * innovation).eval() * gain.transpose();
    }
    prediction = m_f * state;
}
