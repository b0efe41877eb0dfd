#include "acquisition/FlirLibrary.h"

namespace {

template <typename Function>
bool Resolve(const SharedLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.Symbol(name));
    return function != nullptr;
}

}  // namespace

FlirLibrary::FlirLibrary(const std::string& path) : m_library(path) {}

std::shared_ptr<FlirLibrary> FlirLibrary::Load(const std::string& path) {
    auto library = std::make_shared<FlirLibrary>(path);
    const SharedLibrary& so = library->m_library;
    if (!so.IsLoaded()) {
        return nullptr;
    }
    const bool complete =
        Resolve(so, "fc2CreateContext", library->CreateContext) &
        Resolve(so, "fc2DestroyContext", library->DestroyContext) &
        Resolve(so, "fc2RescanBus", library->RescanBus) &
        Resolve(so, "fc2GetNumOfCameras", library->GetNumOfCameras) &
        Resolve(so, "fc2GetCameraSerialNumberFromIndex", library->GetCameraSerialNumberFromIndex) &
        Resolve(so, "fc2GetCameraFromIndex", library->GetCameraFromIndex) &
        Resolve(so, "fc2Connect", library->Connect) &
        Resolve(so, "fc2Disconnect", library->Disconnect) &
        Resolve(so, "fc2GetCameraInfo", library->GetCameraInfo) &
        Resolve(so, "fc2StartCapture", library->StartCapture) &
        Resolve(so, "fc2StopCapture", library->StopCapture) &
        Resolve(so, "fc2CreateImage", library->CreateImage) &
        Resolve(so, "fc2RetrieveBuffer", library->RetrieveBuffer);
    return complete ? library : nullptr;
}
