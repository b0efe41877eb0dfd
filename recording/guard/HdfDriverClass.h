#pragma once
// What the program's own HDF5 file drivers (the recording reader's and the writer's) share: the
// class table the library registers, and the copies of the info a file access list carries.
#include <hdf5.h>
#include <sys/types.h>

#include <new>

namespace HdfDriverClass {

// Addresses a driver takes: those of an off_t, as the library's own POSIX driver.
constexpr haddr_t kMaxAddress = (haddr_t{1} << (8 * sizeof(off_t) - 1)) - 1;

// A file access list's info of type Info, copied and freed with the list.
template <typename Info>
void* CopyInfo(const void* info) {
    if (info == nullptr) {
        return nullptr;
    }
    return new (std::nothrow) Info(*static_cast<const Info*>(info));
}

template <typename Info>
herr_t FreeInfo(void* info) {
    delete static_cast<Info*>(info);
    return 0;
}

// What a driver does itself; everything else of the table the library does as for its own.
struct Calls {
    void* (*getInfo)(H5FD_t*);
    H5FD_t* (*open)(const char*, unsigned, hid_t, haddr_t);
    herr_t (*close)(H5FD_t*);
    int (*compare)(const H5FD_t*, const H5FD_t*);
    herr_t (*query)(const H5FD_t*, unsigned long*);
    haddr_t (*getEoa)(const H5FD_t*, H5FD_mem_t);
    herr_t (*setEoa)(H5FD_t*, H5FD_mem_t, haddr_t);
    haddr_t (*getEof)(const H5FD_t*, H5FD_mem_t);
    herr_t (*getHandle)(H5FD_t*, hid_t, void**);
    herr_t (*read)(H5FD_t*, H5FD_mem_t, hid_t, haddr_t, size_t, void*);
    herr_t (*write)(H5FD_t*, H5FD_mem_t, hid_t, haddr_t, size_t, const void*);
    herr_t (*flush)(H5FD_t*, hid_t, hbool_t);
    herr_t (*truncate)(H5FD_t*, hid_t, hbool_t);
    herr_t (*lock)(H5FD_t*, hbool_t);
    herr_t (*unlock)(H5FD_t*);
};

// The table of a driver named `name` whose file access lists carry an Info.
template <typename Info>
H5FD_class_t Table(const char* name, const Calls& calls) {
    return H5FD_class_t{
        name,
        kMaxAddress,
        H5F_CLOSE_WEAK,
        nullptr,  // terminate
        nullptr,  // sb_size
        nullptr,  // sb_encode
        nullptr,  // sb_decode
        sizeof(Info),
        calls.getInfo,
        CopyInfo<Info>,
        FreeInfo<Info>,
        0,        // dxpl_size
        nullptr,  // dxpl_copy
        nullptr,  // dxpl_free
        calls.open,
        calls.close,
        calls.compare,
        calls.query,
        nullptr,  // get_type_map
        nullptr,  // alloc
        nullptr,  // free
        calls.getEoa,
        calls.setEoa,
        calls.getEof,
        calls.getHandle,
        calls.read,
        calls.write,
        calls.flush,
        calls.truncate,
        calls.lock,
        calls.unlock,
        H5FD_FLMAP_DICHOTOMY,
    };
}

}  // namespace HdfDriverClass
