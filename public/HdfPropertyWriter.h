#pragma once
// Writes or replaces root attributes of a recording as one edit; handed to the front end by the
// core facade for the attribute dialog. Nothing reaches the recording before Commit, which saves
// every change made through the writer as one unit: all of them, or none (also when one of them
// failed). An edit bound to the recording its dialog read is saved only into that very file.
// Used by one thread at a time.
#include "platform/FileIdentity.h"
#include "public/ConfigData.h"
#include "public/Reason.h"

#include <string>

namespace KorvantePublic {

// How a save of an edit ended.
enum class EditOutcome {
    kSaved,        // every change is in the recording
    kRefused,      // none is
    kUnconfirmed,  // every change was written, but that the disk keeps them is not known: the
                   // next open of the recording settles it
};

// What an edit is bound to: the very file its dialog read, or that file as it was then (its size
// and times), so that a change made to it meanwhile refuses the edit too.
enum class EditBinding { kFile, kFileAsRead };

class HdfPropertyWriter {
public:
    virtual ~HdfPropertyWriter() = default;

    // Creates a new attribute; false when one of that name exists or it cannot be written.
    virtual bool WriteAttribute(const std::string& name, const ConfigData& value) = 0;
    // Overwrites an existing attribute of the same type code; false otherwise.
    virtual bool ReplaceAttribute(const std::string& name, const ConfigData& oldValue,
                                  const ConfigData& newValue) = 0;
    // Saves the changes, once: kSaved when every one of them is in the recording, kRefused when
    // none is; `error` says why where it was not saved, or not confirmed as saved. A writer
    // released without it saves nothing.
    virtual EditOutcome Commit(Reason& error) = 0;
    // Binds the edit to the recording read as `read` (FileIdentity::Of the file its dialog
    // read): Commit refuses, saving nothing, where the writer's file is another one (another file
    // was put at the recording's name since) and, for kFileAsRead, where that file changed since.
    virtual void Bind(const FileIdentity& read, EditBinding binding) = 0;
};

}  // namespace KorvantePublic
