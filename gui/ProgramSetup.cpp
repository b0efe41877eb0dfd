/*
 * Startup helpers for the window program: they answer a help request, print a usage text listing
 * the settings files, check whether a display can be reached before any window is made, set the
 * numeric locale and make the core. DisplayAvailable accepts a set Qt platform or Wayland variable
 * as it is, and tries a real connection only for an X DISPLAY, to its local socket or TCP port.
 */
#include "gui/ProgramSetup.h"

#include "core/KorvanteBase.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ProgramSetup {

// Starts at 1 to skip the program name; an exact "--help" or "-h" anywhere in the arguments
// counts.
bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}

void PrintHelp() {
    std::printf(
        "usage: korvante [Qt options, e.g. -platform NAME]\n"
        "The main window of the Korvante measurement server. It needs a display; without one it\n"
        "says so and exits with code %d (korvante-testhost is the server without its window).\n"
        "\n"
        "The working folder is the current folder; the settings files live there:\n"
        "  Korvante.conf                server: IP, Port, Max clients, Auto-Start, DataPort-Start\n"
        "  Korvante.cmd                 command texts\n"
        "  KorvanteHdf.conf             recordings: folder (\"Hdf-Path\", else the working\n"
        "                               folder), time stamp, data-port log, cameras\n"
        "  KorvanteOptris.conf          Optris cameras\n"
        "  KorvanteExtension.conf       extension settings\n"
        "  KorvanteVisualization.conf   plot settings and the current target options file\n"
        "  TargetOptions.conf, *.targetconf   target, map and tracker display options\n"
        "The window's size and panel layout are kept in the user's settings (organisation\n"
        "\"TALVO\", application \"Korvante\"; on Linux ~/.config/TALVO/Korvante.conf).\n"
        "Beside the program: languages/ (the translations), extensions/ (the extension program\n"
        "\"KorvanteExtension\" and its libraries).\n",
        kNoDisplayExitCode);
}

namespace {

// One blocking connect on a fresh socket, closed at once; a failed socket() also gives false.
bool ConnectsTo(int family, const sockaddr* address, socklen_t length) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::connect(fd, address, length) == 0;
    ::close(fd);
    return ok;
}

// ":N[.S]" is the local socket /tmp/.X11-unix/XN (or the abstract one of that name);
// "host:N[.S]" is TCP port 6000 + N on host.
bool XDisplayReachable(const std::string& display) {
    // The last colon splits host from number. atoi stops at ".S", so "host:2.0" gives 2 and port
    // 6002, and a number with no digits gives 0.
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string host = display.substr(0, colon);
    const int number = std::atoi(display.c_str() + colon + 1);
    if (host.empty() || host == "unix") {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        // The zeroed struct keeps the last byte of sun_path zero, so a cut path stays terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (ConnectsTo(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof address)) {
            return true;
        }
        // The abstract socket of the same name.
        sockaddr_un abstract{};
        abstract.sun_family = AF_UNIX;
        // An abstract name begins with a zero byte at sun_path[0] and is matched by its exact
        // length, so the length passed counts the header, that byte and the path, with no
        // terminator.
        std::memcpy(abstract.sun_path + 1, path.data(), path.size());
        return ConnectsTo(
            AF_UNIX, reinterpret_cast<sockaddr*>(&abstract),
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size()));
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + number);
    // On failure nothing was allocated, so only a successful lookup reaches freeaddrinfo.
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        return false;
    }
    bool ok = false;
    // Tries each resolved address in order and stops at the first that connects.
    for (addrinfo* entry = found; entry != nullptr && !ok; entry = entry->ai_next) {
        ok = ConnectsTo(entry->ai_family, entry->ai_addr, entry->ai_addrlen);
    }
    ::freeaddrinfo(found);
    return ok;
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() {
    if (Set("QT_QPA_PLATFORM") || Set("WAYLAND_DISPLAY")) {
        return true;
    }
    return Set("DISPLAY") && XDisplayReachable(std::getenv("DISPLAY"));
}

void FixNumericLocale() {
    // Number conversions in the C library then use '.' as the decimal point, whatever locale the
    // environment gives.
    std::setlocale(LC_NUMERIC, "C");
}

std::shared_ptr<KorvantePublic::Base> MakeCore(KorvantePublic::Notifier* notifier) {
    return CreateBase(notifier);
}

}  // namespace ProgramSetup
