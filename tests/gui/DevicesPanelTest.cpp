// The connected devices panel on the real core and the fake USB bus: the rows each bus gives,
// and the firmware update from a data logger's row through the flash dialog, its progress and
// its result, with the faults a device can show on the way.
#include "CoreScene.h"
#include "ModalWatch.h"
#include "PanelTestSupport.h"
#include "gui/dialogs/FlashDialog.h"
#include "support/RecordingFolder.h"
#include "support/SRecordFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

using GuiTest::ModalWatch;
using SRecordFile::Bytes;

// The rows of the device tree, depth first: children indented by two blanks, red rows marked
// with "!" before their text, the firmware state of a device row after "#".
QStringList Rows(DevicesDockWidget& panel) {
    // Only two levels are read, the top-level device rows and their direct children. A red device
    // row "Gantrel 0" whose firmware role holds 1 becomes "!Gantrel 0#1", and its child "Speed:
    // ..." becomes "  Speed: ...".
    QStringList rows;
    QStandardItemModel& model = panel.Model();
    // The foreground colour must equal Qt::red exactly; any other colour, including the default
    // brush, gives no mark.
    auto mark = [](const QStandardItem& item) {
        return item.foreground().color() == Qt::red ? QString("!") : QString();
    };
    for (int i = 0; i < model.rowCount(); ++i) {
        const QStandardItem& device = *model.item(i);
        // The firmware role is read with toInt(), so a row that never got the role shows "#0".
        rows << mark(device) + device.text() + "#" +
                    QString::number(device.data(DevicesDockWidget::kFirmwareRole).toInt());
        for (int c = 0; c < device.rowCount(); ++c) {
            rows << "  " + mark(*device.child(c)) + device.child(c)->text();
        }
    }
    return rows;
}

// Titles of the progress windows that show.
QStringList ProgressTitles(Gui& gui) {
    QStringList titles;
    // findChildren searches the whole object tree under the window, so it finds only dialogs
    // parented somewhere below the Gui. Hidden dialogs are skipped, so a progress window that has
    // closed no longer counts.
    for (QDialog* dialog : gui.findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->windowTitle().startsWith("Progress of")) {
            titles << dialog->windowTitle();
        }
    }
    return titles;
}

// One bus description and the exact rows Rows() must give for it; name also becomes the test's
// suffix.
struct BusCase {
    const char* name;
    const char* bus;
    QStringList rows;
};

// gtest prints a parameter through this in failure messages, so only the case name appears there.
std::ostream& operator<<(std::ostream& out, const BusCase& c) {
    return out << c.name;
}

// The values in kLogger show up in the rows: uid 11112222:33334444 becomes "1111222233334444" in
// kLoggerName, and cypress=0x020103 is shown as "USB Cypress Version: 2.1.3".
const char* const kLogger = "logger speed=4 uid=11112222:33334444 cypress=0x020103 fpga=0x010002";
const char* const kLoggerName = "Gantrel 0 (1111222233334444)";

class DevicesPanelTest : public GuiTest::CoreScene {
protected:
    DevicesDockWidget& Panel() { return m_window->DevicesPanel(); }
    // Reads the firmware role of a top-level device row; the row must exist, since item(row) is
    // dereferenced.
    int Firmware(int row) {
        return Panel().Model().item(row)->data(DevicesDockWidget::kFirmwareRole).toInt();
    }
    // A column-0 index of a top-level row, the form the panel's tree, Device() and
    // OpenFlashDialog() take here.
    QModelIndex Row(int row) { return Panel().Model().index(row, 0); }
    // The two firmware files; the software file comes first in the flash.
    void WriteFiles(const std::string& softwareContent = "") {
        // An empty argument writes a valid S-record file of m_software at address 0. Any other
        // content is written verbatim, which lets a fault case supply a broken file. SetUp made
        // the temp folder the current path, so m_folder + "/sw.flash" names this file.
        std::ofstream("sw.flash") << (softwareContent.empty() ? SRecordFile::Make(0x0, m_software)
                                                              : softwareContent);
        // The hardware image starts at 0x2000, and the 700 software bytes end long before 8192, so
        // the two regions read back separately.
        std::ofstream("hw.flash") << SRecordFile::Make(0x2000, m_hardware);
    }
    // Fills the flash dialog's files and presses "Flash Device".
    static void Flash(QWidget& window, const std::string& software, const std::string& hardware) {
        // The cast to a reference throws std::bad_cast if the modal window is not a FlashDialog.
        auto& dialog = dynamic_cast<FlashDialog&>(window);
        dialog.SoftwareEdit().setText(QString::fromStdString(software));
        dialog.HardwareEdit().setText(QString::fromStdString(hardware));
        dialog.FlashButton().click();
    }

    // These sizes are also the lengths read back from the fake flash after a successful update.
    const Bytes m_software = SRecordFile::Pattern(700, 3);
    const Bytes m_hardware = SRecordFile::Pattern(300, 9);
};

class DeviceRowsTest : public DevicesPanelTest, public ::testing::WithParamInterface<BusCase> {};

TEST_P(DeviceRowsTest, UpdateListsEachDeviceWithItsRows) {
    m_setup.bus = GetParam().bus;
    Build();
    // Build() leaves the panel empty, and rows come only from an update.
    EXPECT_EQ(Panel().Model().rowCount(), 0);  // empty until "Update"
    // Emitting released() directly runs whatever slot is connected to a real button release.
    Panel().UpdateButton().released();
    EXPECT_EQ(Rows(Panel()), GetParam().rows) << Rows(Panel()).join('|').toStdString();
    // Each device row shows the mark that opens it to its rows.
    for (int row = 0; row < Panel().Model().rowCount(); ++row) {
        // The row's text starting at least one indentation in shows that the branch decoration
        // column is drawn for top-level rows.
        EXPECT_GE(Panel().Tree().visualRect(Row(row)).left(), Panel().Tree().indentation());
    }
    // A second update lists the same rows again, not twice.
    Panel().UpdateButton().released();
    EXPECT_EQ(Rows(Panel()), GetParam().rows);
}

// In HighSpeedLoggerWithOldFirmware each byte of a version is one part: cypress=0x010203 reads
// "1.2.3" and fpga=0x0A0B0C reads "10.11.12". Devices are numbered per kind in bus order, so the
// third bus entry is "Gantrel 1".
INSTANTIATE_TEST_SUITE_P(
    Buses, DeviceRowsTest,
    ::testing::Values(
        BusCase{
            "SuperSpeedLogger",
            kLogger,
            {"Gantrel 0 (1111222233334444)#1", "  Speed: super (5 GBit/s)",
             "  32 bit data mode? yes", "  USB Cypress Version: 2.1.3", "  FPGA Version: 1.0.2"}},
        BusCase{"HighSpeedLoggerWithOldFirmware",
                "logger speed=3 uid=00000001:00000002 cypress=0x010203 fpga=0x0A0B0C",
                {"!Gantrel 0 (0000000100000002)#1",
                 "  !Device not recognized as SuperSpeed device!", "  Speed: high (480 MBit/s)",
                 "  32 bit data mode? no", "    (USB Cypress firmware update required)",
                 "  USB Cypress Version: 1.2.3", "  FPGA Version: 10.11.12"}},
        BusCase{"AccessDenied",
                "logger speed=4 open=access",
                {"!Gantrel 0#1", "  !USB Access denied!", "  Speed: super (5 GBit/s)"}},
        BusCase{"OtherOpenError",
                "logger speed=2 open=busy",
                {"!Gantrel 0#1", "  !Device not recognized as SuperSpeed device!",
                 "  !LIBUSB_ERROR_BUSY", "  Speed: full (12 MBit/s)"}},
        BusCase{"PlimselBetweenTwoLoggers",
                "logger speed=4 uid=00000000:000000AA cypress=0x020000 fpga=0x1; "
                "plimsel speed=3 uid=000012AB:000000FF; logger speed=1 cypress=0x020105 fpga=0",
                {"Gantrel 0 (00000000000000AA)#1", "  Speed: super (5 GBit/s)",
                 "  32 bit data mode? yes", "  USB Cypress Version: 2.0.0", "  FPGA Version: 0.0.1",
                 "Plimsel 0 (000012AB000000FF)#2", "  Speed: high (480 MBit/s)", "!Gantrel 1#1",
                 "  !Device not recognized as SuperSpeed device!", "  Speed: low (1.5 MBit/s)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every row the panel words follows the language, its warnings too; a library's error name and
// the device names stay as they are.
TEST_F(DevicesPanelTest, LanguageChangeTranslatesEveryRowOfThePanel) {
    // Three loggers, each with a different red warning, so every warning text and speed word is
    // checked in translation. They become Gantrel 0, 1 and 2.
    m_setup.bus =
        "logger speed=3 uid=00000001:00000002 cypress=0x010203 fpga=0x0A0B0C; "
        "logger speed=4 open=access; logger speed=2 open=busy";
    Gui& gui = Build();
    // This fills the rows in English first, so the switch must retranslate existing rows rather
    // than only new ones.
    Panel().update();
    GuiTest::SwitchLanguage(gui, "de");
    EXPECT_EQ(Rows(Panel()),
              QStringList({"!Gantrel 0 (0000000100000002)#1",
                           "  !Gerät nicht als SuperSpeed-Gerät erkannt!",
                           "  Geschwindigkeit: hoch (480 MBit/s)", "  32-Bit-Datenmodus? nein",
                           "    (USB-Cypress-Firmware-Update erforderlich)",
                           "  USB-Cypress-Version: 1.2.3", "  FPGA-Version: 10.11.12",
                           "!Gantrel 1#1", "  !USB-Zugriff verweigert!",
                           "  Geschwindigkeit: super (5 GBit/s)", "!Gantrel 2#1",
                           "  !Gerät nicht als SuperSpeed-Gerät erkannt!", "  !LIBUSB_ERROR_BUSY",
                           "  Geschwindigkeit: voll (12 MBit/s)"}))
        << Rows(Panel()).join('|').toStdString();
    EXPECT_EQ(Panel().UpdateButton().text(), "Aktualisieren");
    // Rows made in German follow the way back too.
    Panel().update();
    GuiTest::SwitchLanguage(gui, "en");
    // Index 1 and 2 are the first logger's warning and speed, 8 is the second logger's access
    // warning, and 12 is the third logger's library error name, which keeps its text in either
    // language.
    EXPECT_EQ(Rows(Panel())[1], "  !Device not recognized as SuperSpeed device!");
    EXPECT_EQ(Rows(Panel())[2], "  Speed: high (480 MBit/s)");
    EXPECT_EQ(Rows(Panel())[8], "  !USB Access denied!");
    EXPECT_EQ(Rows(Panel())[12], "  !LIBUSB_ERROR_BUSY");
}

TEST_F(DevicesPanelTest, FirmwareUpdateFromTheRowsMenuFlashesBothFiles) {
    m_setup.bus = kLogger;
    Gui& gui = Build();
    // Showing the window with a size lays out the tree, so visualRect() returns real positions for
    // the menu point.
    gui.resize(1000, 700);
    gui.show();
    WriteFiles();
    Panel().update();
    // The two Then handlers take the first and second modal windows in turn, and watch.boxes
    // collects each message box with its title, text, owner and informative text.
    ModalWatch watch;
    std::string progressTitle;
    // First press with no files: the dialog stays; then with both files.
    watch.Then([](QWidget& window) { Flash(window, "", ""); });
    watch.Then([&](QWidget& window) {
        Flash(window, m_folder + "/sw.flash", m_folder + "/hw.flash");
        // The title is taken right after the flash starts, while the progress window is still up;
        // by the time the result box appears it may be gone.
        progressTitle = ProgressTitles(gui).join('|').toStdString();
    });
    QTreeView& tree = Panel().Tree();
    QStringList shown;
    // The zero-delay timer runs inside the event loop the popup menu runs while displayContextMenu
    // waits, so the menu is the active popup by then.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            shown << action->text();
        }
        // The menu is closed before the action is triggered, so the flash dialog opens after the
        // popup's loop has ended.
        menu->close();
        menu->actions().value(0)->trigger();
    });
    Panel().displayContextMenu(tree.visualRect(Row(0)).center());
    EXPECT_EQ(shown, QStringList({"Update firmware"}));
    // The job reports its result later, so the test polls until the second box arrives.
    ASSERT_TRUE(GuiTest::WaitFor([&] { return watch.boxes.size() == 2; }));
    EXPECT_EQ(watch.boxes[0].title, "Flash Device");
    EXPECT_EQ(watch.boxes[0].text, "No valid files selected.");
    EXPECT_EQ(watch.boxes[0].owner, "FlashDialog");
    EXPECT_EQ(watch.boxes[1].title, "Korvante");
    EXPECT_EQ(watch.boxes[1].owner, "Gui");
    EXPECT_EQ(progressTitle, std::string("Progress of updating the firmware of ") + kLoggerName);
    EXPECT_EQ(watch.boxes[1].text, std::string(kLoggerName) + " was successfully updated.");
    EXPECT_TRUE(HasShape(watch.boxes[1].informative, "It took +min +s."))
        << watch.boxes[1].informative;
    // m_busIds[0] is the logger. Reading back at the addresses WriteFiles used shows that both
    // files landed where their S-records place them.
    EXPECT_EQ(FakeUsb::ReadFlash(m_busIds[0], 0x0, static_cast<uint32_t>(m_software.size())),
              m_software);
    EXPECT_EQ(FakeUsb::ReadFlash(m_busIds[0], 0x2000, static_cast<uint32_t>(m_hardware.size())),
              m_hardware);
    // After success the row goes back to offering a flash instead of staying busy.
    EXPECT_EQ(Firmware(0), DevicesDockWidget::kFlashOffered);
    // A child row and empty space offer nothing.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().isEmpty());
        menu->close();
    });
    tree.expandAll();
    // expandAll() makes the first child row visible, so its rectangle is a real point for the
    // menu.
    Panel().displayContextMenu(tree.visualRect(Panel().Model().index(0, 0, Row(0))).center());
}

// Every way of leaving the dialog without a flash frees the row; while it is open "Update" is
// refused.
TEST_F(DevicesPanelTest, DismissingTheDialogFreesTheRow) {
    m_setup.bus = kLogger;
    Build();
    Panel().update();
    // Each way runs with a fresh ModalWatch, so the boxes and handlers of one way cannot leak into
    // the next.
    const std::vector<std::pair<const char*, std::function<void(FlashDialog&)>>> ways = {
        {"Cancel", [](FlashDialog& d) { d.Buttons().button(QDialogButtonBox::Cancel)->click(); }},
        {"Escape",
         [](FlashDialog& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         }},
        {"CloseButton", [](FlashDialog& d) { d.close(); }}};
    for (const auto& [name, leave] : ways) {
        ModalWatch watch;
        // While the dialog is open an update must be refused. It is detected by the top item still
        // being the same object afterwards, since a real update replaces it.
        QStandardItem* before = Panel().Model().item(0);
        bool refused = false;
        // The init-capture copies the std::function, because a structured binding cannot be
        // captured directly before C++20.
        watch.Then([&, leave = leave](QWidget& window) {
            EXPECT_EQ(Firmware(0), DevicesDockWidget::kFlashBusy);
            Panel().update();
            refused = Panel().Model().item(0) == before;
            leave(dynamic_cast<FlashDialog&>(window));
        });
        // OpenFlashDialog returns only after the modal dialog has closed, so the checks below see
        // the final state.
        Panel().OpenFlashDialog(Row(0));
        EXPECT_TRUE(refused) << name;
        EXPECT_EQ(Firmware(0), DevicesDockWidget::kFlashOffered) << name;
        EXPECT_TRUE(watch.boxes.empty()) << name;
    }
    Panel().update();
    // Once the dialog is gone, updates work again and give the five rows of kLogger.
    EXPECT_EQ(Rows(Panel()).size(), 5);
}

// A device that is gone, before the dialog or while it is open, starts no job and leaves its
// row and "Update" usable.
TEST_F(DevicesPanelTest, VanishedDeviceLeavesUpdateUsable) {
    m_setup.bus = kLogger;
    Build();
    WriteFiles();
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect());
    Panel().update();
    ModalWatch watch;
    watch.Then([&](QWidget& window) {
        // Stopping the server restarts the USB session: the device handlers go.
        m_window->ToolBar()->StopAction()->trigger();
        Flash(window, m_folder + "/sw.flash", m_folder + "/hw.flash");
    });
    Panel().OpenFlashDialog(Row(0));
    // No waiting is needed here: the failure box is already shown when OpenFlashDialog returns.
    ASSERT_EQ(watch.boxes.size(), 1u);
    EXPECT_EQ(watch.boxes[0].text, "Flashing device failed.");
    EXPECT_EQ(Firmware(0), DevicesDockWidget::kFlashOffered);
    // The failed start leaves no progress window open.
    EXPECT_TRUE(ProgressTitles(*m_window).isEmpty());

    // Gone before the dialog: no dialog opens and the row stays free.
    Panel().OpenFlashDialog(Row(0));
    EXPECT_EQ(watch.boxes.size(), 1u);
    EXPECT_EQ(Firmware(0), DevicesDockWidget::kFlashOffered);
    QStandardItem* before = Panel().Model().item(0);
    Panel().update();
    // A changed top item shows the update was carried out this time, not refused, and the logger
    // is listed again under the same name.
    EXPECT_NE(Panel().Model().item(0), before);
    EXPECT_EQ(Rows(Panel()).first(), QString(kLoggerName) + "#1");
}

// failure is the text expected after "failed." in the result box, with its leading blank.
struct FaultCase {
    const char* name;
    const char* bus;
    const char* software;  // file content; empty: a good file
    const char* failure;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << c.name;
}

class FlashFaultTest : public DevicesPanelTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FlashFaultTest, TheResultBoxNamesTheFailedStep) {
    m_setup.bus = GetParam().bus;
    Gui& gui = Build();
    WriteFiles(GetParam().software);
    Panel().update();
    ModalWatch watch;
    QStandardItem& row = *Panel().Model().item(0);
    // FlashDevice is called directly, without the dialog, so the row is marked busy by hand as the
    // open dialog would leave it.
    row.setData(DevicesDockWidget::kFlashBusy, DevicesDockWidget::kFirmwareRole);
    // A true result means the job started; its failure is reported later by a message box.
    ASSERT_TRUE(gui.FlashDevice(Panel().Device(Row(0)), Row(0), row.text().toStdString(),
                                m_folder + "/sw.flash", m_folder + "/hw.flash"));
    ASSERT_TRUE(GuiTest::WaitFor([&] { return watch.boxes.size() == 1; }));
    EXPECT_EQ(watch.boxes[0].text,
              "Updating " + row.text().toStdString() + " failed." + GetParam().failure);
    // A failure box carries no informative text, unlike the success box with its duration.
    EXPECT_EQ(watch.boxes[0].informative, "");
    EXPECT_EQ(Firmware(0), DevicesDockWidget::kFlashOffered);
}

// Each case breaks a different step, from opening the device through parsing, programming mode and
// erasing to programming, and expects that step's name in the box.
INSTANTIATE_TEST_SUITE_P(
    Faults, FlashFaultTest,
    ::testing::Values(
        FaultCase{"DeviceCannotBeOpened", "logger speed=4 uid=00000001:00000002 open=no-device", "",
                  " Opening of device failed."},
        FaultCase{"BrokenFile", kLogger, "S00600004844521B\nS70500000000FA\n",
                  " Parsing SRec-File failed."},
        FaultCase{"ProgrammingModeLost", "logger speed=4 uid=00000001:00000002 fault=unplug@0x8FFF",
                  "", " Setting programming mode failed."},
        FaultCase{"EraseNeverEnds", "logger speed=4 uid=00000001:00000002 erase-polls=1000", "",
                  " Erasing flash failed."},
        FaultCase{"ProgrammingLost", "logger speed=4 uid=00000001:00000002 fault=unplug@0x8FF4", "",
                  " Programming flash failed."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
