/*
 * Runs the readers' usual open path over a recording inside the checker's child, and carries
 * requests to the checker program over a socket. Send and Receive pass a fixed Request with two or
 * three descriptors as SCM_RIGHTS ancillary data. Run installs the walked image (or none) for the
 * library, opens the file once through HdfManager, and lets an HdfReader read channels, cameras
 * and results. It then has the library count each root dataset's chunks. Return values of the
 * reads are ignored: only getting through them counts.
 */
#include "recording/guard/HdfCheck.h"

#include "public/VisualizationData.h"
#include "recording/HdfDataSet.h"
#include "recording/HdfManager.h"
#include "recording/HdfReader.h"
#include "recording/HdfRows.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfVetting.h"

#include <hdf5.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace HdfCheck {

namespace {

// A buffer of `bytes`, or none where that much memory is not there.
bool Buffer(std::vector<uint8_t>& buffer, uint64_t bytes) {
    // Allocation failures become a false result rather than an exception in the child.
    try {
        buffer.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // A zero-byte request also yields false, so no read is made into an empty buffer.
    return bytes > 0;
}

void Channels(HdfReader& reader) {
    // With true passed to OpenChannels, a failure skips the frame and the timestamp.
    if (!reader.OpenChannels(true)) {
        return;
    }
    const uint32_t mult = reader.GetMult();
    std::vector<uint8_t> frame;
    // The frame is sized from the reader's own sample count, channel count and multiplier, as the
    // readers size it.
    const uint32_t bytes = HdfRows::RawFrameBytes(reader.GetN(), reader.GetNrChn(), mult);
    if (Buffer(frame, bytes)) {
        reader.ReadFrame(mult, frame.data(), bytes);
    }
    reader.ReadTimestamp();
}

void Cameras(HdfReader& reader) {
    const int count = reader.GetCameraCount();
    std::vector<uint8_t> image;
    for (int c = 0; c < count; ++c) {
        // Any result other than 1 skips the camera, and the loop goes on to the next one.
        if (reader.OpenCamera(c) != 1) {
            continue;
        }
        const VisualizationData::CameraInfo info = reader.GetCameraInfo(c);
        if (Buffer(image, info.size)) {
            reader.ReadCameraFrame(c, image.data(), info.size, 0);
        }
        reader.ReadCameraTimestamp(c);
    }
}

void Results(HdfReader& reader) {
    VisualizationProperties& description = *reader.GetProperties();
    description.Lock();
    // Copied under the properties' lock, so the loop below runs without holding it.
    const std::vector<VisualizationProperties::ComputedData> results = description.computedData;
    description.Unlock();
    std::vector<uint8_t> frame;
    for (const auto& result : results) {
        uint32_t samples = 0;
        // Two bytes per int16 sample, multiplied in 64 bits so a large sample count cannot wrap.
        if (reader.OpenExtension(result.name, 0, samples) && Buffer(frame, uint64_t{samples} * 2)) {
            reader.ReadExtensionFrame(reinterpret_cast<int16_t*>(frame.data()), samples, nullptr,
                                      nullptr, true);
        }
    }
}

// Callback for H5Literate. An exception must not unwind through the C library, so a failed push
// returns -1, which stops the iteration.
herr_t Name(hid_t /*group*/, const char* name, const H5L_info_t* /*info*/, void* names) {
    try {
        static_cast<std::vector<std::string>*>(names)->push_back(name);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

// Every chunk of every dataset of the root, as the library's own walk of each index finds them.
void Indexes(HdfManager& manager, int64_t file) {
    // Every library call below runs under the manager's lock.
    HdfLock lock(manager);
    std::vector<std::string> names;
    // Names are gathered first and datasets opened afterwards, so no dataset is open while the
    // group is being iterated. The iteration's result is ignored: whatever names it gave are still
    // checked.
    H5Literate(file, H5_INDEX_NAME, H5_ITER_NATIVE, nullptr, &Name, &names);
    for (const std::string& name : names) {
        const HdfDataSet::Opened opened = HdfDataSet::Describe(file, name);
        if (opened.set < 0) {
            continue;
        }
        const hid_t space = H5Dget_space(opened.set);
        hsize_t chunks = 0;
        if (space >= 0) {
            // Counting the chunks makes the library walk the dataset's whole chunk index. The
            // count itself is not used.
            H5Dget_num_chunks(opened.set, space, &chunks);
            H5Sclose(space);
        }
        H5Dclose(opened.set);
    }
}

// Descriptors a request carries: the file, the verdict's socket, the image's region.
size_t Carried(const Request& request) {
    // Send and Receive both use this, so a request's flags alone decide how many descriptors must
    // arrive.
    return (request.flags & kWithoutWalk) != 0 ? 2 : 3;
}

}  // namespace

bool Send(int control, const Request& request, int file, int verdict, int image) {
    const size_t count = Carried(request);
    msghdr message{};
    iovec part{const_cast<Request*>(&request), sizeof request};
    // Room for three descriptors, but the control length given is only for the count this request
    // carries.
    alignas(cmsghdr) char room[CMSG_SPACE(3 * sizeof(int))] = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = room;
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(count * sizeof(int));
    const int descriptors[3] = {file, verdict, image};
    std::memcpy(CMSG_DATA(header), descriptors, count * sizeof(int));
    ssize_t sent;
    // Retried on EINTR. MSG_NOSIGNAL makes a vanished peer fail with an error instead of raising
    // SIGPIPE, so false is returned.
    while ((sent = ::sendmsg(control, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    // A SOCK_SEQPACKET send is whole or fails, so comparing against sizeof request is enough.
    return sent == static_cast<ssize_t>(sizeof request);
}

int Receive(int control, Request& request, int& file, int& verdict, int& image) {
    msghdr message{};
    iovec part{&request, sizeof request};
    alignas(cmsghdr) char room[CMSG_SPACE(3 * sizeof(int))] = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = room;
    message.msg_controllen = sizeof room;
    ssize_t got;
    // MSG_CMSG_CLOEXEC marks the received descriptors close-on-exec as they arrive.
    while ((got = ::recvmsg(control, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (got <= 0) {
        // Both an orderly end and a reset peer count as the end of the socket.
        return got == 0 || errno == ECONNRESET ? 0 : -1;
    }
    std::vector<int> received;
    // Descriptors from every SCM_RIGHTS header are collected, so a malformed message still has all
    // of them closed below.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int descriptor = -1;
                std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                received.push_back(descriptor);
            }
        }
    }
    // Refused unless the message has exactly the request's size, nothing was truncated, the
    // protocol matches, and the descriptor count is the one its flags require.
    const bool whole = got == static_cast<ssize_t>(sizeof request) &&
                       (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
                       request.protocol == kProtocol && received.size() == Carried(request);
    if (!whole) {
        for (const int descriptor : received) {
            ::close(descriptor);
        }
        return -1;
    }
    file = received[0];
    verdict = received[1];
    // The third descriptor arrives only without kWithoutWalk, otherwise -1.
    image = received.size() > 2 ? received[2] : -1;
    return 1;
}

int Run(int file, int image) {
    if (image >= 0) {
        // The very image the parent walked: the library reads the file's structures from it.
        HdfVetting::Identity identity;
        std::shared_ptr<HdfCheckedFile> checked;
        if (HdfVetting::IdentityOf(file, identity)) {
            // FromRegion takes the image descriptor, so it is closed here only on the branch that
            // does not call it.
            checked = HdfCheckedFile::FromRegion(image, identity);
        } else {
            ::close(image);
        }
        if (!checked) {
            return kNoImage;
        }
        HdfVetting::SetInChecker(std::move(checked));
    } else {
        HdfVetting::SetInChecker(nullptr);
    }
    // The library opens the very file behind the descriptor, whatever its path.
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    HdfManager manager;
    // Open for the whole check: the reader shares it, and the library opens the file once.
    Reason refusal;
    const int64_t opened = manager.OpenToRead(path, &refusal);
    if (opened < 0) {
        // A library refusal is a verdict the asking process meets too, so it returns 0. Any other
        // failure means the image went unchecked.
        return refusal.id == ReasonId::kUnreadable ? 0 : kNoImage;
    }
    {
        HdfReader reader(manager, HdfReader::FilePath{path}, VisualizationData::kRawData);
        if (reader.IsValid()) {
            Channels(reader);
            Cameras(reader);
            Results(reader);
        }
    }
    Indexes(manager, opened);
    // CloseRead runs under the manager's lock, as every library call here does.
    HdfLock lock(manager);
    manager.CloseRead(opened);
    return 0;
}

}  // namespace HdfCheck
