#pragma once
// A recording folder (support/RecordingFolder.h) with the file access of device 1 whose replay
// ports listen on a free data-port series and take clients from 127.0.0.1. Header-only.
#include <cstdint>
#include <memory>

#include "access/FileAccess.h"
#include "access/PortManager.h"
#include "support/RecordingFolder.h"
#include "support/TestHost.h"

class FileAccessFolder : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        m_observer->GetPortManager().SetAddress("127.0.0.1");
        m_observer->GetPortManager().SetDataPortStart(
            static_cast<uint32_t>(TestHost::FreeDataPortSeries()));
        m_access = std::make_unique<FileAccess>(m_observer.get(), 1);
        m_access->SetClientHost("127.0.0.1");
    }
    void TearDown() override {
        m_access.reset();
        RecordingFolder::TearDown();
    }

    std::unique_ptr<FileAccess> m_access;
};
