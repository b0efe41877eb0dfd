/*
 * Lists video capture devices by walking the class folder and turning each "videoN" entry into a
 * VideoDevice with its card name. The matching device node is then asked for its capabilities. An
 * entry is dropped when its name is unreadable or empty, or when its node reports no video
 * capture. When the node cannot be asked, the entry is dropped only if sysfs gives it an index
 * other than 0. An error while iterating ends the walk with what was found so far, and the result
 * is sorted by N.
 */
#include "platform/VideoDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kNodePrefix = "video";

// N of "videoN", or -1.
int32_t NodeNumber(const std::string& entry) {
    const std::string prefix = kNodePrefix;
    // At most six digits keep the number below 10^6, so the int32_t cannot overflow. "video"
    // alone, "videoX" and "video1234567" all give -1.
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.size() - prefix.size() > 6) {
        return -1;
    }
    int32_t number = 0;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(entry[i]))) {
            return -1;
        }
        number = number * 10 + (entry[i] - '0');
    }
    return number;
}

bool ReadFirstLine(const fs::path& file, std::string& line) {
    std::ifstream in(file);
    if (!in || !std::getline(in, line)) {
        return false;
    }
    // Trailing blanks and line ends are stripped, so "card name \r" reads as "card name".
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\n')) {
        line.pop_back();
    }
    return true;
}

// 1 captures video, 0 does not, -1 the node could not be asked.
int CapturesVideo(const fs::path& node) {
    // O_NONBLOCK keeps the open from waiting on the device; the node is only queried, never read.
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    v4l2_capability capability{};
    const int result = ::ioctl(fd, VIDIOC_QUERYCAP, &capability);
    ::close(fd);
    if (result != 0) {
        return -1;
    }
    // When the driver sets V4L2_CAP_DEVICE_CAPS, device_caps describes this node alone.
    // capabilities covers the whole device, which may capture through a sibling node.
    const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                              ? capability.device_caps
                              : capability.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 ? 1 : 0;
}

}  // namespace

std::vector<VideoDevice> VideoDevices::List(const std::string& classRoot,
                                            const std::string& deviceFolder) {
    std::vector<VideoDevice> devices;
    std::error_code error;
    for (fs::directory_iterator it(classRoot, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        const int32_t number = NodeNumber(entry);
        if (number < 0) {
            continue;
        }
        VideoDevice device;
        device.index = number;
        if (!ReadFirstLine(it->path() / "name", device.name) || device.name.empty()) {
            continue;
        }
        // The node is looked up under the same entry name, so classRoot/video2 pairs with
        // deviceFolder/video2.
        const int captures = CapturesVideo(fs::path(deviceFolder) / entry);
        if (captures == 0) {
            continue;
        }
        if (captures < 0) {
            std::string index;
            // A missing or unreadable index file keeps the entry; only an index other than "0"
            // drops it.
            if (ReadFirstLine(it->path() / "index", index) && index != "0") {
                continue;
            }
        }
        devices.push_back(device);
    }
    std::sort(devices.begin(), devices.end(),
              [](const VideoDevice& a, const VideoDevice& b) { return a.index < b.index; });
    return devices;
}
