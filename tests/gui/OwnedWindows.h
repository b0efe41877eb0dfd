#pragma once
// Fixture for plot windows of a main window that runs no server (its core is a fake): the windows
// a test opens are deleted before the window that owns them.
#include "gui/Gui.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/FakeBase.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class OwnedWindowsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (QPointer<VisualizationWidget>& window : m_windows) {
            delete window.data();
        }
        m_windows.clear();
        m_owner.reset();
    }

    Gui& Owner() {
        if (!m_owner) {
            m_owner = std::make_unique<Gui>([this](KorvantePublic::Notifier*) { return m_fake; });
            m_owner->RefreshTimer().stop();
        }
        return *m_owner;
    }

    // The lines of the owner's log panel after its refresh.
    QStringList LogLines() {
        Owner().UpdateView();
        return Owner().LogPanel().View().toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    std::shared_ptr<FakeBase> m_fake = std::make_shared<FakeBase>();
    std::unique_ptr<Gui> m_owner;
    std::vector<QPointer<VisualizationWidget>> m_windows;
};
