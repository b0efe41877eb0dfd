/*
 * Looks for the capture plug-in at most once per process and opens captures through its single
 * exported function, returning null whenever that load failed.
 */
#include "acquisition/Capture.h"

#include "platform/ProgramFolder.h"
#include "platform/SharedLibrary.h"

#include <filesystem>
#include <mutex>

namespace {

const char* const kOpenSymbol = "KorvanteOpenCapture";

struct Plugin {
    std::unique_ptr<SharedLibrary> library;
    OpenCaptureFunction open = nullptr;
    std::string error;
};

// Loaded once and kept for the process's life: captures made by it may live until exit.
Plugin& LoadedPlugin() {
    // A function-local static is initialised once, even when the first calls come from several
    // threads at the same time, and the Plugin is allocated here and never freed.
    static Plugin* plugin = [] {
        auto* loaded = new Plugin;
        const std::filesystem::path program = ProgramFolder::Program();
        if (program.empty()) {
            loaded->error = "The program's folder is unknown.";
            return loaded;
        }
        for (const std::filesystem::path& path :
             {program / Capture::kPluginName,
              program.parent_path() / "lib" / Capture::kPluginName}) {
            // The folder beside the program is tried first. The first file found decides the
            // result, and a failed load of that file does not fall through to the lib folder.
            if (!std::filesystem::is_regular_file(path)) {
                continue;
            }
            loaded->library = std::make_unique<SharedLibrary>(path.string());
            if (!loaded->library->IsLoaded()) {
                loaded->error = loaded->library->GetError();
                return loaded;
            }
            loaded->open =
                reinterpret_cast<OpenCaptureFunction>(loaded->library->Symbol(kOpenSymbol));
            // The library stays loaded even without the symbol; the error then names the missing
            // export.
            if (loaded->open == nullptr) {
                loaded->error = path.string() + " exports no " + kOpenSymbol + ".";
            }
            return loaded;
        }
        loaded->error = std::string(Capture::kPluginName) + " is not in " + program.string() +
                        " or its lib folder.";
        return loaded;
    }();
    return *plugin;
}

std::unique_ptr<Capture> Open(const char* sequence, int32_t index) {
    const Plugin& plugin = LoadedPlugin();
    // A failed load is never retried, so every later open also returns null.
    return plugin.open != nullptr ? std::unique_ptr<Capture>(plugin.open(sequence, index))
                                  : nullptr;
}

}  // namespace

std::unique_ptr<Capture> Capture::OpenDevice(int32_t index) {
    return Open(nullptr, index);
}

std::unique_ptr<Capture> Capture::OpenSequence(const std::string& pattern) {
    return Open(pattern.c_str(), 0);
}

// Calling this starts the load attempt if no capture has been opened yet.
std::string Capture::PluginError() {
    return LoadedPlugin().error;
}
