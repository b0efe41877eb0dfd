#pragma once
// Writes or replaces root attributes of a recording as one edit; handed to the front end by the
// core facade for the attribute dialog. Nothing reaches the recording before Commit, which saves
// every change made through the writer as one unit: all of them, or none (also when one of them
// failed). Used by one thread at a time.
#include "public/ConfigData.h"
#include "public/Reason.h"

#include <string>

namespace KorvantePublic {

class HdfPropertyWriter {
public:
    virtual ~HdfPropertyWriter() = default;

    // Creates a new attribute; false when one of that name exists or it cannot be written.
    virtual bool WriteAttribute(const std::string& name, const ConfigData& value) = 0;
    // Overwrites an existing attribute of the same type code; false otherwise.
    virtual bool ReplaceAttribute(const std::string& name, const ConfigData& oldValue,
                                  const ConfigData& newValue) = 0;
    // Saves the changes, once: true when every one of them is in the recording; otherwise none
    // is, and `error` says why. A writer released without it saves nothing.
    virtual bool Commit(Reason& error) = 0;
};

}  // namespace KorvantePublic
