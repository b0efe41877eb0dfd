#pragma once
// The "File Browser" panel. UNBUILT: the recording browser and its recording options come with
// the file browser panel; for now the panel is empty and keeps the settings the window hands it.
#include "gui/docks/BaseDockWidget.h"

#include <cstdint>
#include <string>

class FileBrowserDockWidget : public BaseDockWidget {
public:
    FileBrowserDockWidget(const QString& title, QWidget* parent) : BaseDockWidget(title, parent) {
        connectSignals();
    }

    void connectSignals() override {}
    // UNBUILT: shown in the recording options.
    void SetPath(const std::string& path) { m_path = path; }
    void SetTime(bool on) { m_time = on; }
    void SetLog(bool on) { m_log = on; }
    void SetLogName(const std::string& name) { m_logName = name; }
    void SetLogLevel(uint32_t level) { m_logLevel = level; }

    const std::string& GetPath() const { return m_path; }
    bool GetTime() const { return m_time; }
    bool GetLog() const { return m_log; }
    const std::string& GetLogName() const { return m_logName; }
    uint32_t GetLogLevel() const { return m_logLevel; }

private:
    std::string m_path;
    bool m_time = false;
    bool m_log = false;
    std::string m_logName;
    uint32_t m_logLevel = 0;
};
