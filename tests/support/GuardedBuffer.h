// A buffer with guard elements on both sides, to catch writes outside the
// region a routine is allowed to touch.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace wexal::test {

template <class T>
class GuardedBuffer {
  public:
    static constexpr size_t kGuard = 16;

    // size usable elements, all (and the guards) set to fill.
    GuardedBuffer(size_t size, T fill) : size_(size), fill_(fill), buf_(size + 2 * kGuard, fill) {}

    T* data() { return buf_.data() + kGuard; }
    const T* data() const { return buf_.data() + kGuard; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    size_t size() const { return size_; }

    // True when both guard zones still hold the fill value, bit for bit.
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (!SameBits(buf_[i], fill_) || !SameBits(buf_[kGuard + size_ + i], fill_)) {
                return false;
            }
        }
        return true;
    }

    // True when elements [from, to) of the usable region still hold the fill value.
    bool Untouched(size_t from, size_t to) const {
        for (size_t i = from; i < to; ++i) {
            if (!SameBits(data()[i], fill_)) return false;
        }
        return true;
    }

    static bool SameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

  private:
    size_t size_;
    T fill_;
    std::vector<T> buf_;
};

}  // namespace wexal::test
