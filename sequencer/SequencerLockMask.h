#pragma once

#include <bitset>
#include <cstdint>

// A set of lock parameters as the sequencer stores it: two 64-bit words, parameter k
// in bit k of the low word below 64 and in bit k - 64 of the high word from 64 on.
// Every reader and writer of the step masks picks its word and bit here.
struct SequencerLockMask
{
    static constexpr int capacity = 128;

    std::uint64_t low = 0;
    std::uint64_t high = 0;

    static constexpr bool isInRange (int k) noexcept { return k >= 0 && k < capacity; }
    static constexpr std::uint64_t bitOf (int k) noexcept { return std::uint64_t { 1 } << (k & 63); }

    // The word of a pair that holds parameter k: works for plain words, atomics and
    // const references alike.
    template <typename Word>
    static constexpr Word& wordOf (int k, Word& lowWord, Word& highWord) noexcept
    {
        return k < 64 ? lowWord : highWord;
    }

    constexpr bool test (int k) const noexcept { return isInRange (k) && (wordOf (k, low, high) & bitOf (k)) != 0; }

    constexpr void set (int k) noexcept
    {
        if (isInRange (k))
            wordOf (k, low, high) |= bitOf (k);
    }

    constexpr void clear (int k) noexcept
    {
        if (isInRange (k))
            wordOf (k, low, high) &= ~bitOf (k);
    }

    constexpr bool any() const noexcept { return (low | high) != 0; }
    int count() const noexcept { return static_cast<int> (std::bitset<64> (low).count() + std::bitset<64> (high).count()); }

    constexpr SequencerLockMask operator& (SequencerLockMask other) const noexcept { return { low & other.low, high & other.high }; }
    constexpr bool operator== (SequencerLockMask other) const noexcept { return low == other.low && high == other.high; }
    constexpr bool operator!= (SequencerLockMask other) const noexcept { return ! (*this == other); }

    // The lowest member at or above k (k >= 0), or capacity when there is none.
    int nextFrom (int k) const noexcept
    {
        for (int word = k >> 6; word < 2; ++word)
        {
            auto bits = word == 0 ? low : high;
            if (word == k >> 6)
                bits &= ~std::uint64_t { 0 } << (k & 63);
            if (bits != 0)
                return word * 64 + __builtin_ctzll (bits);
        }
        return capacity;
    }
};
