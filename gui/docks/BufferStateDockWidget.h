#pragma once
// The "Buffer State" panel: one closable tab per frame buffer the core registered, showing its
// frame format and size, how full it is, whether a consumer takes frames, and red rows once it
// ran full or saw frame errors. The refresh feeds it (AddBuffers, UpdateBuffers, RemoveBuffers);
// a removed buffer's page is freed, a closed tab keeps its page for ShowBuffer. A state that comes
// before its buffer is kept until the buffer's page comes. GUI thread only.
#include "gui/GuiRecords.h"
#include "gui/docks/BaseDockWidget.h"

#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Gui;

// One buffer's page; its widgets are parts of the record and adopted by the form.
struct BufferStatePage {
    std::string name;
    uint32_t bufferSize = 0;
    QWidget page;
    QFormLayout form;
    QLabel formatValue;
    QLabel sizeValue;
    QProgressBar fillBar;
    QLabel dataAvailableValue;
    bool dataAvailable = false;
    QLabel activityValue;
    int32_t lastActivity = -1;
    QLabel warningTitle;
    QLabel warningText;
    bool warningShown = false;
    QLabel frameError;
    bool frameErrorShown = false;
};

class BufferStateDockWidget : public BaseDockWidget {
    Q_OBJECT
public:
    BufferStateDockWidget(const QString& title, QWidget* parent);
    ~BufferStateDockWidget() override;

    void connectSignals() override;
    void AddBuffers(const std::vector<BufferInfo>& buffers);
    void UpdateBuffers(const std::vector<BufferStatus>& states);
    void RemoveBuffers(const std::vector<uint64_t>& ids);
    // Shows the buffer's page as a tab in front; an id without a page is ignored.
    void ShowBuffer(uint64_t id);

    // For tests and screenshots.
    QTabWidget& Tabs() { return m_tabs; }
    const BufferStatePage* Page(uint64_t id) const;
    const BufferStatePage* FindPage(const std::string& name) const;
    size_t PageCount() const { return m_pages.size(); }

    // The server log's line for a buffer that ran full, in the language of the moment.
    static QString FullLogLine(const QString& bufferName);

public slots:
    void close(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Apply(BufferStatePage& page, const BufferStatus& status);
    // Puts what the later state sets over the earlier one.
    static void Merge(BufferStatus& early, const BufferStatus& later);
    void RemoveTabOf(BufferStatePage& page);
    void HideWhenEmpty();
    QString ActivityText(int32_t activity) const;

    Gui* m_gui;  // the main window, whose notifier gets the full-buffer log line; may be null
    QTabWidget m_tabs;
    std::map<uint64_t, std::unique_ptr<BufferStatePage>> m_pages;
    // States of buffers without a page yet, merged as they come; dropped when the buffer goes.
    std::map<uint64_t, BufferStatus> m_early;
};
