#pragma once
// The "Server Activity" panel: shows the activity tree the refresh hands over and offers per
// entry a menu that closes the activity, shows its buffer page or opens visualisations. The
// menu acts on the entry's values read when the menu was built (kind, ids, text, source), never
// on the item: the refresh may replace the tree while the menu is open, and a later item can
// take a deleted one's address. GUI thread only.
#include "gui/docks/TreeDockWidget.h"

#include <QMetaType>
#include <QPoint>
#include <QTreeWidget>
#include <cstdint>
#include <vector>

class ActivityDockWidget : public TreeDockWidget {
    Q_OBJECT
public:
    // Kind of an activity entry and of a data source the window's slots act on.
    enum Activity {
        ActivityNone = 0,
        ActivityClient = 1,
        ActivityDevice = 2,
        ActivityReplay = 3,
        ActivityRecording = 4,
        ActivityDataPort = 5,
        ActivityFile = 6,
        ActivityRangeProfile = 7,
        ActivityRangeDoppler = 8,
        ActivityDetectionList = 9,
        ActivityTargetTracker = 10,
        ActivityReplayExtension = 11,
        ActivityReplayRawData = 12,
        ActivityReplayRangeProfile = 13,
        ActivityReplayRangeDoppler = 14,
        ActivityReplayDetectionList = 15,
        ActivityReplayTargetTracker = 16,
    };

    // The values of one entry, copied out of its item.
    struct Entry {
        QString name;
        int64_t parentId = 0;
        int64_t id = 0;
        int kind = 0;
        int ownerKind = 0;
        int source = 0;
    };

    enum class MenuAction { Close, Visualize, Properties };
    struct MenuEntry {
        QString text;
        MenuAction action = MenuAction::Close;
        Activity kind = ActivityNone;  // the kind argument of Visualize
    };

    ActivityDockWidget(const QString& title, QWidget* parent);

    void connectSignals() override;

    static Entry ReadEntry(const QTreeWidgetItem* item);
    // The context menu of an entry, in order; empty when the entry has none.
    static std::vector<MenuEntry> MenuFor(const Entry& entry);
    // What a chosen menu entry does with the values read when the menu was built.
    void Run(const MenuEntry& choice, const Entry& entry);
    void Close(const Entry& entry);
    void Visualize(const Entry& entry, Activity kind);
    void ShowProperties(const Entry& entry);

public slots:
    void displayContextMenu(QPoint point);
    void close(QTreeWidgetItem* item);
    void visualize(QTreeWidgetItem* item, ActivityDockWidget::Activity kind);
    void visualize(QTreeWidgetItem* item);
    void showProperties(QTreeWidgetItem* item);
};

Q_DECLARE_METATYPE(ActivityDockWidget::Activity)
