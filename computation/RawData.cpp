/*
 * Implements the frame store shared by the result holders. StoreFrame copies a whole frame under
 * m_mutex, marks it present and notifies the viewer after releasing the lock. CopyLatest copies
 * the frame back out and can clear the present flag. Camera queries lock the weak buffer source
 * under m_sourceMutex and forward to it outside the lock. Property queries fall back to the data
 * source once the buffer has expired.
 */
#include "computation/RawData.h"

#include <cstring>
#include <new>
#include <utility>

#include "public/VisualizationNotifier.h"

// Plain raw holders take the raw type; the subclasses pass their own type through the protected
// constructor.
RawData::RawData(Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn, uint32_t Mult,
                 uint32_t frameBytes, double xMin, double xMax, uint32_t xCount, double yMin,
                 double yMax, uint32_t yCount)
    : RawData(kTypeRaw, owner1, owner2, N, NrChn, Mult, frameBytes, xMin, xMax, xCount, yMin, yMax,
              yCount) {}

RawData::RawData(int32_t type, Observer* owner1, const void* owner2, uint32_t N, uint32_t NrChn,
                 uint32_t Mult, uint32_t frameBytes, double xMin, double xMax, uint32_t xCount,
                 double yMin, double yMax, uint32_t yCount)
    : VisualizationData(static_cast<uint32_t>(type)),
      m_owner1(owner1),
      m_owner2(owner2),
      m_N(N),
      m_nrChn(NrChn),
      m_mult(Mult),
      m_frameBytes(frameBytes),
      m_xMin(xMin),
      m_xMax(xMax),
      m_xCount(xCount),
      m_yMin(yMin),
      m_yMax(yMax),
      m_yCount(yCount) {
    // A frame of 0 bytes or beyond what PutFrame can be handed is never usable.
    if (frameBytes > 0 && frameBytes <= static_cast<uint32_t>(INT32_MAX)) {
        // Allocation failure leaves m_frame null and m_allocated false, after which every
        // StoreFrame returns false.
        m_frame.reset(new (std::nothrow) uint8_t[frameBytes]);
    }
    m_allocated = m_frame != nullptr;
}

RawData::~RawData() {
    // A viewer still reachable through the notifier is told that the source is closing.
    if (auto viewer = LockNotifier()) {
        viewer->SourceClosed();
    }
}

void RawData::SetBufferSource(const std::shared_ptr<VisualizationData>& buffer,
                              std::shared_ptr<VisualizationProperties> properties) {
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    m_bufferSource = buffer;
    // A property set is kept only together with a buffer; clearing the buffer drops the kept set
    // too.
    m_bufferProperties = buffer ? std::move(properties) : nullptr;
}

void RawData::SetDataSource(const std::shared_ptr<VisualizationData>& source) {
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    m_dataSource = source;
}

std::shared_ptr<VisualizationData> RawData::LockBufferSource() {
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    return m_bufferSource.lock();
}

void RawData::PutFrame(const void* frame, int size) {
    StoreFrame(frame, size, 0);
}

bool RawData::GetLatestFrame(uint32_t mult, uint8_t* buffer, uint32_t size) {
    return CopyLatest(mult, buffer, size, false);
}

bool RawData::StoreFrame(const void* frame, int size, int offset) {
    // Checked before the cast to unsigned, where a negative size would wrap. The copy reads
    // m_frameBytes bytes from frame + offset, so the caller's block must hold offset + frameBytes
    // bytes.
    if (frame == nullptr || offset < 0 || size < 0) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_allocated || static_cast<uint32_t>(size) != m_frameBytes) {
            return false;
        }
        std::memcpy(m_frame.get(), static_cast<const uint8_t*>(frame) + offset, m_frameBytes);
        m_present = true;
    }
    // Notify runs after the lock is released: std::mutex is not recursive, so a viewer reading the
    // frame from inside Notify on this thread would otherwise deadlock.
    if (auto viewer = LockNotifier()) {
        viewer->Notify();
    } else {
        ForgetNotifier();
    }
    return true;
}

bool RawData::CopyLatest(uint32_t mult, void* buffer, uint32_t size, bool consume) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Any mismatch copies nothing and leaves the present flag unchanged.
    if (buffer == nullptr || mult != m_mult || size != m_frameBytes || !m_present) {
        return false;
    }
    std::memcpy(buffer, m_frame.get(), m_frameBytes);
    if (consume) {
        m_present = false;
    }
    return true;
}

int RawData::GetFormat(uint32_t& N, uint32_t& NrChn, uint32_t& Mult, uint32_t& extra,
                       uint32_t& frameBytes) {
    N = m_N;
    NrChn = m_nrChn;
    Mult = m_mult;
    extra = 0;
    frameBytes = m_frameBytes;
    return 0;
}

void RawData::GetXRange(double& min, double& max, uint32_t& count) {
    min = m_xMin;
    max = m_xMax;
    count = m_xCount;
}

void RawData::GetYRange(double& min, double& max, uint32_t& count) {
    min = m_yMin;
    max = m_yMax;
    count = m_yCount;
}

int RawData::GetCameraCount() {
    // The shared pointer keeps the buffer alive for the forwarded call, which runs outside
    // m_sourceMutex.
    std::shared_ptr<VisualizationData> buffer = LockBufferSource();
    return buffer ? buffer->GetCameraCount() : 0;
}

VisualizationData::CameraInfo RawData::GetCameraInfo(int index) {
    std::shared_ptr<VisualizationData> buffer = LockBufferSource();
    return buffer ? buffer->GetCameraInfo(index) : CameraInfo();
}

double RawData::GetCameraRate(int index) {
    std::shared_ptr<VisualizationData> buffer = LockBufferSource();
    return buffer ? buffer->GetCameraRate(index) : 0.0;
}

int RawData::ReadCameraFrame(int index, uint8_t* out, uint32_t size, int frameIndex, bool wait) {
    std::shared_ptr<VisualizationData> buffer = LockBufferSource();
    // Without a live buffer nothing is read, which is a failure, not a frame.
    return buffer ? buffer->ReadCameraFrame(index, out, size, frameIndex, wait) : -1;
}

VisualizationProperties* RawData::GetProperties() {
    std::shared_ptr<VisualizationData> source;
    {
        std::lock_guard<std::mutex> lock(m_sourceMutex);
        // While the buffer lives, its kept set is returned; the holder owns that set, so the raw
        // pointer stays valid.
        if (!m_bufferSource.expired()) {
            return m_bufferProperties.get();
        }
        source = m_dataSource.lock();
    }
    // Called outside m_sourceMutex; a source that is gone yields nullptr.
    return source ? source->GetProperties() : nullptr;
}

std::shared_ptr<VisualizationProperties> RawData::ShareProperties() {
    std::shared_ptr<VisualizationData> source;
    {
        std::lock_guard<std::mutex> lock(m_sourceMutex);
        if (!m_bufferSource.expired()) {
            return m_bufferProperties;
        }
        source = m_dataSource.lock();
    }
    if (!source) {
        return nullptr;
    }
    std::shared_ptr<VisualizationProperties> properties = source->ShareProperties();
    if (!properties) {
        return nullptr;
    }
    // The set may be the source's own (held by nobody): the pointer handed out holds both.
    auto hold = std::make_shared<
        std::pair<std::shared_ptr<VisualizationData>, std::shared_ptr<VisualizationProperties>>>(
        std::move(source), properties);
    // Aliasing constructor: the result points at the properties but owns the pair, so the source
    // and its set live until the caller's last copy is released.
    return std::shared_ptr<VisualizationProperties>(hold, properties.get());
}
