#pragma once
// What the program does around its QApplication: the display check before it, the numeric
// locale after it, and the real core's factory.
#include <memory>

namespace KorvantePublic {
class Base;
class Notifier;
}  // namespace KorvantePublic

namespace ProgramSetup {

// The program's name as the user sees it: the main window's title and that of its message boxes.
constexpr const char* kProgramName = "Korvante";

// Exit code of the program when no display can show the window.
constexpr int kNoDisplayExitCode = 3;

// Whether the command line asks for the usage text ("--help" or "-h").
bool AsksForHelp(int argc, char** argv);

// What the program takes and where it keeps its files, on standard output.
void PrintHelp();

// Whether a display can be reached: a platform chosen by QT_QPA_PLATFORM or a Wayland display
// counts; an X11 display must accept a connection (a set DISPLAY alone may name a dead one).
bool DisplayAvailable();

// QApplication sets the C library locale from the environment; numbers in settings files and
// printf/strtod must not follow a comma locale, so LC_NUMERIC goes back to "C".
void FixNumericLocale();

// The real core facade reporting to notifier.
std::shared_ptr<KorvantePublic::Base> MakeCore(KorvantePublic::Notifier* notifier);

}  // namespace ProgramSetup
