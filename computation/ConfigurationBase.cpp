// Error texts, the chain of level parses and the axes a parse leaves behind. The level parsers, the
// axis rules with the client readers, and the holders with the frame memory and file parameters
// have files of their own: ConfigurationRangeProfile.cpp, ConfigurationRangeDoppler.cpp,
// ConfigurationDetectionList.cpp, ConfigurationTargetTracker.cpp, ConfigurationAxes.cpp and
// ConfigurationHolders.cpp.
#include "computation/ConfigurationBase.h"

#include "computation/LevelParsing.h"
#include "public/Levels.h"

using LevelParsing::kDetectionListName;
using LevelParsing::kRangeDopplerName;
using LevelParsing::kRangeProfileName;
using LevelParsing::kTargetTrackerName;

ConfigurationBase::ConfigurationBase() = default;

ConfigurationBase::~ConfigurationBase() = default;

bool ConfigurationBase::Refuse(const std::string& level, const std::string& reason) {
    m_error = kErrorInvalidParameter;
    m_invalidReason = "Invalid parameter for " + level + " computation: " + reason + ".";
    return false;
}

std::string ConfigurationBase::MissingNames() const {
    if (m_missing.empty()) {
        return std::string();
    }
    std::string names;
    for (size_t i = 0; i < m_missing.size(); ++i) {
        names += (i == 0 ? "" : ", ") + m_missing[i];
    }
    return " Missing parameter(s) is/are: " + names + ".";
}

std::string ConfigurationBase::GetErrorMessage() const {
    switch (m_error) {
        case kErrorNoCalData:
            return "No CalData given.";
        case kErrorRangeProfileParameters:
            return std::string("Not enough Parameters for ") + kRangeProfileName + " Computation." +
                   MissingNames();
        case kErrorMultMismatch:
            return "cMult != RP_Mult.";
        case kErrorAllocation:
            return "Data allocation failed.";
        case kErrorNpNotMultiple:
        case kErrorNpNotMultipleAlt:
            return "Np is not a multiple of RP_Mult.";
        case kErrorRangeDopplerParameters:
            return std::string("Not enough parameters for ") + kRangeDopplerName + " computation." +
                   MissingNames();
        case kErrorDetectionListParse:
            return std::string("Parsing Parameters for ") + kDetectionListName +
                   " Computation failed.";
        case kErrorDetectionListInit:
            return std::string("Initialization of ") + kDetectionListName + " failed.";
        case kErrorDatasetCreation:
            return "Dataset creation failed.";
        case kErrorTargetTrackerParse:
            return std::string("Parsing Parameters for ") + kTargetTrackerName + " failed.";
        case kErrorFileRead:
            return "File couldn't be read.";
        case kErrorInvalidParameter:
            return m_invalidReason;
        default:
            return std::string();
    }
}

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

void ConfigurationBase::GetRangeAxis(double& first, double& last, uint32_t& count) const {
    first = m_rangeFirst;
    last = m_rangeLast;
    count = m_rangeCount;
}

void ConfigurationBase::GetRangeDopplerAxes(double& rangeFirst, double& rangeLast, double& velFirst,
                                            double& velLast, uint32_t& velCount) const {
    rangeFirst = m_rdRangeFirst;
    rangeLast = m_rdRangeLast;
    velFirst = m_rdVelFirst;
    velLast = m_rdVelLast;
    velCount = m_rdVelCount;
}
