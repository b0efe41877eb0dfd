#pragma once
// Point detections of one range-Doppler map: the channel magnitudes of every cell are summed and
// averaged over frames into a clutter map; cells that are strict local maxima above a
// range-dependent multiple of their average become detections, whose angle comes from an FFT
// across the channels (one channel carries none: its detections lie straight ahead). Also reads
// and writes the detection-list frame (records of 8 * NrChn + 20 bytes). One instance per owner,
// used by one thread at a time; after Init a frame allocates nothing once the detection vectors
// have grown to their working size.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "computation/ConfigurationBase.h"
#include "computation/Detection.h"
#include "computation/FFTWHandler.h"

class DetectionList {
public:
    DetectionList();
    explicit DetectionList(const DetectionListConfig& config);
    virtual ~DetectionList();

    DetectionList(const DetectionList&) = delete;
    DetectionList& operator=(const DetectionList&) = delete;

    void SetConfig(const DetectionListConfig& config);
    // Size in bytes of one detection-list frame (DL_NumDetections records), 0 on failure.
    uint32_t Init();
    // One range-Doppler frame (NrChn x rangeCount x velCount values) into one detection-list frame
    // of the size Init returned. False only when the object was not initialised.
    bool Compute(const std::complex<float>* input, void* output);
    // The detections of one frame in output order. Channel values are given only when store is
    // at least as large as the object's own store (GetStoreBytes); they are also copied into the
    // detections, which therefore stay valid when the store is refilled.
    bool ComputeDetections(const std::complex<float>* input, std::vector<Detection>& detections,
                           std::complex<float>* store, int32_t storeBytes);

    // What a frame leaves for the frames after it: the clutter map. A list given back the state
    // it had after frame k computes the frames after k as it did the first time.
    struct State {
        std::vector<float> mean;  // empty while the map is still to be started
        bool firstFrame = true;
    };
    State SaveState() const;
    // False, and nothing changed, for a map of another size.
    bool RestoreState(const State& state);

    uint32_t GetFrameSize() const { return m_frameSize; }
    uint32_t GetStoreBytes() const { return m_storeBytes; }

    // Writes a detection-list frame: outputBytes are cleared, then at most recordCount records
    // of the given stride that fit completely into the output.
    static void WriteDetections(const std::vector<Detection>& detections, void* output,
                                int32_t outputBytes, uint32_t recordCount, int32_t nrChn,
                                int32_t recordStride);
    // Writes clustered-detection slots (five values, track id, channel values) of strideWords
    // 32-bit words each into a cleared section of sectionBytes.
    static void WriteClusteredDetections(const std::vector<Detection>& detections, void* output,
                                         int32_t sectionBytes, uint32_t slotCount, int32_t nrChn,
                                         int32_t strideWords);
    // Parses a detection-list frame up to the first all-zero record; the channel values (nrChn
    // per record) are copied, so the frame may be reused at once.
    static void ReadDetections(const void* frame, int32_t frameBytes,
                               std::vector<Detection>& detections, int32_t maxCount, int32_t nrChn,
                               int32_t recordStride);
    static uint32_t GetRecordSize(uint32_t nrChn);
    static uint32_t GetClusterSlotWords(uint32_t nrChn);

private:
    // The detections of a frame chosen from the scan: `count` of them from scan position `first`.
    struct Selection {
        size_t first;
        size_t count;
    };

    bool SettingsUsable() const;
    void BuildMultiplierMap();
    size_t Cells() const;
    // The steps of a frame, in this order. The summed channel magnitudes of every cell, and their
    // running average (the clutter map).
    void SumMagnitudes(const std::complex<float>* input);
    void UpdateClutterMap();
    // The cells that pass the peak test, in scan order; the DL_NumDetections kept of them.
    void FindPeaks();
    Selection Select() const;
    // Copies the selected cells' channel values into the store (none without one) and transforms
    // them across the channels: the angle spectra, one row of Ang_NFFT values per detection.
    const std::complex<float>* TransformAngles(const std::complex<float>* input,
                                               const Selection& selected,
                                               std::complex<float>* store);
    // The selected detections in output order, with their values from the store.
    void FillDetections(const Selection& selected, const std::complex<float>* store,
                        const std::complex<float>* spectra, std::vector<Detection>& detections);
    // The store slot of the detection at a scan position.
    size_t StoreSlot(size_t scanIndex) const;
    // Sets the angle, x and y of one detection from its row of the angle spectrum.
    void SetAngle(Detection& detection, const std::complex<float>* spectrumRow);

    DetectionListConfig m_config{};
    bool m_configured = false;
    bool m_firstFrame = true;
    bool m_initialised = false;
    std::vector<float> m_mean;                 // R x V clutter map
    std::vector<float> m_multiplier;           // threshold multiple per range row
    std::vector<int32_t> m_scan;               // cells (r * V + v) passing the test, in scan order
    std::vector<Detection> m_frameDetections;  // Compute's detections, reused frame to frame
    uint32_t m_recordSize = 0;
    uint32_t m_frameSize = 0;
    std::vector<std::complex<float>> m_store;  // DL_NumDetections slots of NrChn values
    uint32_t m_storeBytes = 0;
    std::vector<float> m_channelWeights;
    FFTWHandler m_fft;
    std::vector<float> m_angles;
    std::vector<float> m_sum;                  // R x V summed magnitudes of the current frame
    std::vector<uint8_t> m_searched;           // per velocity bin: searched for peaks
    std::vector<uint8_t> m_rowPass;            // per velocity bin of one row: passes the peak test
    std::vector<float> m_modulus;              // one shifted angle spectrum row
    std::vector<ChannelValues> m_spareValues;  // reused channel buffers
};
