#pragma once
// Writes or replaces single root attributes of a recording; handed to the front end by the core
// facade for the attribute dialog. Used by one thread at a time.
#include "public/ConfigData.h"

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
};

}  // namespace KorvantePublic
