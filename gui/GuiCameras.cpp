// The main window's camera slots: the camera panel's two tables filled from the core's cameras
// and camera records, cameras opened and closed for recording, and the Optris camera settings.
#include "gui/Gui.h"
#include "public/CameraHandler.h"
#include "public/HdfCameraRecord.h"

#include <algorithm>

namespace {

const char* const kFlirType = "FLIR";
constexpr int32_t kFlirCameraType = 2;
constexpr int32_t kOtherCameraType = 1;

using CameraPtr = std::shared_ptr<KorvantePublic::CameraHandler>;

}  // namespace

void Gui::initCameraDock() {
    m_video.SetHdfVideo(m_core->GetHdfVideo());
    m_video.SetDPVideo(m_core->GetDPVideo());
    m_video.SetLogVideo(m_core->GetLogVideo());
    listCameras();
}

// Cameras open already (selected before) are listed as selected as they are; a closed camera
// with a camera record is opened with the record's values. One whose record cannot be applied
// is listed as available, and the log says why.
void Gui::listCameras() {
    std::vector<CameraPtr> open;
    m_core->GetOpenCameras(open);
    std::vector<CameraPtr> cameras;
    m_core->GetCameras(cameras);
    std::vector<KorvantePublic::HdfCameraRecord> records;
    m_core->GetHdfCameras(records);
    for (const CameraPtr& camera : open) {
        m_video.AddSelectedCamera(camera);
    }
    for (const CameraPtr& camera : cameras) {
        if (!camera || std::find(open.begin(), open.end(), camera) != open.end()) {
            continue;
        }
        const auto id = static_cast<uint32_t>(camera->GetId());
        const auto record =
            std::find_if(records.begin(), records.end(),
                         [id](const auto& candidate) { return candidate.cameraSource == id; });
        if (record == records.end()) {
            m_video.AddAvailableCamera(camera);
            continue;
        }
        std::string name, type, description;
        camera->GetInfo(name, type, description);
        CameraPtr opened;
        if (m_core->OpenCamera(id, static_cast<uint32_t>(record->videoRate), record->name, opened,
                               nullptr, static_cast<uint32_t>(record->width),
                               static_cast<uint32_t>(record->height)) &&
            opened) {
            m_video.AddSelectedCamera(opened);
        } else {
            m_video.AddAvailableCamera(camera);
            m_notifier.AddLogError("Camera " + name + " could not be opened as " + record->name +
                                   "; it is listed as available.");
        }
    }
}

void Gui::UpdateCameras() {
    m_video.ClearCameras();
    m_core->RefreshCameras();
    listCameras();
}

void Gui::AddCamera(std::shared_ptr<KorvantePublic::CameraHandler> camera) {
    m_video.AddAvailableCamera(camera);
}

void Gui::HideOptrisCamera(uint cameraId) {
    m_video.RemoveCameraRow(cameraId);
}

bool Gui::SelectCamera(uint32_t id, int rate, std::string datasetName, int width, int height) {
    // The panel says why it refuses; a caller of the slot gets the same refusal silently, so no
    // camera is ever open without its record.
    if (!VideoDockWidget::RefusalOf(QString::fromUtf8(datasetName.c_str()), width, height)
             .isEmpty() ||
        rate < 1 || !m_core->IsHdfDataSetUnique(datasetName)) {
        return false;
    }
    CameraPtr opened;
    std::string type;
    if (!m_core->OpenCamera(id, static_cast<uint32_t>(rate), datasetName, opened, &type,
                            static_cast<uint32_t>(width), static_cast<uint32_t>(height)) ||
        !opened) {
        return false;
    }
    m_core->AddHdfCamera(datasetName, rate, type == kFlirType ? kFlirCameraType : kOtherCameraType,
                         id, width, height);
    m_video.AddSelectedCamera(opened);
    return true;
}

bool Gui::DeselectCamera(uint32_t id) {
    CameraPtr closed;
    const bool ok = m_core->CloseCamera(id, closed);
    if (ok) {
        m_core->RemoveHdfCamera(id);
        m_video.AddAvailableCamera(closed);
    }
    return ok;
}

void Gui::AddOptrisCam(uint32_t serial, const std::string& configurationFile, float emissivity,
                       float transmissivity, const std::string& palette, const std::string& scaling,
                       bool rawData) {
    CameraPtr camera = m_core->AddOptrisCamera(serial, configurationFile, emissivity,
                                               transmissivity, palette, scaling, rawData);
    if (camera) {
        m_video.AddAvailableCamera(camera);
        m_core->RegisterCamera(camera);
    }
}

void Gui::ReColorOptrisCam(uint32_t serial, float emissivity, float transmissivity,
                           const std::string& palette, const std::string& scaling, bool rawData) {
    m_core->ReColorOptrisCam(serial, emissivity, transmissivity, palette, scaling, rawData);
}

void Gui::GetOptrisSettings(uint32_t serial, float& emissivity, float& transmissivity,
                            std::string& palette, std::string& scaling, bool& rawData) {
    m_core->GetOptrisSettings(serial, emissivity, transmissivity, palette, scaling, rawData);
}

void Gui::RemoveOptrisCam(uint32_t serial) {
    m_core->RemoveOptrisCamera(serial);
    m_core->RemoveHdfCamera(serial);
}
