#pragma once
// Chooses "Visualize" (or the entry's own level) on the first activity entry of a kind, as its
// context menu does, once the entry shows; the plot window that opened, or null.
#include "GuiTestSupport.h"
#include "gui/Gui.h"
#include "gui/visualization/VisualizationWidget.h"

#include <QTreeWidgetItemIterator>

namespace GuiTest {

inline VisualizationWidget* VisualizeEntry(Gui& window, ActivityDockWidget::Activity kind) {
    using Activity = ActivityDockWidget::Activity;
    const int before = window.VisualizationWindows().size();
    WaitFor([&] {
        QTreeWidget& tree = window.ActivityPanel().Tree();
        for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
            const ActivityDockWidget::Entry entry = ActivityDockWidget::ReadEntry(*it);
            if (entry.kind != kind) {
                continue;
            }
            for (const auto& choice : ActivityDockWidget::MenuFor(entry)) {
                if (choice.action == ActivityDockWidget::MenuAction::Visualize &&
                    (choice.kind == kind || choice.kind == Activity::ActivityNone)) {
                    window.ActivityPanel().Run(choice, entry);
                    return true;
                }
            }
        }
        return false;
    });
    if (window.VisualizationWindows().size() != before + 1) {
        return nullptr;
    }
    return window.VisualizationWindows().back();
}

}  // namespace GuiTest
