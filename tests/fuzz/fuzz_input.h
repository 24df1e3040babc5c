// The bytes of one fuzz input read as a sequence of choices. Every read succeeds: past the end of the input it
// gives zeros (and empty byte runs), so a target never needs to check how much is left, and an input that ends
// early simply makes the remaining choices their first option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return position_ >= size_; }
    std::size_t Remaining() const { return size_ - position_; }

    // The next sizeof(T) bytes as they lie (any bit pattern: NaN, infinities and extremes included).
    template <typename T>
    T Take() {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        const std::size_t count = sizeof(T) < Remaining() ? sizeof(T) : Remaining();
        if (count > 0) std::memcpy(&value, data_ + position_, count);
        position_ += count;
        return value;
    }
    bool TakeBool() { return (Take<std::uint8_t>() & 1) != 0; }
    // A value in [0, count), for picking one of count operations or cases.
    std::uint32_t TakeIndex(std::uint32_t count) { return count == 0 ? 0 : Take<std::uint8_t>() % count; }
    // One of the given values, or (when `raw` is chosen) any value at all: inputs reach both the edges a person
    // would try and everything in between.
    template <typename T>
    T TakeOneOfOrAny(std::span<const T> values) {
        const std::uint32_t pick = TakeIndex(static_cast<std::uint32_t>(values.size()) + 1);
        return pick < values.size() ? values[pick] : Take<T>();
    }
    template <typename T, std::size_t N>
    T TakeOneOfOrAny(const T (&values)[N]) {
        return TakeOneOfOrAny(std::span<const T>(values));
    }
    // Up to `limit` bytes, the length first.
    std::vector<std::uint8_t> TakeBytes(std::size_t limit) {
        std::size_t count = Take<std::uint16_t>() % (limit + 1);
        if (count > Remaining()) count = Remaining();
        std::vector<std::uint8_t> bytes(data_ + position_, data_ + position_ + count);
        position_ += count;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};
