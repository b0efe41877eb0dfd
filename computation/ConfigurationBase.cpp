// Error reasons, the chain of level parses and the axes a parse leaves behind. The level parsers,
// the axis rules with the client readers, and the holders with the frame memory and file parameters
// have files of their own: ConfigurationRangeProfile.cpp, ConfigurationRangeDoppler.cpp,
// ConfigurationDetectionList.cpp, ConfigurationTargetTracker.cpp, ConfigurationAxes.cpp and
// ConfigurationHolders.cpp.
#include "computation/ConfigurationBase.h"

#include "public/Levels.h"

ConfigurationBase::ConfigurationBase() = default;

ConfigurationBase::~ConfigurationBase() = default;

// Marks the parse as refused with kErrorInvalidParameter and keeps `reason`, which GetErrorReason
// then hands back as it is. It returns false so that a level parser can end with `return
// Refuse(...)`.
bool ConfigurationBase::Refuse(const Reason& reason) {
    m_error = kErrorInvalidParameter;
    m_invalid = reason;
    return false;
}

// Puts ", " only between names. For example, {"Np", "N"} gives "Np, N", and an empty list gives an
// empty string.
std::string ConfigurationBase::MissingNames() const {
    std::string names;
    for (size_t i = 0; i < m_missing.size(); ++i) {
        names += (i == 0 ? "" : ", ") + m_missing[i];
    }
    return names;
}

// Turns the stored code into a reason. The two parameter errors, range profile and range Doppler,
// take their "Missing" form listing m_missing whenever any name was collected. Both Np codes give
// the same reason. Code 0 and any unlisted code give an empty Reason.
Reason ConfigurationBase::GetErrorReason() const {
    switch (m_error) {
        case kErrorNoCalData:
            return Reason::Of<ReasonId::kNoCalData>();
        case kErrorRangeProfileParameters:
            return m_missing.empty()
                       ? Reason::Of<ReasonId::kRangeProfileParameters>()
                       : Reason::Of<ReasonId::kRangeProfileParametersMissing>(MissingNames());
        case kErrorMultMismatch:
            return Reason::Of<ReasonId::kMultMismatch>();
        case kErrorAllocation:
            return Reason::Of<ReasonId::kDataAllocation>();
        case kErrorNpNotMultiple:
        case kErrorNpNotMultipleAlt:
            return Reason::Of<ReasonId::kNpNotMultiple>();
        case kErrorRangeDopplerParameters:
            return m_missing.empty()
                       ? Reason::Of<ReasonId::kRangeDopplerParameters>()
                       : Reason::Of<ReasonId::kRangeDopplerParametersMissing>(MissingNames());
        case kErrorDetectionListParse:
            return Reason::Of<ReasonId::kDetectionListParse>();
        case kErrorDetectionListInit:
            return Reason::Of<ReasonId::kDetectionListInit>();
        case kErrorDatasetCreation:
            return Reason::Of<ReasonId::kDatasetCreation>();
        case kErrorTargetTrackerParse:
            return Reason::Of<ReasonId::kTargetTrackerParse>();
        case kErrorFileRead:
            return Reason::Of<ReasonId::kFileNotRead>();
        case kErrorInvalidParameter:
            return m_invalid;
        default:
            return Reason{};
    }
}

// Each step checks `deepest` first, so a level beyond it is never parsed, because the
// short-circuit skips its parser. The first parser that returns false makes the chain return the
// level before it. For example, if `deepest` is kDetectionList and the range profile and range
// Doppler parse but the detection list refuses, the result is kRangeDoppler.
uint32_t ConfigurationBase::ParseLevels(ConfigReader& reader, uint32_t deepest, int32_t N,
                                        int32_t NrChn, int32_t Mult) {
    if (deepest < Levels::kRangeProfile || !ParseRangeProfileConfig(reader, N, NrChn, Mult)) {
        return Levels::kRawData;
    }
    if (deepest < Levels::kRangeDoppler || !ParseRangeDopplerConfig(reader)) {
        return Levels::kRangeProfile;
    }
    if (deepest < Levels::kDetectionList || !ParseDetectionListConfig(reader)) {
        return Levels::kRangeDoppler;
    }
    if (deepest < Levels::kTargetTracker || !ParseTargetTrackerConfig(reader)) {
        return Levels::kDetectionList;
    }
    return Levels::kTargetTracker;
}

// Copies the stored range axis, which stays all zero until something stores it.
void ConfigurationBase::GetRangeAxis(double& first, double& last, uint32_t& count) const {
    first = m_rangeFirst;
    last = m_rangeLast;
    count = m_rangeCount;
}

// The range-Doppler range count is not among these outputs. CreateRangeDopplerData takes that
// count from m_rangeDoppler.rangeCount.
void ConfigurationBase::GetRangeDopplerAxes(double& rangeFirst, double& rangeLast, double& velFirst,
                                            double& velLast, uint32_t& velCount) const {
    rangeFirst = m_rdRangeFirst;
    rangeLast = m_rdRangeLast;
    velFirst = m_rdVelFirst;
    velLast = m_rdVelLast;
    velCount = m_rdVelCount;
}
