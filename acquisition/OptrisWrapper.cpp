/*
 * Pairs each of the eleven wrapper call names with the pointer member that receives it, including
 * Destroy and StopStreaming, which the cameras never call, and hands the table out through the
 * shared FunctionTable loader.
 */
#include "acquisition/OptrisWrapper.h"

OptrisWrapper::OptrisWrapper(const std::string& path) : FunctionTable(path) {
    Bind("OptrisWrapper_Init", Init);
    Bind("OptrisWrapper_Destroy", Destroy);
    Bind("OptrisWrapper_ReadXML", ReadXML);
    Bind("OptrisWrapper_CreateInstance", CreateInstance);
    Bind("OptrisWrapper_InitImager", InitImager);
    Bind("OptrisWrapper_DestroyDevice", DestroyDevice);
    Bind("OptrisWrapper_ReColor", ReColor);
    Bind("OptrisWrapper_StopStreaming", StopStreaming);
    Bind("OptrisWrapper_StartStreaming", StartStreaming);
    Bind("OptrisWrapper_GetFrameSize", GetFrameSize);
    Bind("OptrisWrapper_CollectFrame", CollectFrame);
}

// Delegates to the templated FunctionTable::Load with this type; a null result means there are no
// Optris cameras.
std::shared_ptr<OptrisWrapper> OptrisWrapper::Load(const std::string& path) {
    return FunctionTable::Load<OptrisWrapper>(path);
}
