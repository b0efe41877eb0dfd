// The file sink against real sockets on 127.0.0.1 and real recordings read back with h5py: the
// test plays the ports (a raw port appending timestamps, an extension port), the sink connects
// to them as a client and records what they send.
#include "access/FileSink.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "support/Loopback.h"
#include "support/RecordingFolder.h"
#include "support/SharedConstants.h"

namespace {

constexpr uint32_t kSamples = 100;
constexpr uint32_t kFrames = 30;

// A port as the sink sees it: listens on 127.0.0.1 and takes one peer.
class TestPort {
public:
    TestPort() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_listener, 1) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~TestPort() {
        Close();
        ::close(m_listener);
    }
    bool Accept() {
        pollfd wait{m_listener, POLLIN, 0};
        if (::poll(&wait, 1, WaitBound::kInProcessMs) != 1) {
            return false;
        }
        m_peer = ::accept(m_listener, nullptr, nullptr);
        return m_peer >= 0;
    }
    bool Send(const void* bytes, size_t length) {
        return Loopback::WriteAll(m_peer, bytes, length);
    }
    // Ends the stream after what was sent and waits until the sink has taken all of it (its end
    // of the connection closes once it has read to the end).
    bool Finish() {
        ::shutdown(m_peer, SHUT_WR);
        pollfd wait{m_peer, POLLIN, 0};
        char byte = 0;
        const bool closed =
            ::poll(&wait, 1, WaitBound::kInProcessMs) == 1 && ::recv(m_peer, &byte, 1, 0) == 0;
        Close();
        return closed;
    }
    void Close() {
        if (m_peer >= 0) {
            ::close(m_peer);
            m_peer = -1;
        }
    }
    int GetPort() const { return m_port; }

private:
    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
};

class FileSinkTest : public RecordingFolder {
protected:
    std::shared_ptr<FileSink> MakeSink(const std::vector<DataPortInfo>& ports) {
        return std::make_shared<FileSink>("sink", SmallScene::kNrChn, SmallScene::kN,
                                          SmallScene::kMult, nullptr, m_observer.get(), ports,
                                          std::vector<HdfVideoInfo>());
    }
};

TEST_F(FileSinkTest, RecordsRawFramesWithTheirTimestampsAndSplitExtensionValues) {
    TestPort raw;
    TestPort extension;
    ASSERT_NE(raw.GetPort(), 0);
    const std::vector<DataPortInfo> ports = {
        {"127.0.0.1", raw.GetPort(), "", DataPortInfo::kRawFrames, SmallScene::kFrameBytes, false},
        {"127.0.0.1", extension.GetPort(), "RangeProfile", DataPortInfo::kExtensionValues, kSamples,
         true},
        // An empty block cannot be received: that port is left out, the others are recorded.
        {"127.0.0.1", extension.GetPort(), "Empty", DataPortInfo::kRawFrames, 0, false}};
    std::shared_ptr<FileSink> sink = MakeSink(ports);
    ASSERT_TRUE(sink->IsValid());
    sink->SetExtension("lib/path", true);
    std::thread thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(sink));
    ASSERT_TRUE(raw.Accept());
    ASSERT_TRUE(extension.Accept());

    std::vector<uint8_t> frame;
    std::vector<int16_t> values;
    std::vector<uint64_t> stamps;
    for (uint32_t f = 0; f < kFrames; ++f) {
        RecordingPattern::FillFrame(frame, f, SmallScene::kN, SmallScene::kNrChn,
                                    SmallScene::kMult);
        const uint64_t stamp = RecordingPattern::Timestamp(f);
        std::memcpy(frame.data() + frame.size() - 8, &stamp, 8);  // as a port appends it
        stamps.push_back(stamp);
        ASSERT_TRUE(raw.Send(frame.data(), frame.size()));
        RecordingPattern::FillComputed(values, f, kSamples);
        ASSERT_TRUE(extension.Send(values.data(), values.size() * 2));
    }
    // The further port ends first and its sink takes everything; the raw port's end then ends
    // the sink's own thread.
    ASSERT_TRUE(extension.Finish());
    raw.Close();
    thread.join();
    sink.reset();

    std::ostringstream json;
    json << "{\"n\": " << SmallScene::kN << ", \"nrChn\": " << SmallScene::kNrChn
         << ", \"mult\": " << SmallScene::kMult << ", \"frames\": " << kFrames
         << ", \"raw\": true, \"standard\": true, "
         << "\"fileName\": \"sink.h5\", \"measurementStart\": true, \"properties\": [], "
         << "\"stamps\": [";
    for (size_t i = 0; i < stamps.size(); ++i) {
        json << (i ? ", " : "") << stamps[i];
    }
    json << "], \"stampTail\": [";
    for (size_t i = 0; i < stamps.size(); ++i) {
        json << (i ? ", " : "") << stamps[i];
    }
    json << "], \"extension\": {\"name\": \"RangeProfile\", \"path\": \"lib/path\", \"samples\": "
         << kSamples << ", \"split\": true, \"count\": " << SmallScene::kNrChn
         << ", \"cols\": " << kSamples / SmallScene::kNrChn << ", \"frames\": " << kFrames << "}}";
    bool passed = false;
    const std::string output = Check(m_folder + "/sink.h5", json.str(), &passed);
    EXPECT_TRUE(passed) << output;
}

TEST_F(FileSinkTest, PortListsThatCannotBeRecordedGiveNoValidSinkAndNoFile) {
    const std::vector<std::vector<DataPortInfo>> lists = {
        {},
        {{"127.0.0.1", 1, "cam", DataPortInfo::kCameraFrames, 12, false},
         {"127.0.0.1", 2, "", DataPortInfo::kRawFrames, SmallScene::kFrameBytes, false}}};
    for (const auto& list : lists) {
        EXPECT_FALSE(MakeSink(list)->IsValid()) << list.size();
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/sink.h5"));
}

TEST_F(FileSinkTest, StopEndsThePortsThatDoNotCloseAndTheRecordingIsComplete) {
    TestPort raw;
    TestPort extension;
    const std::vector<DataPortInfo> ports = {
        {"127.0.0.1", raw.GetPort(), "", DataPortInfo::kRawFrames, SmallScene::kFrameBytes, false},
        {"127.0.0.1", extension.GetPort(), "RangeProfile", DataPortInfo::kExtensionValues, kSamples,
         false}};
    std::shared_ptr<FileSink> sink = MakeSink(ports);
    ASSERT_TRUE(sink->IsValid());
    std::thread thread(ThreadEntry, std::static_pointer_cast<ThreadBase>(sink));
    ASSERT_TRUE(raw.Accept());
    ASSERT_TRUE(extension.Accept());
    // Neither port sends nor closes; a stop ends the further port, the raw port's end the rest.
    sink->Stop();
    raw.Close();
    thread.join();
    sink.reset();
    std::ostringstream json;
    json << "{\"n\": " << SmallScene::kN << ", \"nrChn\": " << SmallScene::kNrChn
         << ", \"mult\": " << SmallScene::kMult
         << ", \"frames\": 0, \"raw\": true, \"standard\": true, \"fileName\": \"sink.h5\", "
         << "\"measurementStart\": false, \"properties\": [], \"extension\": "
         << "{\"name\": \"RangeProfile\", \"path\": \"\", \"samples\": " << kSamples
         << ", \"split\": false, \"count\": 1, \"cols\": " << kSamples << ", \"frames\": 0}}";
    bool passed = false;
    const std::string output = Check(m_folder + "/sink.h5", json.str(), &passed);
    EXPECT_TRUE(passed) << output;
}

}  // namespace
