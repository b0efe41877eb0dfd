// The capture plug-in: OpenCV's video input behind the Capture interface.
#include "acquisition/Capture.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace {

// Each method forwards to the one cv::VideoCapture member, so the Capture interface sees exactly
// what OpenCV reports.
class OpenCvCapture : public Capture {
public:
    // A non-null sequence opens it as an image sequence; otherwise the device at index opens
    // through Video4Linux2. A failed open is not reported here, only through IsOpened.
    OpenCvCapture(const char* sequence, int32_t index)
        : m_capture(sequence != nullptr ? cv::VideoCapture(sequence, cv::CAP_IMAGES)
                                        : cv::VideoCapture(index, cv::CAP_V4L2)) {}

    bool IsOpened() const override { return m_capture.isOpened(); }
    // Only a request: the backend may settle on another size, so Width and Height read back the
    // size in use.
    void RequestSize(int32_t width, int32_t height) override {
        m_capture.set(cv::CAP_PROP_FRAME_WIDTH, width);
        m_capture.set(cv::CAP_PROP_FRAME_HEIGHT, height);
    }
    int32_t Width() const override {
        return static_cast<int32_t>(m_capture.get(cv::CAP_PROP_FRAME_WIDTH));
    }
    int32_t Height() const override {
        return static_cast<int32_t>(m_capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    }
    bool Read(cv::Mat& frame) override { return m_capture.read(frame); }

private:
    cv::VideoCapture m_capture;
};

}  // namespace

// C linkage and default visibility keep this name findable in the built plug-in. The object is
// returned even when it did not open, so the caller checks IsOpened and owns the pointer.
extern "C" __attribute__((visibility("default"))) Capture* KorvanteOpenCapture(const char* sequence,
                                                                               int32_t index) {
    return new OpenCvCapture(sequence, index);
}
