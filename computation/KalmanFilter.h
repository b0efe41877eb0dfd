#pragma once
// Constant-velocity motion model in the plane with a position measurement, shared by all tracks
// of one target tracker. The filter holds only the model; each track passes in its own state
// (x, y, vx, vy) and covariance. Used from its tracker's thread only; takes no lock.
#include <Eigen/Core>

class KalmanFilter {
public:
    using State = Eigen::Matrix<float, 4, 1>;
    using Covariance = Eigen::Matrix<float, 4, 4>;
    using Measurement = Eigen::Matrix<float, 2, 1>;

    KalmanFilter();
    KalmanFilter(float sigmaX, float sigmaY, float dT);
    virtual ~KalmanFilter();

    void Init(float sigmaX, float sigmaY, float dT);
    bool IsInitialized() const;

    // One step with a measurement; prediction receives the state one step beyond the new state.
    void Update(State& prediction, State& state, Covariance& covariance,
                const Measurement& measurement) const;
    // One step without a measurement; the covariance is reduced as in Update (the model's rule).
    void Predict(State& prediction, State& state, Covariance& covariance) const;

    const Eigen::Matrix<float, 4, 4>& GetF() const { return m_f; }
    const Eigen::Matrix<float, 2, 4>& GetH() const { return m_h; }
    const Eigen::Matrix<float, 2, 2>& GetR() const { return m_r; }
    const Eigen::Matrix<float, 4, 4>& GetQ() const { return m_q; }

private:
    // Propagates covariance and forms the gain; false when the innovation covariance is singular.
    bool Gain(const Covariance& covariance, Covariance& propagated,
              Eigen::Matrix<float, 2, 2>& innovation, Eigen::Matrix<float, 4, 2>& gain) const;

    float m_sigmaX = 0.0f;
    float m_sigmaY = 0.0f;
    float m_dT = 0.0f;
    bool m_initialized = false;
    Eigen::Matrix<float, 4, 4> m_f;
    Eigen::Matrix<float, 2, 4> m_h;
    Eigen::Matrix<float, 2, 2> m_r;
    Eigen::Matrix<float, 4, 4> m_q;
};
