// Stand-in for the FLIR camera library (see FakeFlir.h). Each context is one connection to at
// most one camera and keeps its own image buffer, as the calls of the cameras expect it.
#include "fakeflir/FakeFlir.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "acquisition/FlirLibrary.h"

namespace {

// A scripted camera: rows and cols give the image size, stride the bytes from one row's start to
// the next, and format one or three bytes a pixel.
struct Camera {
    uint32_t serial;
    std::string model;
    uint32_t ipAddress;
    uint32_t rows, cols, stride, format;
};

// Per-context state; camera keeps its serial after fc2Disconnect, but FakeFlir_Connections and
// fc2GetCameraInfo look at connected. image counts retrievals and is the k of the pixel rule;
// buffer holds the last image and is reused by the next retrieval.
struct Context {
    int32_t camera = -1;  // serial of the connected camera, -1 none
    bool connected = false;
    bool capturing = false;
    uint32_t image = 0;
    std::vector<uint8_t> buffer;
};

// Every failure, scripted or from a bad handle, index or state, reports the same code.
constexpr fc2Error kOk = 0;
constexpr fc2Error kFailed = 1;

// Guards the globals below and the fields of each context; every exported call except
// FakeFlir_Pixel and fc2CreateImage holds it for its whole body.
std::mutex g_mutex;
std::vector<Camera> g_cameras;
std::set<std::string> g_failing;
// Every context created and not yet destroyed; handles are checked against it, so a destroyed or
// unknown handle is refused rather than used.
std::set<Context*> g_contexts;
uint32_t g_rescans = 0;

bool Fails(const char* call) {
    return g_failing.count(call) != 0;
}

Context* Find(fc2Context context) {
    auto* found = static_cast<Context*>(context);
    return g_contexts.count(found) != 0 ? found : nullptr;
}

// Linear search by serial; the pointer stays valid only while g_mutex is held and the camera list
// is unchanged.
const Camera* FindCamera(uint32_t serial) {
    for (const Camera& camera : g_cameras) {
        if (camera.serial == serial) return &camera;
    }
    return nullptr;
}

// Mono8 is one byte a pixel and every other format three, so 640 columns of Rgb8 take 1920 bytes.
uint32_t RowBytes(const Camera& camera) {
    return camera.format == kFakeFlirMono8 ? camera.cols : camera.cols * 3;
}

}  // namespace

extern "C" {

// Contexts are left alone, so FakeFlir_LiveContexts still counts those made before the reset.
void FakeFlir_Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cameras.clear();
    g_failing.clear();
    g_rescans = 0;
}

void FakeFlir_AddCamera(uint32_t serial, const char* model, uint32_t ipAddress, uint32_t rows,
                        uint32_t cols, uint32_t stride, uint32_t format) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Appended without a check, so two cameras may share a serial; lookups by serial then find the
    // first.
    g_cameras.push_back({serial, model, ipAddress, rows, cols, stride, format});
}

// Failures and the rescan count remain; a connected context's next info or retrieve call fails
// because its serial is no longer found.
void FakeFlir_RemoveCameras() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cameras.clear();
}

void FakeFlir_Fail(const char* call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_failing.insert(call);
}

uint32_t FakeFlir_Rescans() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_rescans;
}

int32_t FakeFlir_LiveContexts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int32_t>(g_contexts.size());
}

int32_t FakeFlir_Connections(uint32_t serial) {
    std::lock_guard<std::mutex> lock(g_mutex);
    int32_t count = 0;
    for (const Context* context : g_contexts) {
        count += context->connected && context->camera == static_cast<int32_t>(serial) ? 1 : 0;
    }
    return count;
}

// Reads no state, so it takes no lock. The sum wraps to a byte: serial 5, row 40, byte 0, image 1
// gives 280 + 0 + 1 + 5 = 286, stored as 30.
uint8_t FakeFlir_Pixel(uint32_t serial, uint32_t row, uint32_t byte, uint32_t image) {
    return static_cast<uint8_t>(row * 7 + byte * 3 + image + serial);
}

fc2Error fc2CreateContext(fc2Context* context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Fails("fc2CreateContext")) return kFailed;
    // Owned by g_contexts until fc2DestroyContext deletes it; the handle handed out is the pointer
    // itself.
    auto* created = new Context;
    g_contexts.insert(created);
    *context = created;
    return kOk;
}

fc2Error fc2DestroyContext(fc2Context context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Context* found = Find(context);
    if (found == nullptr) return kFailed;
    g_contexts.erase(found);
    delete found;
    return kOk;
}

fc2Error fc2RescanBus(fc2Context context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Find(context) == nullptr || Fails("fc2RescanBus")) return kFailed;
    ++g_rescans;
    return kOk;
}

fc2Error fc2GetNumOfCameras(fc2Context context, uint32_t* count) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Find(context) == nullptr || Fails("fc2GetNumOfCameras")) return kFailed;
    *count = static_cast<uint32_t>(g_cameras.size());
    return kOk;
}

fc2Error fc2GetCameraSerialNumberFromIndex(fc2Context context, uint32_t index, uint32_t* serial) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Neither index call consults FakeFlir_Fail; both fail only on a bad handle or an index at or
    // past the camera count.
    if (Find(context) == nullptr || index >= g_cameras.size()) return kFailed;
    *serial = g_cameras[index].serial;
    return kOk;
}

fc2Error fc2GetCameraFromIndex(fc2Context context, uint32_t index, fc2PGRGuid* guid) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Find(context) == nullptr || index >= g_cameras.size()) return kFailed;
    *guid = fc2PGRGuid{{g_cameras[index].serial, 0, 0, 0}};
    return kOk;
}

fc2Error fc2Connect(fc2Context context, fc2PGRGuid* guid) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Context* found = Find(context);
    if (found == nullptr || Fails("fc2Connect") || FindCamera(guid->value[0]) == nullptr) {
        return kFailed;
    }
    found->camera = static_cast<int32_t>(guid->value[0]);
    found->connected = true;
    return kOk;
}

fc2Error fc2Disconnect(fc2Context context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Context* found = Find(context);
    if (found == nullptr || !found->connected) return kFailed;
    found->connected = false;
    return kOk;
}

fc2Error fc2GetCameraInfo(fc2Context context, fc2CameraInfo* info) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Context* found = Find(context);
    if (found == nullptr || !found->connected || Fails("fc2GetCameraInfo")) return kFailed;
    const Camera* camera = FindCamera(static_cast<uint32_t>(found->camera));
    if (camera == nullptr) return kFailed;
    // Zeroed first, so the strncpy, which copies at most one byte less than the field, leaves the
    // model name terminated.
    std::memset(info, 0, sizeof *info);
    info->serialNumber = camera->serial;
    std::strncpy(info->modelName, camera->model.c_str(), sizeof info->modelName - 1);
    std::memcpy(info->ipAddress, &camera->ipAddress, 4);
    return kOk;
}

fc2Error fc2StartCapture(fc2Context context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Context* found = Find(context);
    if (found == nullptr || !found->connected || Fails("fc2StartCapture")) return kFailed;
    found->capturing = true;
    return kOk;
}

fc2Error fc2StopCapture(fc2Context context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Context* found = Find(context);
    if (found == nullptr || !found->capturing) return kFailed;
    found->capturing = false;
    return kOk;
}

fc2Error fc2CreateImage(fc2Image* image) {
    std::memset(image, 0, sizeof *image);
    return kOk;
}

fc2Error fc2RetrieveBuffer(fc2Context context, fc2Image* image) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Context* found = Find(context);
    if (found == nullptr || !found->capturing || Fails("fc2RetrieveBuffer")) return kFailed;
    const Camera* camera = FindCamera(static_cast<uint32_t>(found->camera));
    if (camera == nullptr) return kFailed;
    const uint32_t rowBytes = RowBytes(*camera);
    // A stride below the row is a lie of the library: its buffer still holds every row, but
    // the data size it reports covers only rows * stride.
    const size_t step = std::max(camera->stride, rowBytes);
    found->buffer.assign(static_cast<size_t>(camera->rows) * step, kFakeFlirPadding);
    for (uint32_t row = 0; row < camera->rows; ++row) {
        for (uint32_t byte = 0; byte < rowBytes; ++byte) {
            // Rows are placed stride apart, as the reported stride says, not step apart.
            found->buffer[static_cast<size_t>(row) * camera->stride + byte] =
                FakeFlir_Pixel(camera->serial, row, byte, found->image);
        }
    }
    // Raised after filling, so the first retrieval is image 0.
    ++found->image;
    image->rows = camera->rows;
    image->cols = camera->cols;
    image->stride = camera->stride;
    // Points into the context's buffer, which the next retrieval on this context or its
    // destruction replaces.
    image->pData = found->buffer.data();
    // Taken from stride even when a row is longer: 4 rows at stride 8 report 32 bytes though the
    // buffer holds 40.
    image->dataSize = camera->rows * camera->stride;
    image->receivedDataSize = image->dataSize;
    image->format = camera->format;
    return kOk;
}

}  // extern "C"
