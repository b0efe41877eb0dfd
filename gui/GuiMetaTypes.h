#pragma once
// The types the core's reports carry into queued calls of the window's slots.
#include "public/Notifier.h"

#include <QMetaType>
#include <memory>
#include <string>
#include <thread>

namespace KorvantePublic {
class CameraHandler;
}

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::thread::id)
Q_DECLARE_METATYPE(std::shared_ptr<KorvantePublic::CameraHandler>)
Q_DECLARE_METATYPE(KorvantePublic::UpdaterState)
