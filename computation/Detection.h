#pragma once
// One point detection of the detection list, extended by the target tracker. A detection owns a
// copy of its cell's channel values, so it never refers to memory a producer may refill.
#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

// The channel values of one detection. Up to kInline values live inside the object, so that
// detections made and dropped frame after frame allocate nothing for the usual channel counts;
// more values go to the heap, whose buffer is kept by clear and resize like a vector's.
class ChannelValues {
public:
    using value_type = std::complex<float>;
    using size_type = size_t;
    using reference = value_type&;
    using const_reference = const value_type&;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    static constexpr size_t kInline = 16;

    ChannelValues() = default;
    ChannelValues(std::initializer_list<value_type> values) {
        assign(values.begin(), values.end());
    }
    ChannelValues(const ChannelValues& other) { assign(other.begin(), other.end()); }
    ChannelValues(ChannelValues&& other) noexcept { MoveFrom(other); }
    ChannelValues& operator=(const ChannelValues& other) {
        assign(other.begin(), other.end());
        return *this;
    }
    ChannelValues& operator=(ChannelValues&& other) noexcept {
        if (this != &other) MoveFrom(other);
        return *this;
    }
    ChannelValues& operator=(std::initializer_list<value_type> values) {
        assign(values.begin(), values.end());
        return *this;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_heap ? m_heapCapacity : kInline; }
    value_type* data() { return m_heap ? m_heap.get() : m_inline; }
    const value_type* data() const { return m_heap ? m_heap.get() : m_inline; }
    value_type& operator[](size_t i) { return data()[i]; }
    const value_type& operator[](size_t i) const { return data()[i]; }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }

    void clear() { m_size = 0; }
    void reserve(size_t count) {
        if (count > capacity()) Grow(count);
    }
    void resize(size_t count, value_type value = value_type()) {
        reserve(count);
        if (count > m_size) std::fill(data() + m_size, data() + count, value);
        m_size = count;
    }
    void assign(size_t count, value_type value) {
        m_size = 0;
        resize(count, value);
    }
    // The range may lie inside this object's own values.
    void assign(const value_type* first, const value_type* last) {
        const size_t count = static_cast<size_t>(last - first);
        if (count > capacity()) {
            m_size = 0;  // the range is elsewhere: it is larger than these values
            Grow(count);
        }
        if (count > 0) std::memmove(data(), first, count * sizeof(value_type));
        m_size = count;
    }
    void push_back(value_type value) {
        if (m_size == capacity()) Grow(2 * capacity());
        data()[m_size++] = value;
    }
    template <typename... Args>
    void emplace_back(Args&&... args) {
        push_back(value_type(std::forward<Args>(args)...));
    }

    friend bool operator==(const ChannelValues& a, const ChannelValues& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(const ChannelValues& a, const ChannelValues& b) { return !(a == b); }

private:
    // Moves to a heap buffer of count values, keeping the current ones.
    void Grow(size_t count) {
        std::unique_ptr<value_type[]> heap(new value_type[count]);
        std::copy(begin(), end(), heap.get());
        m_heap = std::move(heap);
        m_heapCapacity = count;
    }
    // Takes a heap buffer over; inline values are copied. other is left empty either way.
    void MoveFrom(ChannelValues& other) noexcept {
        if (other.m_heap) {
            m_heap = std::move(other.m_heap);
            m_heapCapacity = other.m_heapCapacity;
            other.m_heapCapacity = 0;
        } else {
            std::copy(other.begin(), other.end(), data());  // other.size() <= kInline
        }
        m_size = other.m_size;
        other.m_size = 0;
    }

    value_type m_inline[kInline];
    std::unique_ptr<value_type[]> m_heap;  // set once more than kInline values were needed
    size_t m_heapCapacity = 0;
    size_t m_size = 0;
};

struct Detection {
    static constexpr uint32_t kNoTrack = 0xFFFFFFFFu;

    float range = 0.0f;           // metres
    float radialVelocity = 0.0f;  // m/s
    float magnitude = 0.0f;       // summed channel magnitude of the cell / NrChn
    float angle = 0.0f;           // radians, 0 straight ahead
    float meanLevel = 0.0f;       // clutter-map level of the cell / NrChn
    ChannelValues channelValues;  // NrChn values of the cell; empty = none
    float x = 0.0f;               // range * sin(angle)
    float y = 0.0f;               // range * cos(angle)
    int32_t rangeBin = 0;         // range bin of the cell in the map; 0 when read from a frame
    uint32_t trackId = kNoTrack;
};
