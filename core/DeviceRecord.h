#pragma once
// The registry's device record; it is shared with the front end, so it lives in public/.
#include "public/DeviceRecord.h"

using KorvantePublic::DeviceRecord;
