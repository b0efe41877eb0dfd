#pragma once
// Abstract source of named computation parameters: the settings clients gave a device, or
// the attributes of a recording. Implementers guard their own state.
#include "public/ConfigData.h"

#include <string>

class ConfigReader {
public:
    // Receives, after a successful parse of one level, the parameters of that level that were
    // absent, each with the value the parser took for it.
    virtual void AddDefaults(std::map<std::string, ConfigData>& defaults) = 0;
    // Copies the parameter of that name into value; false when the source does not hold it.
    virtual bool GetConfig(const std::string& name, ConfigData& value) = 0;

protected:
    // Never deleted through this interface.
    ~ConfigReader() = default;
};
