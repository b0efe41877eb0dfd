// The recording description: general properties, channel datasets, computed results, camera
// streams and attributes, from recordings of this writer and from files of older layouts.
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfWriter.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"

#include <gtest/gtest.h>

#include <hdf5.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Builds files of other layouts with the HDF5 library directly.
class RawFile {
public:
    explicit RawFile(const std::string& path) {
        m_file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    }
    ~RawFile() { H5Fclose(m_file); }

    void Text(const std::string& name, const std::string& text) {
        Attribute(name, H5T_NATIVE_SCHAR, {text.size()}, text.data());
    }
    void Int(const std::string& name, int32_t value) {
        Attribute(name, H5T_NATIVE_INT32, {1}, &value);
    }
    void Attribute(const std::string& name, hid_t type, std::vector<hsize_t> dims,
                   const void* bytes) {
        const hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
        const hid_t attribute =
            H5Acreate2(m_file, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
        H5Awrite(attribute, type, bytes);
        H5Aclose(attribute);
        H5Sclose(space);
    }
    void DataSet(const std::string& name, hsize_t rows) {
        const hsize_t dims[2] = {rows, 4};
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        const hid_t set = H5Dcreate2(m_file, name.c_str(), H5T_NATIVE_UINT8, space, H5P_DEFAULT,
                                     H5P_DEFAULT, H5P_DEFAULT);
        H5Dclose(set);
        H5Sclose(space);
    }
    // A camera stream as the writers write it, its bytes zeros: with packets, a table of one
    // entry of `width` bytes an image (the older layouts); else `rows` rows of `width` bytes in
    // chunks of `chunkRows` (the current one). Beside it its time table, one entry an image.
    void Stream(const std::string& name, hsize_t rows, hsize_t width, hsize_t chunkRows,
                bool packets, hsize_t images) {
        const hid_t type =
            packets ? H5Tarray_create2(H5T_NATIVE_UINT8, 1, &width) : H5Tcopy(H5T_NATIVE_UINT8);
        const hsize_t dims[2] = {rows, width};
        Chunked(name, type, packets ? 1 : 2, dims, chunkRows);
        H5Tclose(type);
        Chunked(name + "Time_ms", H5T_NATIVE_UINT64, 1, &images, 1);
    }

private:
    void Chunked(const std::string& name, hid_t type, int rank, const hsize_t* dims,
                 hsize_t chunkRows) {
        const hsize_t chunk[2] = {chunkRows, rank == 2 ? dims[1] : 1};
        const hid_t space = H5Screate_simple(rank, dims, nullptr);
        const hid_t list = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(list, rank, chunk);
        const hid_t set =
            H5Dcreate2(m_file, name.c_str(), type, space, H5P_DEFAULT, list, H5P_DEFAULT);
        const std::vector<uint8_t> zeros(H5Tget_size(type) * dims[0] * (rank == 2 ? dims[1] : 1));
        H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, zeros.data());
        H5Dclose(set);
        H5Pclose(list);
        H5Sclose(space);
    }

    hid_t m_file;
};

std::vector<std::string> ChannelNames(const HdfPropertyReader& reader) {
    std::vector<std::string> names;
    for (const auto& entry : reader.channelDatasets) {
        names.push_back(entry.name);
    }
    return names;
}

TEST_F(RecordingFolder, DescribesARecordingOfThisWriter) {
    ParameterMap properties = {
        {"Extension_RangeProfile_Param", ConfigData::DoubleArray({1.5, 2.5})},
        {"fStrt", ConfigData::Double(76e9)}};
    {
        HdfWriter writer(m_observer->GetHdfManager());
        ASSERT_TRUE(writer.Create("desc.h5", 12, 16, 2, properties, false, {}, true, true));
        ASSERT_TRUE(writer.CreateExtensionDataSets("lib/rp", 48, true, "RangeProfile"));
        std::vector<uint8_t> frame;
        std::vector<int16_t> computed;
        for (uint64_t f = 0; f < 7; ++f) {
            RecordingPattern::FillFrame(frame, f, 16, 12, 2);
            const uint64_t stamp = RecordingPattern::Timestamp(f);
            writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()), &stamp);
            RecordingPattern::FillComputed(computed, f, 48);
            writer.WriteExtensionFrame(computed.data(), 48);
        }
    }
    HdfPropertyReader reader(true, m_folder + "/desc.h5", m_observer->GetHdfManager());
    ASSERT_TRUE(reader.IsOpened());
    EXPECT_EQ(reader.GetStatus(), 0);
    EXPECT_TRUE(reader.setUp);
    EXPECT_EQ(reader.general["Name"].data, "desc.h5");
    EXPECT_EQ(reader.general["Path"].data, m_folder);
    EXPECT_EQ(reader.general["N"].intValue, 16);
    EXPECT_EQ(reader.general["NrChn"].intValue, 12);
    EXPECT_EQ(reader.general["Mult"].intValue, 2);
    EXPECT_EQ(reader.general["Version"].data, "3.0.0");
    EXPECT_TRUE(HasShape(reader.general["Time"].data, "####-##-## ##:##:##"));
    EXPECT_TRUE(HasShape(reader.general["MeasStrt"].data, "####-##-## ##:##:## +ms"));
    EXPECT_GT(reader.GetMeasurementStart(), 1500000000000u);
    EXPECT_EQ(reader.GetN(), 16u);
    EXPECT_EQ(reader.GetNrChn(), 12u);
    EXPECT_EQ(reader.GetMult(), 2u);
    EXPECT_EQ(ChannelNames(reader),
              (std::vector<std::string>{"Chn1", "Chn10", "Chn11", "Chn12", "Chn2", "Chn3", "Chn4",
                                        "Chn5", "Chn6", "Chn7", "Chn8", "Chn9", "ChnTime"}));
    EXPECT_EQ(reader.GetEntryCount(), 14u);
    ASSERT_EQ(reader.computedData.size(), 1u);
    const auto& computed = reader.computedData[0];
    EXPECT_EQ(computed.name, "RangeProfile");
    EXPECT_EQ(computed.frameCount, 7u);
    EXPECT_EQ(computed.size, 48u);
    EXPECT_EQ(computed.split, 12u);
    EXPECT_EQ(computed.path, "lib/rp");
    EXPECT_EQ(computed.parameters, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(computed.parameterCount, 2);
    // Only the plain attributes are listed; the format's own are shown elsewhere.
    std::vector<std::string> names;
    for (const auto& [name, value] : reader.attributes) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"fStrt"}));
    std::vector<VisualizationData::DataType> kinds;
    reader.GetAvailableData(kinds);
    EXPECT_EQ(kinds, (std::vector<VisualizationData::DataType>{VisualizationData::kRawData,
                                                               VisualizationData::kRangeProfile}));
    int major = 0, minor = 0, patch = 0;
    reader.GetVersion(major, minor, patch);
    EXPECT_EQ(major * 100 + minor * 10 + patch, 300);
    EXPECT_TRUE(reader.IsCurrentVersion());
}

TEST_F(RecordingFolder, DescribesAnOlderFileWithoutVersion) {
    {
        RawFile file("old.h5");
        file.Int("N", 64);  // short names are not the general properties
        file.Int("Mult", 8);
        file.Text("Gain", "42");
        file.Text("Ratio", "0.500000");
        file.Text("Label", "0.5");
        file.Int("Video_Cols", 4);
        file.Int("Video_Rows", 3);
        file.Int("Video_Channels", 3);
        file.Int("Video_Type", 16);  // 8-bit, three channels
        file.Int("Video_Rate", 15);
        file.DataSet("Chn1", 5);
        file.Stream("Front", 6, 36, 1, true, 6);  // a camera stream, whatever its name
        const int32_t grid[4] = {1, 2, 3, 4};
        file.Attribute("Grid", H5T_NATIVE_INT32, {2, 2}, grid);
    }
    HdfPropertyReader reader(true, "old.h5", m_observer->GetHdfManager());
    EXPECT_EQ(reader.general["Version"].data, "1.0.0");
    EXPECT_EQ(reader.general.count("N"), 0u);
    EXPECT_EQ(reader.general.count("Mult"), 0u);
    EXPECT_EQ(reader.general["Path"].data, "old.h5");  // no folder part in the path given
    EXPECT_FALSE(reader.IsCurrentVersion());
    EXPECT_EQ(reader.attributes.count("N"), 0u);
    EXPECT_EQ(reader.attributes["Gain"].type, ConfigData::kTypeInt);
    EXPECT_EQ(reader.attributes["Gain"].intValue, 42);
    EXPECT_EQ(reader.attributes["Ratio"].type, ConfigData::kTypeDouble);
    EXPECT_EQ(reader.attributes["Label"].type, ConfigData::kTypeText);
    EXPECT_EQ(reader.attributes["Grid"].type, 0);  // not one-dimensional
    EXPECT_EQ(reader.attributes.count("Video_Cols"), 0u);
    ASSERT_EQ(reader.cameraStreams.size(), 1u);
    const auto& camera = reader.cameraStreams[0];
    EXPECT_EQ(camera.name, "Front");
    EXPECT_EQ(camera.frameCount, 6u);  // a packet table: one packet per frame
    EXPECT_EQ(camera.cols, 4u);
    EXPECT_EQ(camera.rows, 3u);
    EXPECT_EQ(camera.typeName, "CV_8UC3");
    EXPECT_EQ(camera.frameBytes, 36u);
    EXPECT_EQ(camera.rate, 15u);
}

TEST_F(RecordingFolder, DescribesVersionTwoAndThreeCameraLayouts) {
    {
        RawFile file("two.h5");
        file.Text("Korvante_Version", "2.1.0");
        file.DataSet("Chn1", 3);
    }
    HdfPropertyReader two(true, "two.h5", m_observer->GetHdfManager());
    int major = 0, minor = 0, patch = 0;
    two.GetVersion(major, minor, patch);
    EXPECT_EQ(major * 100 + minor * 10 + patch, 210);
    EXPECT_EQ(two.GetMajorVersion(), 2);
    {
        RawFile file("three.h5");
        // A version text far longer than any buffer a reader might keep for it.
        file.Text("Korvante_Version", "3.0.0" + std::string(5000, ' '));
        file.Stream("Cam", 12, 4, 4, false, 3);  // 3 frames of 2 columns by 2 channels
        file.Int("Cam_Cols", 2);
        file.Int("Cam_Channels", 2);
        file.Int("Cam_Rows", 4);
        file.Int("Cam_Type", 0);
        file.DataSet("Still", 5);
        file.Int("Still_Cols", 0);  // must not divide by zero
        const uint64_t starts[2] = {1, 2};
        file.Attribute("Korvante_MeasurementStart_ms", H5T_NATIVE_UINT64, {2}, starts);
    }
    HdfPropertyReader three(true, "three.h5", m_observer->GetHdfManager());
    EXPECT_EQ(three.GetMajorVersion(), 3);
    ASSERT_EQ(three.cameraStreams.size(), 1u);
    EXPECT_EQ(three.cameraStreams[0].name, "Cam");
    EXPECT_EQ(three.cameraStreams[0].frameCount, 3u);
    // A stream whose attributes give no image is left out, saying so.
    ASSERT_EQ(three.RefusedCameras().size(), 1u);
    EXPECT_EQ(three.RefusedCameras()[0].name, "Still");
    EXPECT_EQ(ServerReasonText::Fill(three.RefusedCameras()[0].why),
              "its attributes Still_Rows, _Cols, _Channels and _Type give no image a recording "
              "holds.");
    EXPECT_EQ(three.GetMeasurementStart(), 0u);  // not a single value: taken as missing
    EXPECT_EQ(three.general.count("MeasStrt"), 0u);
}

TEST_F(RecordingFolder, ComputedResultsAreListedByKind) {
    {
        RawFile file("kinds.h5");
        file.DataSet("Extension_DetectionList", 2);
        file.DataSet("Extension_Extension1", 2);
        file.DataSet("Extension_Extension2", 2);
        file.DataSet("Extension_TargetTracker", 4);
        file.Text("Extension_TargetTracker_Path", "tt");
        file.Int("Extension_TargetTracker_Size", 96);
    }
    HdfPropertyReader reader(true, "kinds.h5", m_observer->GetHdfManager());
    std::vector<VisualizationData::DataType> kinds;
    reader.GetAvailableData(kinds);
    EXPECT_EQ(kinds, (std::vector<VisualizationData::DataType>{VisualizationData::kDetectionList,
                                                               VisualizationData::kExtensionData,
                                                               VisualizationData::kTargetTracker}));
    ASSERT_EQ(reader.computedData.size(), 3u);
    EXPECT_EQ(reader.computedData[2].path, "tt");
    EXPECT_EQ(reader.computedData[2].size, 96u);
    EXPECT_EQ(reader.computedData[2].frameCount, 4u);
    EXPECT_TRUE(reader.attributes.empty());
}

// A reader of names (a replay's, the file browser's) holds no value of a plain attribute and
// reads one exactly when asked; the attributes it interprets itself it reads as any reader.
TEST_F(RecordingFolder, AReaderOfNamesReadsAPlainValueOnlyWhenAsked) {
    std::vector<int64_t> bits(1000);
    const double lowest = -std::numeric_limits<double>::max();
    std::memcpy(bits.data(), &lowest, 8);
    std::fill(bits.begin() + 1, bits.end(), bits[0]);
    {
        RawFile file("names.h5");
        file.Attribute("Big", H5T_NATIVE_INT64, {bits.size()}, bits.data());
        file.Text("Gain", "42");
        file.Int("Video_Cols", 4);
        file.Int("Video_Rows", 3);
        file.Int("Video_Channels", 1);
        file.Int("Video_Type", 0);
        file.Stream("Front", 6, 12, 1, true, 6);
        file.DataSet("Extension_RangeProfile", 2);
        file.Int("Extension_RangeProfile_Size", 48);
    }
    HdfPropertyReader names(true, "names.h5", m_observer->GetHdfManager(),
                            HdfPropertyReader::Scope::kNames);
    ASSERT_TRUE(names.IsOpened());
    EXPECT_EQ(names.GetOpenError(), "");
    EXPECT_TRUE(names.attributes.empty());
    EXPECT_EQ(names.cameraStreams.at(0).cols, 4u);
    EXPECT_EQ(names.computedData.at(0).size, 48u);
    EXPECT_TRUE(names.HasPlainAttribute("Big"));
    EXPECT_FALSE(names.HasPlainAttribute("Video_Cols"));
    ConfigData value;
    EXPECT_FALSE(names.ReadPlainAttribute("Video_Cols", value));
    EXPECT_FALSE(names.ReadPlainAttribute("Absent", value));
    ASSERT_TRUE(names.ReadPlainAttribute("Big", value));
    EXPECT_EQ(value.type, ConfigData::kTypeDoubleArray);
    EXPECT_EQ(value.count, 1000u);
    EXPECT_EQ(value.data, std::string(reinterpret_cast<const char*>(bits.data()), 8000));
    EXPECT_TRUE(names.attributes.empty());  // nothing is kept
    // Shown whole, it holds what a reader of values holds.
    names.ReadPlainValues();
    HdfPropertyReader values(true, "names.h5", m_observer->GetHdfManager());
    ASSERT_EQ(names.attributes.size(), 2u);
    ASSERT_EQ(values.attributes.size(), 2u);
    for (const auto& [name, read] : values.attributes) {
        EXPECT_EQ(names.attributes[name].type, read.type) << name;
        EXPECT_EQ(names.attributes[name].data, read.data) << name;
        EXPECT_EQ(names.attributes[name].intValue, read.intValue) << name;
    }
}

TEST_F(RecordingFolder, FileThatCannotBeOpenedIsDescribedAsSuch) {
    HdfPropertyReader reader(true, "rec/missing.h5", m_observer->GetHdfManager());
    EXPECT_FALSE(reader.IsOpened());
    // What a client replaying it is told.
    EXPECT_EQ(reader.GetOpenError(), "File rec/missing.h5 couldn't be opened.");
    EXPECT_EQ(reader.GetStatus(), -1);
    EXPECT_EQ(reader.general["Status"].data, HdfPropertyReader::kOpenFailed);
    EXPECT_EQ(reader.general["Name"].data, "missing.h5");
    EXPECT_EQ(reader.general["Path"].data, "rec");
    EXPECT_EQ(reader.general.size(), 3u);
}

// Recordings whose data lives outside the file, and one whose root attributes do not all
// decode, are described as files that could not be opened: nothing of them is listed.
TEST_F(RecordingFolder, RecordingsReadingOutsideThemselvesOrUndecodableAreNotDescribed) {
    const std::vector<std::string> fixtures = {"chn_external", "chn_virtual", "chn_external_link",
                                               "chn_soft_to_external", "root_attribute_damaged"};
    ASSERT_EQ(RecordingFixtures::Make(m_folder, fixtures), "");
    for (const std::string& fixture : fixtures) {
        HdfPropertyReader reader(true, fixture + ".h5", m_observer->GetHdfManager());
        EXPECT_FALSE(reader.IsOpened()) << fixture;
        EXPECT_EQ(reader.GetStatus(), -1) << fixture;
        EXPECT_EQ(reader.general["Status"].data, HdfPropertyReader::kOpenFailed) << fixture;
        EXPECT_EQ(reader.general.size(), 3u) << fixture;
        EXPECT_TRUE(reader.attributes.empty()) << fixture;
        EXPECT_TRUE(reader.channelDatasets.empty()) << fixture;
        // The file is closed again: a writer may replace it.
        EXPECT_FALSE(m_observer->GetHdfManager().IsRecordingOpen(fixture + ".h5")) << fixture;
    }
}

// A recording whose links and attributes are stored in the newer way (too many for the object
// header) is listed in ascending name order like any other; one compressed with a filter this
// build lacks is still described (its readers refuse its data).
TEST_F(RecordingFolder, NewerLayoutsAndMissingFiltersAreStillDescribed) {
    ASSERT_EQ(RecordingFixtures::Make(m_folder, {"latest", "chn_lzf"}), "");
    HdfPropertyReader latest(true, "latest.h5", m_observer->GetHdfManager());
    ASSERT_TRUE(latest.IsOpened());
    EXPECT_EQ(ChannelNames(latest),
              (std::vector<std::string>{"Chn1", "Chn10", "Chn11", "Chn12", "Chn2", "Chn3", "Chn4",
                                        "Chn5", "Chn6", "Chn7", "Chn8", "Chn9", "ChnTime"}));
    EXPECT_EQ(latest.GetNrChn(), 12u);
    EXPECT_EQ(latest.attributes.count("Extra11"), 1u);
    HdfPropertyReader compressed(true, "chn_lzf.h5", m_observer->GetHdfManager());
    ASSERT_TRUE(compressed.IsOpened());
    EXPECT_EQ(ChannelNames(compressed),
              (std::vector<std::string>{"Chn1", "Chn2", "Chn3", "ChnTime"}));
    EXPECT_EQ(compressed.GetEntryCount(), RecordingFixtures::kFrames * RecordingFixtures::kMult);
}

}  // namespace
