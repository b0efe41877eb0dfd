#pragma once
// Small helpers of the panel tests: readable failure messages for Qt texts, and the language
// switch as the Language menu makes it.
#include "gui/Gui.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace GuiTest {

// Chooses the language's entry of the Language menu and lets the posted language-change
// events reach every widget.
inline void SwitchLanguage(Gui& gui, const QString& locale) {
    for (QAction* action : gui.LanguageMenu()->actions()) {
        if (action->data().toString() == locale) {
            action->trigger();
        }
    }
    QCoreApplication::processEvents();
}

}  // namespace GuiTest
