#include "recording/HdfPropertyWriter.h"

#include "platform/Descriptor.h"
#include "platform/RegularFile.h"
#include "recording/HdfManager.h"
#include "recording/guard/HdfRecordingDriver.h"
#include "recording/guard/HdfVetting.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_hook;
std::function<void()> g_beforeOpen;  // guarded by g_hook

void BeforeOpen() {
    std::function<void()> step;
    {
        std::lock_guard<std::mutex> lock(g_hook);
        step = g_beforeOpen;
    }
    if (step) {
        step();
    }
}

// How one value is stored: memory type, element count and the bytes to write.
struct Storage {
    hid_t type = -1;
    hsize_t count = 0;
    const void* bytes = nullptr;
};

bool Describe(const ConfigData& value, Storage& storage) {
    switch (value.type) {
        case ConfigData::kTypeInt:
            storage = {H5T_NATIVE_INT32, 1, &value.intValue};
            return true;
        case ConfigData::kTypeText:
            storage = {H5T_NATIVE_SCHAR, value.data.size(), value.data.data()};
            return true;
        case ConfigData::kTypeDouble:
            storage = {H5T_NATIVE_DOUBLE, 1, &value.doubleValue};
            return true;
        case ConfigData::kTypeIntArray:
        case ConfigData::kTypeDoubleArray:
            // The byte string must hold exactly count elements, or the write would read past it.
            if (!value.IsWellFormedArray()) {
                return false;
            }
            storage = {
                value.type == ConfigData::kTypeIntArray ? H5T_NATIVE_INT32 : H5T_NATIVE_INT64,
                value.count, value.data.data()};
            return true;
        case ConfigData::kTypeUInt64:
            storage = {H5T_NATIVE_UINT64, 1, &value.u64Value};
            return true;
        default:
            return false;
    }
}

bool CreateAttribute(hid_t file, const std::string& name, const Storage& storage) {
    const hsize_t dims[1] = {storage.count};
    const hid_t space = H5Screate_simple(1, dims, nullptr);
    if (space < 0) {
        return false;
    }
    const hid_t attribute = H5Acreate_by_name(file, "/", name.c_str(), storage.type, space,
                                              H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Sclose(space);
    if (attribute < 0) {
        return false;
    }
    const bool written = H5Awrite(attribute, storage.type, storage.bytes) >= 0;
    return H5Aclose(attribute) >= 0 && written;
}

}  // namespace

HdfPropertyWriter::HdfPropertyWriter() = default;

HdfPropertyWriter::HdfPropertyWriter(const std::string& path, HdfManager& manager)
    : m_manager(&manager), m_path(path) {
    // A recording that is written or read in this process is not changed under its user.
    if (!m_manager->ClaimRecording(m_path, true)) {
        m_error = kRecordingOpen;
        return;
    }
    m_claimed = true;
    // Only a regular file is opened, and HDF5 opens the very file checked.
    const RegularFile checked(path, RegularFile::Access::kExisting);
    // A file this process has not opened is vetted first, without the lock.
    const Descriptor readable(HdfVetting::OpenReadable(checked));
    const std::shared_ptr<const HdfCheckedFile> image = HdfVetting::Vet(readable.Get());
    // The library reads the image, whatever the file holds by the time it opens it.
    const Descriptor writable(image ? HdfVetting::OpenWritable(checked) : -1);
    BeforeOpen();
    HdfLock lock(*m_manager);
    hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    if (HdfManager::IsLibraryUsable() && writable.IsOpen() && access >= 0 &&
        H5Pset_fclose_degree(access, H5F_CLOSE_STRONG) >= 0 &&
        HdfRecordingDriver::UseForEditing(access, writable.Get(), image)) {
        m_file = H5Fopen(checked.Name().c_str(), H5F_ACC_RDWR, access);
    }
    if (access >= 0) {
        H5Pclose(access);
    }
    if (m_file > 0) {
        m_opened = true;
    } else {
        m_file = 0;
        m_error = kOpenFailed;
    }
}

HdfPropertyWriter::~HdfPropertyWriter() {
    if (m_manager) {
        if (m_opened) {
            HdfLock lock(*m_manager);
            H5Fclose(m_file);
        }
        if (m_claimed) {
            m_manager->ReleaseRecording(m_path, true);
        }
    }
}

void HdfPropertyWriter::SetFile(hid_t file) {
    m_file = file;
    m_attached = true;
}

void HdfPropertyWriter::SetBeforeOpen(std::function<void()> step) {
    std::lock_guard<std::mutex> lock(g_hook);
    g_beforeOpen = std::move(step);
}

bool HdfPropertyWriter::Flushed(bool done) {
    // Changes wait in the library's cache until they are flushed: a write that fails there
    // fails the operation, not the close, which nobody hears of.
    const bool flushed = !m_opened || H5Fflush(m_file, H5F_SCOPE_LOCAL) >= 0;
    return done && flushed;
}

bool HdfPropertyWriter::WriteAttribute(const std::string& name, const ConfigData& value) {
    if (m_manager) {
        HdfLock lock(*m_manager);
        return Flushed(Write(name, value));
    }
    return Write(name, value);
}

bool HdfPropertyWriter::ReplaceAttribute(const std::string& name, const ConfigData& oldValue,
                                         const ConfigData& newValue) {
    if (m_manager) {
        HdfLock lock(*m_manager);
        return Flushed(Replace(name, oldValue, newValue));
    }
    return Replace(name, oldValue, newValue);
}

bool HdfPropertyWriter::WriteProperties(const ParameterMap& properties) {
    bool all = true;
    for (const auto& [name, value] : properties) {
        all = WriteAttribute(name, value) && all;
    }
    return all;
}

bool HdfPropertyWriter::UpdateProperties(const ParameterMap& properties) {
    if (m_manager) {
        HdfLock lock(*m_manager);
        return Flushed(Update(properties));
    }
    return Update(properties);
}

bool HdfPropertyWriter::Write(const std::string& name, const ConfigData& value) {
    Storage storage;
    return HasFile() && Describe(value, storage) && CreateAttribute(m_file, name, storage);
}

bool HdfPropertyWriter::Replace(const std::string& name, const ConfigData& oldValue,
                                const ConfigData& newValue) {
    if (!HasFile()) {
        return false;
    }
    const hid_t attribute = H5Aopen_by_name(m_file, "/", name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    if (attribute < 0) {
        return false;
    }
    Storage storage;
    if (oldValue.type != newValue.type || newValue.type == ConfigData::kTypeUInt64 ||
        !Describe(newValue, storage)) {
        H5Aclose(attribute);
        return false;
    }
    // The stored length decides, not the old value's: writing more elements than the memory
    // value holds would read past it.
    hssize_t stored = -1;
    const hid_t space = H5Aget_space(attribute);
    if (space >= 0) {
        stored = H5Sget_simple_extent_npoints(space);
        H5Sclose(space);
    }
    const bool scalar =
        newValue.type == ConfigData::kTypeInt || newValue.type == ConfigData::kTypeDouble;
    if (stored < 0 || (scalar && stored != 1)) {
        H5Aclose(attribute);
        return false;
    }
    if (static_cast<hsize_t>(stored) == storage.count) {
        const bool written = H5Awrite(attribute, storage.type, storage.bytes) >= 0;
        return H5Aclose(attribute) >= 0 && written;
    }
    if (H5Aclose(attribute) < 0 || H5Adelete_by_name(m_file, "/", name.c_str(), H5P_DEFAULT) < 0) {
        return false;
    }
    return CreateAttribute(m_file, name, storage);
}

bool HdfPropertyWriter::Update(const ParameterMap& properties) {
    if (!HasFile()) {
        return false;
    }
    bool all = true;
    for (const auto& [name, value] : properties) {
        const htri_t exists = H5Aexists_by_name(m_file, "/", name.c_str(), H5P_DEFAULT);
        if (exists < 0 ||
            (exists > 0 && H5Adelete_by_name(m_file, "/", name.c_str(), H5P_DEFAULT) < 0)) {
            all = false;
            continue;
        }
        all = Write(name, value) && all;
    }
    return all;
}
