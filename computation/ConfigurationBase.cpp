#include "computation/ConfigurationBase.h"

#include "access/DetectionListData.h"
#include "access/RangeDopplerData.h"
#include "access/RangeProfileData.h"
#include "access/RawData.h"
#include "access/TargetTrackerData.h"

ConfigurationBase::ConfigurationBase() = default;
ConfigurationBase::~ConfigurationBase() = default;

bool ConfigurationBase::ParseRangeProfileConfig(ConfigReader&, int32_t, int32_t, int32_t) {
    return false;
}
bool ConfigurationBase::ParseRangeDopplerConfig(ConfigReader&) { return false; }
bool ConfigurationBase::ParseDetectionListConfig(ConfigReader&) { return false; }
bool ConfigurationBase::ParseTargetTrackerConfig(ConfigReader&) { return false; }
std::string ConfigurationBase::GetErrorMessage() const { return std::string(); }
void ConfigurationBase::GetRangeAxis(double& first, double& last, uint32_t& count) const {
    first = m_rangeFirst;
    last = m_rangeLast;
    count = m_rangeCount;
}
void ConfigurationBase::GetRangeDopplerAxes(double& rangeFirst, double& rangeLast,
                                            double& velFirst, double& velLast,
                                            uint32_t& velCount) const {
    rangeFirst = m_rdRangeFirst;
    rangeLast = m_rdRangeLast;
    velFirst = m_rdVelFirst;
    velLast = m_rdVelLast;
    velCount = m_rdVelCount;
}
std::shared_ptr<RawData> ConfigurationBase::CreateRawData(Observer*, const void*, uint32_t,
                                                          uint32_t, uint32_t, uint32_t) {
    return nullptr;
}
std::shared_ptr<RangeProfileData> ConfigurationBase::CreateRangeProfileData(
    Observer*, const void*, uint32_t, uint32_t, uint32_t, uint32_t) {
    return nullptr;
}
std::shared_ptr<RangeDopplerData> ConfigurationBase::CreateRangeDopplerData(
    Observer*, const void*, uint32_t, uint32_t, uint32_t, uint32_t) {
    return nullptr;
}
std::shared_ptr<DetectionListData> ConfigurationBase::CreateDetectionListData(
    Observer*, const void*, uint32_t, uint32_t, uint32_t, uint32_t) {
    return nullptr;
}
std::shared_ptr<TargetTrackerData> ConfigurationBase::CreateTargetTrackerData(
    Observer*, const void*, uint32_t, uint32_t, uint32_t, uint32_t) {
    return nullptr;
}
bool ConfigurationBase::AllocateFrameBuffers(uint32_t, uint32_t, FrameRing&, FrameBuffer&,
                                             FrameBuffer&, bool) {
    return false;
}
bool ConfigurationBase::FillParams(const ConfigParameter* const*, uint32_t, const ParameterMap&,
                                   ParameterMap& out) {
    out.clear();
    return true;
}
bool ConfigurationBase::GetFileParamsRP(const ParameterMap&, ParameterMap&, int32_t, int32_t) {
    return true;
}
bool ConfigurationBase::GetFileParamsRD(const ParameterMap&, ParameterMap&) { return true; }
bool ConfigurationBase::GetFileParamsDL(const ParameterMap&, ParameterMap&) { return true; }
bool ConfigurationBase::GetFileParamsTT(const ParameterMap&, ParameterMap&) { return true; }
void ConfigurationBase::ReadRangeAxis(ConfigReader&, uint32_t, double&, double&, uint32_t&,
                                      uint32_t&, bool&) {}
void ConfigurationBase::ReadVelocityAxis(ConfigReader&, double&, double&, uint32_t&) {}
void ConfigurationBase::ReadNumDetections(ConfigReader&, uint32_t&) {}
void ConfigurationBase::ReadTrackerSizes(ConfigReader&, uint32_t, uint32_t&, uint32_t&,
                                         uint32_t&, uint32_t&) {}
void ConfigurationBase::ComputeRangeAxis(RangeProfileConfig&, double&, double&, uint32_t&) {}
void ConfigurationBase::ComputeVelocityAxis(RangeDopplerConfig&, double&, double&, uint32_t&,
                                            double&, double&, uint32_t&) {}
bool ConfigurationBase::ComputeDetectionWindows(DetectionListConfig&) { return false; }
bool ConfigurationBase::Refuse(const std::string&, const std::string&) { return false; }
