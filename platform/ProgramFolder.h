#pragma once
// The folders that belong to the running program: the folder of its executable and the
// "extensions" folder beside it. Vendor libraries are looked for only there.
#include <string>

class ProgramFolder {
public:
    static constexpr const char* kExtensionsFolder = "extensions";

    // Folder of the running executable; empty when it cannot be told.
    static std::string Program();
    // The "extensions" folder in the program folder; empty when the program folder is unknown.
    static std::string Extensions();
    // Absolute path of the regular file `fileName` in the program folder, else in the extensions
    // folder; empty when neither holds it. Only a plain file name is looked up.
    static std::string FindFile(const std::string& fileName);
};
