/*
 * Keeps one tab per recording path, each an owned file property view built once from a property
 * set, with m_open mapping full paths to those views. ShowFile and ShowRefusal first note whether
 * the path's tab is in front, then remove it with Forget, which returns its old index. They build
 * a new view and let AddView insert it there or last. Closing tabs one by one hides the panel
 * after the last, while CloseAll, run on destruction and on the panel's close, empties tabs and
 * map together.
 */
#include "gui/docks/FilePropertiesDockWidget.h"

#include "gui/FileText.h"
#include "gui/docks/FilePropertyWidget.h"

#include <QCloseEvent>

namespace {

const char* const kViewTitle = QT_TRANSLATE_NOOP("FilePropertyWidget", "File-Info:");
// The property the status view shows.
const char* const kStatusProperty = "Status";

}  // namespace

FilePropertiesDockWidget::FilePropertiesDockWidget(const QString& title, QWidget* parent)
    : BaseDockWidget(title, parent) {
    m_layout.addWidget(&m_tabs);
    m_tabs.setTabsClosable(true);
    setMinimumSize(200, 200);
    ScrollWhenSqueezed();
    connectSignals();
}

FilePropertiesDockWidget::~FilePropertiesDockWidget() {
    CloseAll();
}

void FilePropertiesDockWidget::connectSignals() {
    connect(&m_tabs, &QTabWidget::tabCloseRequested, this,
            QOverload<int>::of(&FilePropertiesDockWidget::close));
}

FilePropertyWidget* FilePropertiesDockWidget::View(int index) const {
    return qobject_cast<FilePropertyWidget*>(m_tabs.widget(index));
}

void FilePropertiesDockWidget::ShowFile(const std::string& path,
                                        const std::shared_ptr<VisualizationProperties>& properties,
                                        bool inPlace) {
    // Not in place, the new tab always goes to the front; in place, only if the old tab was
    // current, so replacing a background tab leaves the visible one alone.
    const bool front = !inPlace || IsInFront(path);
    // Forget runs before the null check, so an empty property set still removes the old tab; -1
    // when none existed makes insertTab append.
    const int index = Forget(path);
    if (!properties) {
        return;
    }
    auto* view = new FilePropertyWidget(path, kViewTitle, nullptr);
    // A status of -1 fills only the name, folder and status rows; any other status fills every
    // section.
    if (properties->GetStatus() == -1) {
        view->SetStatus(NameOf(path), FolderOf(path), properties->general);
    } else {
        view->SetGeneral(NameOf(path), FolderOf(path), properties->general);
        // The view takes the channel datasets out of the list it fills from: it gets a copy.
        FilePropertyWidget::Datasets datasets = properties->channelDatasets;
        view->SetDatasets(datasets);
        view->SetCameraStreams(properties->cameraStreams, properties->GetMult());
        view->SetExtensions(properties->computedData);
        view->SetParameters(properties->attributes);
    }
    AddView(path, view, inPlace ? index : -1, front);
}

void FilePropertiesDockWidget::ShowRefusal(const std::string& path, const QString& reason,
                                           bool inPlace) {
    const bool front = !inPlace || IsInFront(path);
    const int index = Forget(path);
    auto* view = new FilePropertyWidget(path, kViewTitle, nullptr);
    view->SetStatus(NameOf(path), FolderOf(path),
                    {{kStatusProperty, ConfigData::Text(reason.toStdString())}});
    AddView(path, view, inPlace ? index : -1, front);
}

bool FilePropertiesDockWidget::IsInFront(const std::string& path) const {
    const auto shown = m_open.find(path);
    return shown != m_open.end() && m_tabs.currentWidget() == shown->second;
}

std::string FilePropertiesDockWidget::NameOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string FilePropertiesDockWidget::FolderOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    // For "/data/run.h5" this gives "/data", without the last separator; a bare name returns
    // itself.
    return separator == std::string::npos ? path : path.substr(0, separator);
}

int FilePropertiesDockWidget::Forget(const std::string& path) {
    const auto shown = m_open.find(path);
    if (shown == m_open.end()) {
        return -1;
    }
    const int index = m_tabs.indexOf(shown->second);
    // The tab goes before the view is deleted and its map entry erased, so neither holds a deleted
    // view.
    m_tabs.removeTab(index);
    delete shown->second;
    m_open.erase(shown);
    return index;
}

void FilePropertiesDockWidget::AddView(const std::string& path, FilePropertyWidget* view,
                                       int index, bool front) {
    // A tab text reads "&" as a shortcut mark; names are shown as they are, on one line.
    m_tabs.insertTab(
        index, view,
        FileText::OneLine(QString::fromStdString(NameOf(path))).replace('&', QStringLiteral("&&")));
    // Only the current page is shown: a page shown behind it would paint its captions over the
    // current one's.
    if (front) {
        m_tabs.setCurrentWidget(view);
    }
    m_open[path] = view;
    show();
}

void FilePropertiesDockWidget::close(int index) {
    auto* view = View(index);
    if (view == nullptr) {
        return;
    }
    m_tabs.removeTab(index);
    m_open.erase(view->GetName());
    delete view;
    if (m_tabs.count() == 0) {
        m_open.clear();
        hide();
    }
}

void FilePropertiesDockWidget::CloseAll() {
    // Always index 0: each removal shifts the rest down.
    while (m_tabs.count() > 0) {
        QWidget* view = m_tabs.widget(0);
        m_tabs.removeTab(0);
        delete view;
    }
    m_open.clear();
}

void FilePropertiesDockWidget::closeEvent(QCloseEvent* event) {
    CloseAll();
    BaseDockWidget::closeEvent(event);
}
