#pragma once
// The device as the front end and the client sessions see it: a data getter with a device type,
// the close operations of its port and recording, its open state and firmware versions, and its
// running frame buffer.
#include <cstdint>
#include <memory>
#include <string>

#include "public/DataGetter.h"

namespace KorvantePublic {

class DeviceHandlerBase : public DataGetter {
public:
    // Device types.
    static constexpr int32_t kUsbDataLogger = 1;
    static constexpr int32_t kNetworkDevice = 2;
    static constexpr int32_t kPlimselDevice = 3;

    // Access states.
    static constexpr uint32_t kNeverOpened = 0;
    static constexpr uint32_t kAccessDenied = 1;
    static constexpr uint32_t kOpened = 2;
    static constexpr uint32_t kOpenFailed = 3;

    explicit DeviceHandlerBase(int32_t type) : m_type(type) {}

    int32_t GetType() const { return m_type; }

    // A live device has neither raw data of its own nor a recording reader.
    std::shared_ptr<VisualizationData> GetRawData() override { return nullptr; }
    std::shared_ptr<HdfReader> GetHdfReader() override { return nullptr; }

    virtual void CloseDataPort() = 0;
    // Empty text on success.
    virtual std::string CloseFile() = 0;
    // The text of the last open failure.
    virtual std::string GetErrorText() = 0;
    virtual uint32_t GetAccessState() = 0;
    virtual uint32_t GetCypressVersion() = 0;
    virtual uint32_t GetFpgaVersion() = 0;
    // The device's running frame buffer; empty when there is none.
    virtual std::shared_ptr<VisualizationData> GetBufferData() = 0;

private:
    int32_t m_type;
};

}  // namespace KorvantePublic
