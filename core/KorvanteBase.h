#pragma once
// The core facade: owns the registry, the device list and the server settings, built in this
// order and destroyed in the reverse one, and forwards the main window's calls to them.
#include "acquisition/DeviceList.h"
#include "core/Configurator.h"
#include "core/Observer.h"
#include "public/Base.h"

#include <memory>

namespace KorvantePublic {
class Notifier;
}

class KorvanteBase : public KorvantePublic::Base {
public:
    // Recordings are vetted through `vetting` (the program's when none is given).
    explicit KorvanteBase(KorvantePublic::Notifier* notifier,
                          HdfVetting::Vetter* vetting = nullptr);
    ~KorvanteBase() override;

    // Every operation of Base.
#include "public/BaseOverrides.inc"

    Observer& GetObserver() { return m_observer; }

private:
    // A level's parameters (RD, DL, TT) filled by `fill`, with its notes when asked.
    bool GetLevelParams(const std::string& name, uint32_t level, ParameterMap& params,
                        std::vector<ParameterNote>* notes,
                        bool (*fill)(const ParameterMap&, ParameterMap&));
    // An edit that was not saved, said in the Server Log with its reason.
    void ReportRefusedEdit(const std::string& name, const Reason& error);

    Observer m_observer;
    DeviceList m_deviceList;
    Configurator m_configurator;
};

std::shared_ptr<KorvanteBase> CreateBase(KorvantePublic::Notifier* notifier);
