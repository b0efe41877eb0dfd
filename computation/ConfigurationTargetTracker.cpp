// The target-tracker level parser.
#include "computation/ConfigurationBase.h"

#include "computation/LevelParsing.h"

#include <memory>
#include <new>
#include <vector>

using namespace LevelParsing;

// Builds m_targetTracker on top of the parsed detection-list level. The axis parts, channel count
// and frame size are copied first; the tracker rows are read into locals and written to config
// only after every check passes, so a refused parse leaves the earlier tracker values in place. It
// returns false when the detection list is unset or a check fails, and turns any exception into
// kErrorAllocation.
bool ConfigurationBase::ParseTargetTrackerConfig(ConfigReader& reader) {
    try {
        if (!m_detectionList.isSet) {
            return false;
        }
        TargetTrackerConfig& config = m_targetTracker;
        const DetectionListConfig& list = m_detectionList;
        // The static_casts assign only the velocity-axis and range-axis base parts of config from
        // the detection list, so both levels describe the same axes.
        static_cast<LevelVelocityAxis&>(config) = list;
        static_cast<LevelRangeAxis&>(config) = list;
        config.NrChn = list.NrChn;
        config.numTargets = list.NumDetections;
        // The frame size grows by 8 per channel over a fixed 20, e.g. 4 channels give 52.
        config.detectionFrameSize = 8 * config.NrChn + 20;
        // The transform is reset to the identity on every parse.
        config.transform = Eigen::Matrix4f::Identity();
        config.active = true;

        LevelReader in(reader);
        ConfigData value;
        const double sigmaX = in.Double(ParameterTable::kTrack_SigmaX);
        const double sigmaY = in.Double(ParameterTable::kTrack_SigmaY);
        const double dT = in.Double(ParameterTable::kTrack_dT);
        const double varX = in.Double(ParameterTable::kTrack_VarX);
        const double varY = in.Double(ParameterTable::kTrack_VarY);
        // When the VarVel row is absent, config's current varVel stays in use and the row is
        // reported.
        double varVel = config.varVel;
        if (in.Has(ParameterTable::kTrack_VarVel, value)) {
            varVel = value.doubleValue;
        } else {
            in.Report(ParameterTable::kTrack_VarVel);
        }
        const bool hasMaxHist = in.Has(ParameterTable::kTT_MaxHist, value);
        // value is read even when the row is absent; maxHist is only used where hasMaxHist holds.
        const int32_t maxHist = value.intValue;
        if (!hasMaxHist) {
            in.Report(ParameterTable::kTT_MaxHist);
        }
        const int32_t numTargets = in.Int(ParameterTable::kTT_NumDetections);
        const int32_t numTracks = in.Int(ParameterTable::kTT_NumTracks);
        const int32_t histLen = in.Int(ParameterTable::kTT_HistLen);
        const bool excludeVel = in.Int(ParameterTable::kTT_ExcludeVel) != 0;
        const bool useVel = in.Int(ParameterTable::kTT_Vel_UseRange) != 0;
        const double velMin = in.Double(ParameterTable::kTT_Vel_Min);
        const double velMax = in.Double(ParameterTable::kTT_Vel_Max);
        const bool hasMinVarX = in.Has(ParameterTable::kTrack_MinVarX, value);
        // An absent minimum variance becomes 0 here, is reported, and is replaced by the plain
        // variance further down when only the other minimum is given.
        const double minVarXValue = hasMinVarX ? value.doubleValue : 0.0;
        if (!hasMinVarX) {
            in.Report(ParameterTable::kTrack_MinVarX);
        }
        const bool hasMinVarY = in.Has(ParameterTable::kTrack_MinVarY, value);
        const double minVarYValue = hasMinVarY ? value.doubleValue : 0.0;
        if (!hasMinVarY) {
            in.Report(ParameterTable::kTrack_MinVarY);
        }
        const int32_t bufSiz = in.Int(ParameterTable::kTT_BufSiz);
        const int32_t remCnt = in.Int(ParameterTable::kTT_RemCnt);
        const bool useAreas = in.Int(ParameterTable::kTT_UseAreas) != 0;
        std::vector<double> areaValues;
        // Areas count only when the array is present, not empty and a multiple of 6 long; e.g. 12
        // values give 2 areas and 10 values count as absent.
        const bool hasAreas =
            in.Array(ParameterTable::kTT_Areas, areaValues) == LevelReader::ArrayState::kPresent &&
            !areaValues.empty() && areaValues.size() % 6 == 0;
        if (!hasAreas) {
            in.Report(ParameterTable::kTT_Areas);
        }
        const bool outputCluster = in.Int(ParameterTable::kTT_OutputCluster) != 0;
        const int32_t clusterSize = in.Int(ParameterTable::kTT_ClusterSize);
        // Each slot takes 2 words, or 2 * NrChn + 6 when clusters are output, e.g. 14 for 4
        // channels.
        const int32_t wordsPerSlot = outputCluster ? 2 * config.NrChn + 6 : 2;

        Checker check;
        check.Merge(in.Invalid());
        check.Whole(ParameterTable::kTT_NumDetections, numTargets);
        check.Whole(ParameterTable::kTT_NumTracks, numTracks);
        check.Whole(ParameterTable::kTT_HistLen, histLen);
        // When no MaxHist row is present, histLen is checked in its place, since maxHist falls
        // back to it below.
        check.Whole(ParameterTable::kTT_MaxHist, hasMaxHist ? maxHist : histLen);
        check.Whole(ParameterTable::kTT_BufSiz, bufSiz);
        check.Whole(ParameterTable::kTT_ClusterSize, clusterSize);
        check.Number(ParameterTable::kTrack_SigmaX, sigmaX);
        check.Number(ParameterTable::kTrack_SigmaY, sigmaY);
        check.Number(ParameterTable::kTrack_dT, dT);
        check.Number(ParameterTable::kTrack_VarX, varX);
        check.Number(ParameterTable::kTrack_VarY, varY);
        check.Number(ParameterTable::kTrack_VarVel, varVel);
        check.Number(ParameterTable::kTT_Vel_Min, velMin);
        check.Number(ParameterTable::kTT_Vel_Max, velMax);
        check.Number(ParameterTable::kTrack_MinVarX, minVarXValue);
        check.Number(ParameterTable::kTrack_MinVarY, minVarYValue);
        if (hasAreas) {
            for (double area : areaValues) {
                check.Number(ParameterTable::kTT_Areas, area);
            }
        }
        if (!check.Failed()) {
            // The frame is 12 bytes plus numTracks * (36 + 8 * histLen) plus numTargets * 4 *
            // wordsPerSlot. For example, 10 tracks with histLen 20 give 1960, and 32 targets with
            // 2 words give 256, for 2228 bytes. It is only sized once every count has passed
            // Whole.
            const int64_t trackBytes = Product({numTracks, 36 + 8 * static_cast<int64_t>(histLen)});
            const int64_t slotBytes = Product({numTargets, 4 * static_cast<int64_t>(wordsPerSlot)});
            check.Bytes<ReasonId::kTrackerFrameBytes>(12 + trackBytes + slotBytes);
        }
        if (check.Failed()) {
            return Refuse(Reason::Of<ReasonId::kInvalidTargetTracker>(check.Refusal()));
        }

        config.sigmaX = static_cast<float>(sigmaX);
        config.sigmaY = static_cast<float>(sigmaY);
        config.dT = static_cast<float>(dT);
        config.varX = static_cast<float>(varX);
        config.varY = static_cast<float>(varY);
        config.varVel = static_cast<float>(varVel);
        config.numTargets = numTargets;
        config.numTracks = numTracks;
        config.histLen = histLen;
        config.excludeVel = excludeVel;
        config.useVel = useVel;
        config.velMin = static_cast<float>(velMin);
        config.velMax = static_cast<float>(velMax);
        config.minVarX = static_cast<float>(minVarXValue);
        // When only one minimum variance is given, the other takes its plain variance, e.g.
        // MinVarY alone sets minVarX to varX. When neither is given, both minimums are 0 and
        // hasMinVar is not written.
        if (hasMinVarY) {
            config.hasMinVar = true;
            config.minVarY = static_cast<float>(minVarYValue);
            if (!hasMinVarX) {
                config.minVarX = config.varX;
            }
        } else {
            config.minVarY = 0.0f;
            if (hasMinVarX) {
                config.hasMinVar = true;
                config.minVarY = config.varY;
            }
        }
        config.BufSiz = bufSiz;
        config.remCnt = remCnt;
        config.maxHist = hasMaxHist ? maxHist : config.histLen;
        config.useAreas = useAreas;
        config.numAreas = 0;
        config.areas = nullptr;
        // Earlier areas are dropped before new ones are made. A failed allocation leaves numAreas
        // 0 and areas null without failing the parse.
        m_areaStorage.reset();
        if (hasAreas) {
            std::unique_ptr<float[]> areas(new (std::nothrow) float[areaValues.size()]);
            if (areas) {
                for (size_t i = 0; i < areaValues.size(); ++i) {
                    areas[i] = static_cast<float>(areaValues[i]);
                }
                m_areaStorage = std::move(areas);
                config.areas = m_areaStorage.get();
                config.numAreas = static_cast<int32_t>(areaValues.size() / 6);
            }
        }
        config.outputCluster = outputCluster;
        config.clusterSize = clusterSize;
        config.wordsPerSlot = wordsPerSlot;
        reader.AddDefaults(in.Defaults());
        return true;
    } catch (...) {
        m_error = kErrorAllocation;
        return false;
    }
}
