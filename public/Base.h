#pragma once
// The core as the main window sees it: the only way in. The core answers through the Notifier.
// All operations are called from the GUI thread, except those on recordings that may wait on a
// lock or a sync, which the window calls from its work threads: DescribeRecording,
// GetFileProperties, the GetFileParams family, SetFileParam, GetFilePropertyWriter (and the
// writer it hands out) and SettleRecording. They are listed, with what each does, in
// public/BaseOperations.inc.
#include "public/ConfigData.h"
#include "public/DeviceRecord.h"
#include "public/HdfCameraRecord.h"
#include "public/HdfPropertyWriter.h"
#include "public/ParameterNote.h"
#include "public/RecordingSummary.h"
#include "public/RecordingUse.h"
#include "public/VisualizationData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HdfPropertyReader;
class UpdaterBase;

namespace KorvantePublic {

class CameraHandler;
class DeviceHandlerBase;
class HdfReader;

class Base {
public:
    virtual ~Base() = default;

#define KORVANTE_BASE_OPERATION(Result, Name, Parameters) virtual Result Name Parameters = 0;
#include "public/BaseOperations.inc"
#undef KORVANTE_BASE_OPERATION
};

}  // namespace KorvantePublic
