#include "acquisition/OptrisWrapper.h"

namespace {

template <typename Function>
bool Resolve(const SharedLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.Symbol(name));
    return function != nullptr;
}

}  // namespace

OptrisWrapper::OptrisWrapper(const std::string& path) : m_library(path) {}

std::shared_ptr<OptrisWrapper> OptrisWrapper::Load(const std::string& path) {
    auto wrapper = std::make_shared<OptrisWrapper>(path);
    const SharedLibrary& so = wrapper->m_library;
    if (!so.IsLoaded()) {
        return nullptr;
    }
    const bool complete = Resolve(so, "OptrisWrapper_Init", wrapper->Init) &
                          Resolve(so, "OptrisWrapper_Destroy", wrapper->Destroy) &
                          Resolve(so, "OptrisWrapper_ReadXML", wrapper->ReadXML) &
                          Resolve(so, "OptrisWrapper_CreateInstance", wrapper->CreateInstance) &
                          Resolve(so, "OptrisWrapper_InitImager", wrapper->InitImager) &
                          Resolve(so, "OptrisWrapper_DestroyDevice", wrapper->DestroyDevice) &
                          Resolve(so, "OptrisWrapper_ReColor", wrapper->ReColor) &
                          Resolve(so, "OptrisWrapper_StopStreaming", wrapper->StopStreaming) &
                          Resolve(so, "OptrisWrapper_StartStreaming", wrapper->StartStreaming) &
                          Resolve(so, "OptrisWrapper_GetFrameSize", wrapper->GetFrameSize) &
                          Resolve(so, "OptrisWrapper_CollectFrame", wrapper->CollectFrame);
    return complete ? wrapper : nullptr;
}
