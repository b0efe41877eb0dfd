#pragma once
// The video capture devices of the machine, found in the video4linux class folder of sysfs:
// one entry "videoN" per device node, N being the number that OpenCV opens. Both folders can be
// given, so tests can lay out a tree of their own.
#include <cstdint>
#include <string>
#include <vector>

struct VideoDevice {
    int32_t index = 0;  // N of /dev/videoN
    std::string name;   // the card name
};

class VideoDevices {
public:
    static constexpr const char* kClassRoot = "/sys/class/video4linux";
    static constexpr const char* kDeviceFolder = "/dev";

    // Capture devices in node-number order. A node that opens is asked for its capabilities
    // and must capture video; one that does not open counts when sysfs gives it index 0 (the
    // first node of its device). Entries without a readable name are skipped.
    static std::vector<VideoDevice> List(const std::string& classRoot,
                                         const std::string& deviceFolder);
};
