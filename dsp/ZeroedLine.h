#pragma once

#include <cstddef>

namespace DSP
{

// A delay line's storage: a block of floats that reads as zeros when allocated.
// Long lines take their pages straight from the system, which hands them out only
// when first written, so the lines of a resonator that never runs (most sounds
// keep both its stages bypassed) cost address space but no memory. Move-only; the
// storage moves with it.
class ZeroedLine
{
public:
    ZeroedLine() noexcept = default;
    ~ZeroedLine();

    ZeroedLine (ZeroedLine&& other) noexcept;
    ZeroedLine& operator= (ZeroedLine&& other) noexcept;
    ZeroedLine (const ZeroedLine&) = delete;
    ZeroedLine& operator= (const ZeroedLine&) = delete;

    // Replaces the storage by count zeros (allocates; not for the audio thread).
    // Throws std::bad_alloc when the system has no room, as a vector would.
    void allocate (std::size_t count);

    float* data() noexcept { return samples; }
    const float* data() const noexcept { return samples; }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    float* begin() noexcept { return samples; }
    float* end() noexcept { return samples + count; }
    const float* begin() const noexcept { return samples; }
    const float* end() const noexcept { return samples + count; }

    float& operator[] (std::size_t i) noexcept { return samples[i]; }
    const float& operator[] (std::size_t i) const noexcept { return samples[i]; }

private:
    void release() noexcept;

    float* samples = nullptr;
    std::size_t count = 0;
    bool mapped = false;
};

// One delay line inside a ZeroedLine that holds several: a view, moved and copied
// freely while the block it points into lives.
struct LineView
{
    float* samples = nullptr;
    std::size_t count = 0;

    float* data() noexcept { return samples; }
    const float* data() const noexcept { return samples; }
    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    float* begin() noexcept { return samples; }
    float* end() noexcept { return samples + count; }
    const float* begin() const noexcept { return samples; }
    const float* end() const noexcept { return samples + count; }

    float& operator[] (std::size_t i) noexcept { return samples[i]; }
    const float& operator[] (std::size_t i) const noexcept { return samples[i]; }
};

} // namespace DSP
