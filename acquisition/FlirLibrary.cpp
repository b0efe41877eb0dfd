/*
 * Pairs each of the thirteen FLIR library call names with the pointer member that receives it, and
 * hands the finished table out through the shared FunctionTable loader.
 */
#include "acquisition/FlirLibrary.h"

FlirLibrary::FlirLibrary(const std::string& path) : FunctionTable(path) {
    Bind("fc2CreateContext", CreateContext);
    Bind("fc2DestroyContext", DestroyContext);
    Bind("fc2RescanBus", RescanBus);
    Bind("fc2GetNumOfCameras", GetNumOfCameras);
    Bind("fc2GetCameraSerialNumberFromIndex", GetCameraSerialNumberFromIndex);
    Bind("fc2GetCameraFromIndex", GetCameraFromIndex);
    Bind("fc2Connect", Connect);
    Bind("fc2Disconnect", Disconnect);
    Bind("fc2GetCameraInfo", GetCameraInfo);
    Bind("fc2StartCapture", StartCapture);
    Bind("fc2StopCapture", StopCapture);
    Bind("fc2CreateImage", CreateImage);
    Bind("fc2RetrieveBuffer", RetrieveBuffer);
}

// Delegates to the templated FunctionTable::Load with this type, which decides whether a table
// comes back at all; callers test the pointer before using any call.
std::shared_ptr<FlirLibrary> FlirLibrary::Load(const std::string& path) {
    return FunctionTable::Load<FlirLibrary>(path);
}
