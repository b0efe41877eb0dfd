#pragma once
// The extensions folder: the one place where the extension program "KorvanteExtension" and the
// extension libraries are looked for. By default the folder "extensions" next to the running
// program; tests and the test host may point it elsewhere before any extension starts.
// Threading: the folder is guarded by a process-wide mutex; every call may come from any thread.
#include <string>

class ExtensionFolder {
public:
    static constexpr const char* kFolderName = "extensions";
    static constexpr const char* kProgramName = "KorvanteExtension";

    // The folder in use (absolute path without a trailing "/").
    static std::string Get();
    // Replaces the folder (a relative one is taken from the working folder); an empty text
    // returns to the default.
    static void Set(const std::string& folder);

    // The extension program: the folder + "/KorvanteExtension". Never searched elsewhere.
    static std::string ProgramPath();

    // True for a name that stays inside one folder: not empty, not "." or "..", no "/" or "\",
    // no control characters.
    static bool IsPlainFileName(const std::string& name);

    // Where an extension library lives: a plain file name is taken inside the folder; any other
    // text (a path the local user chose) is taken as it is.
    static std::string ResolveLibrary(const std::string& library);

    // True when the resolved library names an existing file system entry.
    static bool LibraryExists(const std::string& library);

    // True when the text holds a control character (names that go into settings files may not).
    static bool HasControlCharacter(const std::string& text);
};
