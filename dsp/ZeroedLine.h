#pragma once

#include <cstddef>

namespace DSP
{

// A run of floats a delay line reads and writes: a view, moved and copied freely while
// the storage it points into lives. The lines inside a ZeroedLine that holds several.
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

// A delay line's storage: a block of floats that reads as zeros when allocated.
// Long lines take page-aligned pages straight from the system. Every page is in memory
// once allocate returns, off the audio thread: a page the system hands out only when
// first written would make the audio thread fault into the kernel the first time a
// resonator runs. Move-only; the storage moves with it.
class ZeroedLine : private LineView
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

    using LineView::data;
    using LineView::size;
    using LineView::empty;
    using LineView::begin;
    using LineView::end;
    using LineView::operator[];

private:
    void release() noexcept;
    void commitPages() noexcept;

    bool mapped = false;
};

} // namespace DSP
