// The target options as a user sets them on the real core: Options -> "Targets/Tracker", edits,
// Save; the option file and "KorvanteVisualization.conf" name them, a detection-list window
// opened afterwards takes them with the map, and a window already open keeps its own.
#include "GuiTestSupport.h"
#include "ModalAnswers.h"
#include "VisualizeEntry.h"
#include "core/CommandCodes.h"
#include "gui/visualization/TargetOptionsFile.h"
#include "gui/visualization/VisOptionsDialog.h"
#include "gui/visualization/VisualizationWidget.h"
#include "support/LevelScene.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QErrorMessage>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWindow>
#include <fstream>

namespace {

using Activity = ActivityDockWidget::Activity;
using GuiTest::Word;
using GuiTest::WordAt;

class TargetOptionsWindowTest : public ::testing::Test {
protected:
    Gui& Window() { return m_core.Window(); }

    VisualizationWidget* VisualizeEntry(Activity kind) {
        return GuiTest::VisualizeEntry(Window(), kind);
    }

    // True only when the reply bytes are exactly the OK reply; any other reply, including an
    // error, counts as failure.
    bool Ok(uint16_t code, const std::string& payload) {
        return m_core.Command(code, payload) == GuiTest::OkReply();
    }

    GuiTest::CoreWindow m_core{"korvante-gui-targets"};
};

// Save refused: the message stands on the dialog it answers (a window manager keeps it above
// that dialog), in front of every other window until read.
TEST_F(TargetOptionsWindowTest, SavesRefusalBelongsToTheDialog) {
    m_core.Build();
    Window().show();
    ModalAnswers answers;
    QWidget* dialog = nullptr;
    QWidget* owner = nullptr;
    bool transientForDialog = false;
    bool inFront = false;
    QString shown;
    QString title;
    answers.Then([&](QWidget* modal) {
        auto* options = qobject_cast<VisOptionsDialog*>(modal);
        ASSERT_NE(options, nullptr);
        dialog = options;
        // A target size of 0 is invalid, so the Save click below is refused while the options
        // dialog is still open.
        options->findChild<QLineEdit*>("targetSize")->setText("0");
        options->Buttons().button(QDialogButtonBox::Save)->click();
        QErrorMessage& refusal = options->ErrorBox();
        owner = refusal.parentWidget();
        const QWindow* handle = refusal.windowHandle();
        // The window manager keeps the message above the dialog only if the message window's
        // transient parent is the dialog's own window handle.
        transientForDialog =
            handle != nullptr && handle->transientParent() == options->windowHandle();
        // The error box is the active modal widget, so it takes input before any other window.
        inFront = QApplication::activeModalWidget() == &refusal;
        title = refusal.windowTitle();
        shown = TakeShownError(refusal);
        // Closing the dialog ends its modal run, so configTargetsAndTracker returns and the checks
        // below can run.
        options->close();
    });
    Window().configTargetsAndTracker();
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(shown, "Target-Size must be greater than 0.");
    EXPECT_EQ(title, "Korvante");
    EXPECT_EQ(owner, dialog);
    EXPECT_TRUE(transientForDialog);
    EXPECT_TRUE(inFront);
}

TEST_F(TargetOptionsWindowTest, SavedOptionsReachWindowsOpenedAfterwardsAndTheNextStart) {
    using namespace LevelScene;
    m_core.Build();
    Window().resize(1000, 700);
    Window().show();
    ASSERT_TRUE(m_core.Start());
    BoardSim::Settings board;
    board.n = kN;
    board.nrChn = kNrChn;
    board.mult = kMult;
    board.frameRate = 50.0;
    // Four scene frames played at 50 frames per second by the simulated board.
    board.frames = SceneFrames(4, false);
    ASSERT_TRUE(m_core.OpenBoard(board));
    std::vector<Param> params = {{"N", ConfigData::Int(kN)}, {"NrChn", ConfigData::Int(kNrChn)}};
    for (const Param& p : LevelParams(kMult)) {
        params.push_back(p);
    }
    for (const Param& p : params) {
        // Every parameter must be accepted before the port opens; the streamed message names the
        // parameter that failed.
        ASSERT_TRUE(Ok(ServerCommand::kSetConfig, WireBytes::Str(ConfigBytes(p)))) << p.name;
    }
    ASSERT_TRUE(Ok(ServerCommand::kSetMult, Word(kMult)));
    // A 20-byte reply is what the test takes as a successfully opened detection-list port.
    const std::string reply =
        m_core.Command(CurrentDeviceCommand::kOpenPort, Word(4) + Word(0));
    ASSERT_EQ(reply.size(), 20u) << "a detection-list port";
    // This window is opened before Save, so it must keep the options it started with.
    VisualizationWidget* before = VisualizeEntry(Activity::ActivityDetectionList);
    ASSERT_NE(before, nullptr);

    QImage map(320, 240, QImage::Format_RGB32);
    map.fill(Qt::darkGreen);
    const QString mapPath = QDir::current().filePath("yard.png");
    ASSERT_TRUE(map.save(mapPath));
    QAction* entry = Window().OptionsMenu()->actions().at(1);
    ASSERT_EQ(entry->text(), "Targets/Tracker");
    ASSERT_TRUE(entry->isEnabled());
    ModalAnswers answers;
    bool seen = false;
    answers.Then([&](QWidget* modal) {
        auto* dialog = qobject_cast<VisOptionsDialog*>(modal);
        // Any other modal window is closed so the menu action can return.
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        seen = true;
        dialog->findChild<QLineEdit*>("minX")->setText("-5");
        dialog->findChild<QLineEdit*>("targetSize")->setText("8");
        dialog->findChild<QLineEdit*>("map")->setText(mapPath);
        // QLineEdit::setText does not emit editingFinished, so the signal is emitted by hand for
        // the dialog to react to the map path as it would after typing.
        emit dialog->findChild<QLineEdit*>("map")->editingFinished();
        dialog->findChild<QLineEdit*>("radarX")->setText("160");
        // Pixel (160, 239) is the middle of the bottom row of the 320 × 240 map.
        dialog->findChild<QLineEdit*>("radarY")->setText("239");
        dialog->Buttons().button(QDialogButtonBox::Save)->click();
    });
    entry->trigger();
    ASSERT_TRUE(seen);

    const std::string file = QDir::current().filePath("TargetOptions.conf").toStdString();
    TargetOptions stored;
    ReadTargetOptions(file, stored);
    EXPECT_EQ(stored.Path, file);
    EXPECT_EQ(stored.MinX, -5.0);
    EXPECT_EQ(stored.Map, mapPath.toStdString());
    EXPECT_EQ(stored.PosY, 239);
    std::ifstream settings("KorvanteVisualization.conf");
    std::string first;
    std::getline(settings, first);
    // The first line of the settings file names the saved option file by its full path.
    EXPECT_EQ(first, "Config-File: " + file);

    // Opened after Save, so this window reads the saved options, including TargetSize 8, and loads
    // the map.
    VisualizationWidget* after = VisualizeEntry(Activity::ActivityDetectionList);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetTargetOptions().MinX, -5.0);
    EXPECT_EQ(after->GetTargetOptions().TargetSize, 8);
    EXPECT_EQ(after->GetTargetOptions().Map, mapPath.toStdString());
    EXPECT_EQ(after->GetTargetOptions().PosX, 160);
    // It lays the map under its targets with the radar on the pixel saved (plot origin).
    EXPECT_TRUE(after->MapValid());
    const double mPerPx = after->GetTargetOptions().mPerPx;
    ASSERT_GT(after->Page(0)->itemCount(), 0);
    auto* image = qobject_cast<QCPItemPixmap*>(after->Page(0)->item(0));
    ASSERT_NE(image, nullptr);
    // The radar pixel sits at the plot origin and image rows grow downward, so the top-left corner
    // is 160 pixels to the left and 239 pixels above. With an mPerPx of 0.597164, that is about
    // (-95.55, 142.72).
    EXPECT_NEAR(image->topLeft->coords().x(), -160 * mPerPx, 1e-3);
    EXPECT_NEAR(image->topLeft->coords().y(), 239 * mPerPx, 1e-3);
    // The window opened before Save still has the constructor's MinX and no map.
    EXPECT_EQ(before->GetTargetOptions().MinX, -20.0);
    EXPECT_TRUE(before->GetTargetOptions().Map.empty());
}

}  // namespace
