#pragma once
// A ConfigReader over a plain parameter map, recording every AddDefaults call, for tests of
// the computation settings and of everything that parses levels.
#include "public/ConfigReader.h"

#include <mutex>
#include <string>
#include <vector>

class FakeConfigReader : public ConfigReader {
public:
    FakeConfigReader() = default;
    explicit FakeConfigReader(const ParameterMap& parameters) : m_parameters(parameters) {}
    virtual ~FakeConfigReader() = default;

    void Set(const std::string& name, const ConfigData& value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_parameters[name] = value;
    }
    void SetInt(const std::string& name, int32_t value) { Set(name, ConfigData::Int(value)); }
    void SetDouble(const std::string& name, double value) { Set(name, ConfigData::Double(value)); }
    void SetDoubles(const std::string& name, const std::vector<double>& values) {
        Set(name, ConfigData::DoubleArray(values));
    }
    void Remove(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_parameters.erase(name);
    }

    void AddDefaults(std::map<std::string, ConfigData>& defaults) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_defaultCalls.push_back(defaults);
    }

    bool GetConfig(const std::string& name, ConfigData& value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_parameters.find(name);
        if (found == m_parameters.end()) {
            return false;
        }
        value = found->second;
        return true;
    }

    // Every map handed to AddDefaults, oldest first.
    std::vector<ParameterMap> DefaultCalls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_defaultCalls;
    }

private:
    mutable std::mutex m_mutex;
    ParameterMap m_parameters;
    std::vector<ParameterMap> m_defaultCalls;
};

// The usual parameter set of the tests: 76-77 GHz ramp of 128 us sampled at 2 MHz, range FFT of
// 512 points, 32 chirps of 150 us per map, unit calibration on nrChn channels.
inline void FillTypicalParameters(FakeConfigReader& reader, int32_t nrChn) {
    reader.SetDouble("FuSca", 0.25);
    reader.SetDouble("fStrt", 76e9);
    reader.SetDouble("fStop", 77e9);
    reader.SetDouble("TRampUp", 128e-6);
    reader.SetDouble("fs", 2e6);
    reader.SetDoubles("CalRe", std::vector<double>(static_cast<size_t>(nrChn), 1.0));
    reader.SetDoubles("CalIm", std::vector<double>(static_cast<size_t>(nrChn), 0.0));
    reader.SetInt("Range_NFFT", 512);
    reader.SetDouble("Tp", 150e-6);
    reader.SetInt("Np", 32);
}
