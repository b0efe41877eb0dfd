#pragma once
// The "File Properties" panel: one tab per recording, each a file property view filled once from
// the recording's property set, which the panel does not keep. Showing a recording again
// replaces its tab, brought to the front or (a recording read again after an edit) in its place;
// closing the last tab hides the panel, closing the panel closes every tab. GUI thread only.
#include "gui/docks/BaseDockWidget.h"
#include "public/VisualizationProperties.h"

#include <QTabWidget>
#include <map>
#include <memory>
#include <string>

class FilePropertyWidget;

class FilePropertiesDockWidget : public BaseDockWidget {
    Q_OBJECT
public:
    FilePropertiesDockWidget(const QString& title, QWidget* parent);
    ~FilePropertiesDockWidget() override;

    void connectSignals() override;

    // Shows the recording at path in a new last tab, brought to the front, in place of a tab of
    // the same path; an empty property set only removes that tab. inPlace: the new view takes
    // the old tab's place, and the tab in front stays in front.
    void ShowFile(const std::string& path,
                  const std::shared_ptr<VisualizationProperties>& properties, bool inPlace = false);
    // In the same place: a recording that does not open, with the reason (plain text).
    void ShowRefusal(const std::string& path, const QString& reason, bool inPlace = false);
    // Whether a tab shows the recording at path.
    bool Shows(const std::string& path) const { return m_open.count(path) != 0; }
    void CloseAll();

    // For tests and screenshots.
    QTabWidget& Tabs() { return m_tabs; }
    FilePropertyWidget* View(int index) const;

    using QDockWidget::close;

public slots:
    // The close button of the tab at index.
    void close(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The file name (the part after the last "/" or "\") and the folder of a path; a path
    // without separator is both.
    static std::string NameOf(const std::string& path);
    static std::string FolderOf(const std::string& path);
    bool IsInFront(const std::string& path) const;
    // Removes the tab of path, if any; its index, else -1.
    int Forget(const std::string& path);
    // The view as the tab of path: at `index` (a tab removed there, in front when `front`), else
    // last and in front.
    void AddView(const std::string& path, FilePropertyWidget* view, int index = -1,
                 bool front = true);

    QTabWidget m_tabs;
    std::map<std::string, FilePropertyWidget*> m_open;  // by full path; the views are owned
};
