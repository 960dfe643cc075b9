/*
 * Decodes an in-memory or on-disk audio stream into one float buffer plus its sample rate,
 * trusting the bytes that arrive over what headers state. decode() picks a path from the dynamic
 * type of the format object. WAV and AIFF are rebuilt as a minimal container through
 * SplicedStream, and JUCE's own reader then works on that. FLAC, Ogg Vorbis and MP3 go straight to
 * their libraries, which push frames into a FrameCollector until the stream ends or a limit is
 * passed. The paths meet in finish(), which cleans the samples and tells an empty result from a
 * decoded one.
 */
#include "processor/SampleFiles.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <new>
#include <vector>

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

namespace SampleFiles
{
namespace
{
// A stream put together from pieces of another stream and bytes of its own, so a reader can be
// shown a container with its metadata left out, or with a header field changed, without the
// audio being copied.
class SplicedStream final : public juce::InputStream
{
public:
    // Takes sole ownership of the source. The container walks therefore do their reading first and
    // move the stream in here last.
    explicit SplicedStream (std::unique_ptr<juce::InputStream> sourceStream)
        : source (std::move (sourceStream))
    {
    }

    // Copies the bytes into the piece, so the caller's buffer may go away as soon as this returns.
    void addBytes (const void* data, size_t numBytes)
    {
        Piece piece;
        piece.bytes.append (data, numBytes);
        piece.length = (juce::int64) numBytes;
        addPiece (std::move (piece));
    }

    // Stores just the place in the source. The range is not compared with the source's length
    // here, so callers check that it lies inside the stream beforehand.
    void addRange (juce::int64 sourceOffset, juce::int64 length)
    {
        // An empty range would add a piece that no position falls in.
        if (length <= 0)
            return;

        Piece piece;
        piece.fromSource = true;
        piece.sourceOffset = sourceOffset;
        piece.length = length;
        addPiece (std::move (piece));
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    // Out-of-range positions are clamped and still reported as success. A seek past the end lands
    // on total, where the next read gives 0 bytes.
    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, total, newPosition);
        return true;
    }

    // Walks the pieces in order and copies from those that overlap the request, so one read can
    // cross a seam. With a 44-byte header piece followed by a range at source offset 1000, reading
    // 100 bytes at position 40 takes 4 bytes from the header and 96 from source offset 1000.
    int read (void* destination, int maxBytes) override
    {
        auto* out = static_cast<char*> (destination);
        int done = 0;

        for (const auto& piece : pieces)
        {
            if (done >= maxBytes || position >= total)
                break;

            // Skips pieces that end at or before the position. As pieces are contiguous, the first
            // one left contains the position, which keeps the offset computed next from being
            // negative.
            if (position >= piece.start + piece.length)
                continue;

            const auto within = position - piece.start;
            const auto wanted = (int) juce::jmin ((juce::int64) (maxBytes - done), piece.length - within);
            int got = wanted;

            if (piece.fromSource)
            {
                // The source has a cursor of its own, unrelated to this stream's position, so it
                // is placed again before each piece is read.
                if (! source->setPosition (piece.sourceOffset + within))
                    break;

                got = source->read (out + done, wanted);
            }
            else
            {
                std::memcpy (out + done, static_cast<const char*> (piece.bytes.getData()) + within, (size_t) wanted);
            }

            if (got <= 0)
                break;

            done += got;
            position += got;

            // A short read from the source ends the call. Going on to the next piece would join
            // bytes that are not adjacent and put position out of step with what was delivered.
            if (got < wanted)
                break;
        }

        return done;
    }

private:
    struct Piece
    {
        bool fromSource = false;
        juce::int64 sourceOffset = 0;
        juce::int64 start = 0;
        juce::int64 length = 0;
        juce::MemoryBlock bytes;
    };

    // Sets the piece's start to the running total, which keeps the pieces gapless and sorted by
    // start. read() depends on both.
    void addPiece (Piece piece)
    {
        piece.start = total;
        total += piece.length;
        pieces.push_back (std::move (piece));
    }

    std::unique_ptr<juce::InputStream> source;
    std::vector<Piece> pieces;
    juce::int64 total = 0;
    juce::int64 position = 0;
};

// Treats a short read as failure, so a caller that gets true has its whole destination filled.
bool readAt (juce::InputStream& stream, juce::int64 offset, void* destination, int numBytes)
{
    return stream.setPosition (offset) && stream.read (destination, numBytes) == numBytes;
}

// Bytes 44 AC 00 00 (hex) give 44100. The casts come before the shifts because a top byte of 0x80
// or more, shifted by 24 as a signed int, would not fit.
std::uint32_t littleEndian32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

// The same value in the opposite byte order: 00 00 AC 44 (hex) gives 44100.
std::uint32_t bigEndian32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[3] | ((std::uint32_t) p[2] << 8) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[0] << 24);
}

// The low word comes first. A value with its top bit set comes out negative, which callers have to
// reject.
juce::int64 littleEndian64 (const unsigned char* p) noexcept
{
    return (juce::int64) ((std::uint64_t) littleEndian32 (p) | ((std::uint64_t) littleEndian32 (p + 4) << 32));
}

// Compares exactly four bytes with no terminator, so trailing spaces count, as in "fmt ".
bool hasId (const unsigned char* p, const char* id) noexcept
{
    return std::memcmp (p, id, 4) == 0;
}

// Keeps the low 32 bits of the value. Both container builders check the total size before writing,
// so nothing is cut off there.
void putLittleEndian32 (juce::MemoryOutputStream& out, juce::int64 value) { out.writeInt ((int) (std::uint32_t) value); }
void putBigEndian32 (juce::MemoryOutputStream& out, juce::int64 value) { out.writeIntBigEndian ((int) (std::uint32_t) value); }

// What a container walk found: the reader's stream, or why there is none.
struct Container
{
    Outcome outcome = Outcome::unreadable;
    std::unique_ptr<juce::InputStream> stream;
};

// A default Container: outcome unreadable and no stream. decodeContainer() passes that outcome on
// without creating a reader.
Container refused() { return {}; }

// Real files have a dozen chunks at most; a walk over thousands of tiny ones only costs time.
constexpr int maxChunks = 1024;
Container noAudio() { return { Outcome::noAudio, nullptr }; }

// A chunk body that must be read whole is copied only when the stream holds it and it is small.
std::optional<juce::MemoryBlock> readSmallChunk (juce::InputStream& in, juce::int64 offset, juce::int64 size, juce::int64 total)
{
    // Both checks come before the allocation, so a stated size cannot make the block larger than
    // the cap or than what is left of the stream.
    if (size > maxFormatChunkBytes || size > total - offset)
        return std::nullopt;

    juce::MemoryBlock body ((size_t) size);

    if (! readAt (in, offset, body.getData(), (int) size))
        return std::nullopt;

    return body;
}

// What a chunk's visitor tells the walk: go on to the next chunk, refuse the file, or
// stop because everything needed was found.
enum class ChunkStep
{
    next,
    refuse,
    stop
};

// Walks the chunks that follow a 12-byte file header, in file order, handing each one's
// id, body offset and stated size to the visitor (which may correct the size, as RF64
// states its data size elsewhere). False when the file must be refused.
template <typename Visitor>
bool walkChunks (juce::InputStream& in, juce::int64 total, bool bigEndianSizes, Visitor&& visit)
{
    // The walk ends when fewer than 8 bytes remain, too few for an id and a size. Stray trailing
    // bytes are thus ignored rather than treated as damage.
    for (juce::int64 pos = 12, chunks = 0; pos + 8 <= total; ++chunks)
    {
        if (chunks >= maxChunks)
            return false;

        unsigned char chunk[8];

        if (! readAt (in, pos, chunk, 8))
            return false;

        const auto body = pos + 8;
        // Widened to 64 bits, so a size of 0xffffffff stays positive and adding it to the body
        // offset does not wrap.
        juce::int64 size = bigEndianSizes ? bigEndian32 (chunk + 4) : littleEndian32 (chunk + 4);

        // The visitor gets size by reference, and the step below uses whatever it leaves there. It
        // must leave a value that is not negative, or the walk would move backwards.
        switch (visit (chunk, body, size))
        {
            case ChunkStep::refuse: return false;
            case ChunkStep::stop:   return true;
            case ChunkStep::next:   break;
        }

        // Chunk bodies are padded to an even length, but the stated size leaves the pad byte out.
        // A body at 20 with size 5 puts the next chunk at 26.
        pos = body + size + (size & 1);
    }

    // Reaching the end says nothing about what was found, so the callers still check that the
    // format and audio chunks turned up.
    return true;
}

// A chunk the walk does not need, cut off by the end of the stream, ends the walk once the
// audio was found; before that, the file is damaged.
ChunkStep skipOtherChunk (juce::int64 body, juce::int64 size, juce::int64 total, bool audioFound) noexcept
{
    // Written as a subtraction from the total, where body is already known to be at most total, so
    // the right side is not negative.
    if (size > total - body)
        return audioFound ? ChunkStep::stop : ChunkStep::refuse;
    return ChunkStep::next;
}

// The RIFF (or RF64) file as a plain RIFF with its fmt and data chunks only. The data chunk
// must lie within the stream; every other chunk is skipped unread.
Container wavWithAudioChunksOnly (std::unique_ptr<juce::InputStream> in)
{
    const auto total = in->getTotalLength();
    unsigned char header[12];

    if (total < 12 || ! readAt (*in, 0, header, 12) || ! hasId (header + 8, "WAVE"))
        return refused();

    const auto isRF64 = hasId (header, "RF64");

    if (! isRF64 && ! hasId (header, "RIFF"))
        return refused();

    std::optional<juce::MemoryBlock> format;
    // An offset of -1 means the chunk has not been seen. The RF64 length also starts at -1, so a
    // data chunk that relies on it before any ds64 chunk arrived fails the range check below.
    juce::int64 dataOffset = -1, dataLength = 0, rf64DataLength = -1;

    const auto walked = walkChunks (*in, total, false, [&] (const unsigned char* chunk, juce::int64 body, juce::int64& size)
    {
        if (hasId (chunk, "ds64") && isRF64)
        {
            unsigned char sizes[16];

            // A ds64 body has at least 28 bytes: three 64-bit sizes and a 32-bit table count. The
            // first 16 hold the RIFF size and then the data size, which is why the value is taken
            // at offset 8.
            if (size < 28 || size > total - body || ! readAt (*in, body, sizes, 16))
                return ChunkStep::refuse;

            rf64DataLength = littleEndian64 (sizes + 8);
        }
        else if (hasId (chunk, "fmt "))
        {
            // 16 bytes is the smallest fmt body. The block is assigned inside the condition, so a
            // chunk that is too short, too big or cut off refuses the file at once.
            if (size < 16 || ! (format = readSmallChunk (*in, body, size, total)).has_value())
                return ChunkStep::refuse;
        }
        else if (hasId (chunk, "data"))
        {
            // In RF64 a 32-bit size of 0xffffffff is a marker that the real size is in ds64.
            // Writing it back through the reference also lets the walk step by the real length. In
            // plain RIFF the number is taken literally.
            if (isRF64 && size == 0xffffffff)
                size = rf64DataLength;

            // A claim beyond the stream is a damaged file, not a shorter sample.
            if (size < 0 || size > total - body)
                return ChunkStep::refuse;

            dataOffset = body;
            dataLength = size;
        }
        else
        {
            return skipOtherChunk (body, size, total, dataOffset >= 0);
        }

        // The two chunks may come in either order. The walk stops once both are known, so damage
        // after them does not matter.
        return format.has_value() && dataOffset >= 0 ? ChunkStep::stop : ChunkStep::next;
    });

    if (! walked)
        return refused();

    // Tested before the missing-data case: a file without a format is unreadable even if it has no
    // audio either.
    if (! format.has_value())
        return refused();

    if (dataOffset < 0 || dataLength == 0)
        return noAudio();

    const auto formatSize = (juce::int64) format->getSize();
    // Counts what follows the size field: "WAVE", the fmt header, body and pad, then the data
    // header and bytes. A 16-byte format with 1000 data bytes gives 4 + 8 + 16 + 0 + 8 + 1000 =
    // 1036.
    const auto riffSize = 4 + 8 + formatSize + (formatSize & 1) + 8 + dataLength;

    // The result is written as plain RIFF even for RF64 input, so its sizes have to fit in 32
    // bits.
    if (riffSize > 0xffffffffLL)
        return refused();

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    putLittleEndian32 (out, riffSize);
    out.write ("WAVEfmt ", 8);
    putLittleEndian32 (out, formatSize);
    out.write (format->getData(), format->getSize());
    // The pad byte keeps the following data header on an even offset, and it is already counted in
    // riffSize.
    if ((formatSize & 1) != 0)
        out.writeByte (0);
    out.write ("data", 4);
    putLittleEndian32 (out, dataLength);

    // From here on in is empty. The walk's reads and the header checks must all be done before
    // this move.
    auto spliced = std::make_unique<SplicedStream> (std::move (in));
    spliced->addBytes (out.getData(), out.getDataSize());
    spliced->addRange (dataOffset, dataLength);
    return { Outcome::decoded, std::move (spliced) };
}

// The AIFF or AIFC file with its COMM and SSND chunks only; markers, comments, instrument and
// application chunks never reach the reader.
Container aiffWithAudioChunksOnly (std::unique_ptr<juce::InputStream> in)
{
    const auto total = in->getTotalLength();
    unsigned char header[12];

    if (total < 12 || ! readAt (*in, 0, header, 12) || ! hasId (header, "FORM")
        || ! (hasId (header + 8, "AIFF") || hasId (header + 8, "AIFC")))
        return refused();

    std::optional<juce::MemoryBlock> common;
    juce::int64 soundOffset = -1, soundLength = 0;

    const auto walked = walkChunks (*in, total, true, [&] (const unsigned char* chunk, juce::int64 body, juce::int64& size)
    {
        if (hasId (chunk, "COMM"))
        {
            // 18 bytes hold the channel count, frame count, sample depth and 10-byte sample rate.
            // The field edits further down rely on this minimum.
            if (size < 18 || ! (common = readSmallChunk (*in, body, size, total)).has_value())
                return ChunkStep::refuse;
        }
        else if (hasId (chunk, "SSND"))
        {
            if (size > total - body)
                return ChunkStep::refuse;

            soundOffset = body;
            soundLength = size;
        }
        else
        {
            return skipOtherChunk (body, size, total, soundOffset >= 0);
        }

        return common.has_value() && soundOffset >= 0 ? ChunkStep::stop : ChunkStep::next;
    });

    if (! walked)
        return refused();

    if (! common.has_value())
        return refused();

    // The first 8 bytes of a sound chunk are its offset and block-size words, so a length of 8 or
    // less holds no audio.
    if (soundOffset < 0 || soundLength <= 8)
        return noAudio();

    // The reader takes the stated frame count, capped by the sound chunk as if its offset and
    // block-size words were audio too: the count is set to the frames that follow the offset.
    unsigned char offsetWord[4];

    if (! readAt (*in, soundOffset, offsetWord, 4))
        return refused();

    auto* fields = static_cast<unsigned char*> (common->getData());
    // Bytes 0-1 are the channel count and bytes 6-7 the bits per sample, both big-endian. Stereo
    // at 16 bits gives 2 * 16 / 8 = 4.
    const auto bytesPerFrame = ((juce::int64) ((fields[0] << 8) | fields[1]) * ((fields[6] << 8) | fields[7])) / 8;
    // Negative when the offset word points past the chunk's end. The clamp below then turns the
    // count into 0.
    const auto audioBytes = soundLength - 8 - (juce::int64) bigEndian32 (offsetWord);

    if (bytesPerFrame > 0)
    {
        // The stated count can be lowered but not raised. With 4 bytes per frame, a sound chunk of
        // 4008 bytes, offset 0 and a stated 1200 frames, the count becomes 4000 / 4 = 1000.
        const auto frames = juce::jlimit ((juce::int64) 0, (juce::int64) bigEndian32 (fields + 2), audioBytes / bytesPerFrame);
        fields[2] = (unsigned char) (frames >> 24);
        fields[3] = (unsigned char) (frames >> 16);
        fields[4] = (unsigned char) (frames >> 8);
        fields[5] = (unsigned char) frames;

        if (frames == 0)
            return noAudio();
    }

    const auto commonSize = (juce::int64) common->getSize();
    const auto formSize = 4 + 8 + commonSize + (commonSize & 1) + 8 + soundLength;

    // The cap is the largest signed 32-bit value, half the range that the WAV path allows.
    if (formSize > 0x7fffffffLL)
        return refused();

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    putBigEndian32 (out, formSize);
    // Carries over the original form type, so an AIFC file stays AIFC and its longer COMM body is
    // still read as such.
    out.write (header + 8, 4);
    out.write ("COMM", 4);
    putBigEndian32 (out, commonSize);
    out.write (common->getData(), common->getSize());
    if ((commonSize & 1) != 0)
        out.writeByte (0);
    out.write ("SSND", 4);
    putBigEndian32 (out, soundLength);

    auto spliced = std::make_unique<SplicedStream> (std::move (in));
    spliced->addBytes (out.getData(), out.getDataSize());
    spliced->addRange (soundOffset, soundLength);
    return { Outcome::decoded, std::move (spliced) };
}

//==============================================================================
bool withinLimits (juce::int64 channels, double rate, const Limits& limits) noexcept
{
    return channels >= 1 && channels <= limits.maxChannels && std::isfinite (rate) && rate >= limits.minRate
           && rate <= limits.maxRate;
}

// The frame bound is tested first, which keeps the product below it small. If maxValues were 1000,
// stereo would pass at 500 frames and fail at 501.
bool fitsLimits (juce::int64 frames, juce::int64 channels, const Limits& limits) noexcept
{
    return frames >= 0 && frames <= limits.maxFrames && frames * channels <= limits.maxValues;
}

// Float files may carry anything: non-numbers and absurd peaks never reach a voice.
void sanitiseSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr float peak = 4.0f;
    constexpr float smallest = 1.0e-30f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* data = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = data[i];
            // The finite test has to be there because a clamp lets a NaN through: its comparisons
            // are false. A value of 7.5 becomes 4, -9 becomes -4, and 1e-35 becomes 0.
            data[i] = (! std::isfinite (x) || std::abs (x) < smallest) ? 0.0f : juce::jlimit (-peak, peak, x);
        }
    }
}

Decoded finish (juce::AudioBuffer<float> buffer, double rate)
{
    Decoded result;

    // A stream that opened properly but gave no frames is reported as noAudio, not as unreadable.
    if (buffer.getNumSamples() == 0)
    {
        result.outcome = Outcome::noAudio;
        return result;
    }

    sanitiseSamples (buffer);
    result.outcome = Outcome::decoded;
    result.buffer = std::move (buffer);
    result.sampleRate = rate;
    return result;
}

// Decoded audio gathered block by block while its length is not known, so memory follows
// the frames that actually arrive.
class FrameCollector
{
public:
    // Keeps a reference to the limits, so the caller's object has to outlive the collector.
    FrameCollector (int numChannels, const Limits& decodeLimits)
        : channels (numChannels), limits (decodeLimits)
    {
    }

    // False when the frames would go beyond the limits.
    bool append (const float* const* data, int numFrames)
    {
        // The whole batch is checked before a frame is copied, so a refused call leaves the
        // collector as it was.
        if (! fitsLimits (frames + numFrames, channels, limits))
            return false;

        for (int done = 0; done < numFrames;)
        {
            if (blocks.empty() || filled == blockFrames)
            {
                blocks.emplace_back (channels, blockFrames);
                filled = 0;
            }

            // Fills the space left in the last block before starting another. 70000 frames into an
            // empty collector go in as 65536 and then 4464.
            const auto n = juce::jmin (numFrames - done, blockFrames - filled);

            for (int c = 0; c < channels; ++c)
                blocks.back().copyFrom (c, filled, data[c] + done, n);

            filled += n;
            done += n;
        }

        frames += numFrames;
        return true;
    }

    // Joins the blocks into one buffer and empties them. The frame count is not reset, so this is
    // the last call to make on a collector.
    juce::AudioBuffer<float> take()
    {
        juce::AudioBuffer<float> result (channels, (int) frames);
        juce::int64 at = 0;

        for (auto& block : blocks)
        {
            // Full blocks give 65536 frames. The last gives what remains, as its tail was not
            // written.
            const auto n = (int) juce::jmin ((juce::int64) blockFrames, frames - at);

            for (int c = 0; c < channels; ++c)
                result.copyFrom (c, (int) at, block, c, 0, n);

            at += n;
            // Gives up the block's storage as soon as it is copied, so memory falls while the join
            // goes on.
            block.setSize (0, 0);
        }

        blocks.clear();
        return result;
    }

private:
    static constexpr int blockFrames = 1 << 16;

    int channels;
    const Limits& limits;
    std::vector<juce::AudioBuffer<float>> blocks;
    // Frames used in the last block; the blocks before it are full.
    int filled = 0;
    juce::int64 frames = 0;
};

//==============================================================================
// WAV and AIFF readers over their audio chunks only: all of it in one buffer.
Decoded readWhole (juce::AudioFormatReader& reader, const Limits& limits)
{
    const auto channels = (juce::int64) reader.numChannels;

    if (! withinLimits (channels, reader.sampleRate, limits) || ! fitsLimits (reader.lengthInSamples, channels, limits))
        return {};

    // Uncompressed data: every frame stored, so the frames must fit in the stream.
    const auto bytesPerValue = ((juce::int64) reader.bitsPerSample + 7) / 8;

    // Stops a header's frame count from sizing the buffer when the bytes are not there. Depth is
    // rounded up to whole bytes, so 24 bits count as 3 and 12 bits as 2.
    if (reader.input == nullptr || reader.lengthInSamples * channels * bytesPerValue > reader.input->getTotalLength())
        return {};

    // The narrowing relies on maxFrames being within the range of int.
    const auto frames = (int) reader.lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) channels, frames);
    buffer.clear();

    if (frames > 0 && ! reader.read (&buffer, 0, frames, 0, true, true))
        return {};

    return finish (std::move (buffer), reader.sampleRate);
}

//==============================================================================
// MP3 through libmpg123 rather than JUCE's decoder, which writes past its own arrays on
// crafted intensity-stereo frames. Fed from the stream, so the length is the frames that
// come out, whatever a VBR header claims.
Decoded readMp3 (juce::InputStream& in, const Limits& limits)
{
    // A function-local static, so the library is initialised once per process, on the first MP3,
    // and a failure is remembered.
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (! initialised)
        return {};

    int error = MPG123_OK;
    auto* handle = mpg123_new (nullptr, &error);
    if (handle == nullptr)
        return {};

    // Declared right after the handle is known to exist, so the many early returns below all
    // release it.
    struct Closer
    {
        mpg123_handle* handle;
        ~Closer() { mpg123_delete (handle); }
    } closer { handle };

    // Tags are skipped unread (a tag may claim any size), an info frame is decoded as the
    // frame it is, and nothing a header claims trims or stretches what comes out.
    mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2 | MPG123_IGNORE_INFOFRAME | MPG123_IGNORE_STREAMLENGTH, 0.0);
    mpg123_param (handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    // Clears the accepted output formats, then allows just 32-bit float at the listed rates, so
    // the output bytes can be read as floats.
    mpg123_format_none (handle);
    for (const auto rate : { 8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L })
        mpg123_format (handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (mpg123_open_feed (handle) != MPG123_OK)
        return {};

    std::optional<FrameCollector> collector;
    long rate = 0;
    int channels = 0;
    // Input goes in by up to 65536 bytes at a time, and output comes back by up to 8192 floats,
    // however much one feed expands to.
    std::vector<unsigned char> input (1 << 16);
    std::vector<float> output (8192);
    std::vector<std::vector<float>> planar;
    std::vector<const float*> pointers;

    // Hands the decoded frames to the collector; false when they break the limits.
    const auto collect = [&] (size_t bytes)
    {
        // Bytes become frames across all channels: 32768 bytes of stereo are 32768 / 4 / 2 = 4096
        // frames. Mono gives 8192, the most a planar channel has room for.
        const auto frames = (int) (bytes / sizeof (float) / (size_t) channels);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                planar[(size_t) c][(size_t) i] = output[(size_t) (i * channels + c)];
        return frames == 0 || collector->append (pointers.data(), frames);
    };

    for (bool more = true; more;)
    {
        const auto got = in.read (input.data(), (int) input.size());
        // When the input runs out, the inner loop still runs once more with nothing to feed, which
        // drains what the decoder has buffered.
        more = got > 0;
        const unsigned char* feed = more ? input.data() : nullptr;
        size_t feedSize = more ? (size_t) got : 0;

        for (;;)
        {
            size_t done = 0;
            const auto result = mpg123_decode (handle, feed, feedSize, reinterpret_cast<unsigned char*> (output.data()),
                                               output.size() * sizeof (float), &done);
            // The decoder took the input on the first call. Later calls pass nothing, so that the
            // same bytes are not fed twice while output is drained.
            feed = nullptr;
            feedSize = 0;

            if (result == MPG123_NEW_FORMAT)
            {
                long newRate = 0;
                int newChannels = 0, encoding = 0;
                if (mpg123_getformat (handle, &newRate, &newChannels, &encoding) != MPG123_OK
                    || encoding != MPG123_ENC_FLOAT_32)
                    return {};

                // A stream that changes its channel count or rate is not one sample.
                if (collector.has_value())
                {
                    // Keeps what was gathered before the change and ends there.
                    if (newRate != rate || newChannels != channels)
                        return finish (collector->take(), (double) rate);
                }
                else
                {
                    if (! withinLimits (newChannels, (double) newRate, limits))
                        return {};
                    rate = newRate;
                    channels = newChannels;
                    collector.emplace (channels, limits);
                    planar.assign ((size_t) channels, std::vector<float> (output.size()));
                    // These pointers stay valid because planar is filled once, when the first
                    // format arrives, and is not resized afterwards.
                    for (auto& channel : planar)
                        pointers.push_back (channel.data());
                }
            }

            // Going over the limits discards the whole result instead of returning a shortened
            // sample.
            if (done > 0 && collector.has_value() && ! collect (done))
                return {};

            if (result == MPG123_NEED_MORE || result == MPG123_DONE)
                break;
            // A decoding error ends both loops but keeps the frames collected so far, so a damaged
            // tail does not lose the start.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            {
                more = false;
                break;
            }
        }
    }

    if (! collector.has_value())
        return {};
    return finish (collector->take(), (double) rate);
}

//==============================================================================
size_t oggRead (void* destination, size_t size, size_t count, void* source)
{
    const auto wanted = size * count;

    if (size == 0 || wanted > (size_t) std::numeric_limits<int>::max())
        return 0;

    return (size_t) static_cast<juce::InputStream*> (source)->read (destination, (int) wanted) / size;
}

// Follows fseek: 0 for success, -1 for failure. SEEK_SET needs no adjustment, as the offset is
// already absolute.
int oggSeek (void* source, ogg_int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (source);

    if (whence == SEEK_CUR)
        offset += in->getPosition();
    else if (whence == SEEK_END)
        offset += in->getTotalLength();

    return in->setPosition (offset) ? 0 : -1;
}

long oggTell (void* source)
{
    return (long) static_cast<juce::InputStream*> (source)->getPosition();
}

// Ogg Vorbis straight from the decoder: the stated length is the last page's granule position,
// which any page can claim.
Decoded readOggVorbis (juce::InputStream& in, const Limits& limits)
{
    OggVorbis_File file;
    // There is no close callback, because the stream belongs to decode() and must outlive the
    // decoder.
    const ov_callbacks callbacks { oggRead, oggSeek, nullptr, oggTell };

    if (ov_open_callbacks (&in, &file, nullptr, 0, callbacks) != 0)
        return {};

    // Placed after the successful open, because a failed open leaves nothing for ov_clear to
    // release.
    struct Closer
    {
        OggVorbis_File& file;
        ~Closer() { ov_clear (&file); }
    } closer { file };

    const auto* info = ov_info (&file, -1);

    if (info == nullptr || ! withinLimits (info->channels, (double) info->rate, limits))
        return {};

    const int channels = info->channels;
    const auto rate = (double) info->rate;
    FrameCollector collector (channels, limits);

    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        // Returns up to 4096 frames as one pointer per channel into the decoder's own memory. They
        // hold until the next call, so the frames are copied at once.
        const auto got = ov_read_float (&file, &pcm, 4096, &section);

        // A hole is a gap in the data, not the end. Decoding goes on with the frames after it.
        if (got == OV_HOLE)
            continue;

        if (got <= 0)
            break;

        // A chained stream that changes its channel count or rate is not one sample.
        const auto* link = ov_info (&file, section);

        // Checked before the frames are touched: pcm has as many pointers as this link has
        // channels, and the collector reads one for each of its own.
        if (link == nullptr || link->channels != channels || (double) link->rate != rate)
            break;

        if (! collector.append (pcm, (int) got))
            return {};
    }

    return finish (collector.take(), rate);
}

//==============================================================================
// FLAC straight from the decoder: STREAMINFO's total is a claim, and a few bytes of constant
// subframes can stand for millions of frames, so the frames are counted as they come and the
// decoder is stopped at the limits.
struct FlacDecoding
{
    juce::InputStream& in;
    const Limits& limits;
    std::optional<FrameCollector> collector;
    std::vector<float> scratch;
    std::vector<const float*> channelPointers;
    double rate = 0.0;
    unsigned channels = 0;
    bool failed = false;
};

FLAC__StreamDecoderReadStatus flacRead (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* context)
{
    auto& d = *static_cast<FlacDecoding*> (context);
    // Capped at 1 MiB before the narrowing to int. The decoder accepts fewer bytes than it asked
    // for and calls again.
    const auto got = d.in.read (buffer, (int) juce::jmin (*bytes, (size_t) (1 << 20)));
    *bytes = (size_t) juce::jmax (0, got);
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus flacSeek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* context)
{
    auto& d = *static_cast<FlacDecoding*> (context);
    return d.in.setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus flacTell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* context)
{
    *offset = (FLAC__uint64) static_cast<FlacDecoding*> (context)->in.getPosition();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* context)
{
    *length = (FLAC__uint64) static_cast<FlacDecoding*> (context)->in.getTotalLength();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacAtEnd (const FLAC__StreamDecoder*, void* context)
{
    return static_cast<FlacDecoding*> (context)->in.isExhausted();
}

void flacMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* context)
{
    auto& d = *static_cast<FlacDecoding*> (context);

    // The first accepted STREAMINFO fixes the layout. A later one is ignored, so it cannot replace
    // a collector that already holds frames.
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || d.collector.has_value())
        return;

    const auto& info = metadata->data.stream_info;

    if (! withinLimits ((juce::int64) info.channels, (double) info.sample_rate, d.limits))
    {
        // This callback has no return value to stop decoding with, so the flag makes the write
        // callback abort at the first frame.
        d.failed = true;
        return;
    }

    d.channels = info.channels;
    d.rate = (double) info.sample_rate;
    d.collector.emplace ((int) info.channels, d.limits);
}

FLAC__StreamDecoderWriteStatus flacWrite (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* context)
{
    auto& d = *static_cast<FlacDecoding*> (context);
    const auto& header = frame->header;

    // A frame before STREAMINFO, or one that differs from it in channels or rate, fails the file.
    // The depth range also keeps the shift below valid.
    if (d.failed || ! d.collector.has_value() || header.channels != d.channels || header.bits_per_sample < 4
        || header.bits_per_sample > 32 || (double) header.sample_rate != d.rate)
    {
        d.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    const auto frames = (size_t) header.blocksize;
    // Brings integers to the range -1 to 1 by the frame's own depth. At 16 bits the divisor is
    // 32768, so -16384 becomes -0.5.
    const auto scale = 1.0f / (float) (1ull << (header.bits_per_sample - 1));
    // Resized before pointers into it are taken, because growing may move the storage. Channels
    // lie one after another: in a 4096-frame block, the second starts at index 4096.
    d.scratch.resize (frames * d.channels);
    d.channelPointers.resize (d.channels);

    for (unsigned c = 0; c < d.channels; ++c)
    {
        auto* out = d.scratch.data() + c * frames;

        for (size_t i = 0; i < frames; ++i)
            out[i] = (float) buffer[c][i] * scale;

        d.channelPointers[c] = out;
    }

    if (! d.collector->append (d.channelPointers.data(), (int) frames))
    {
        d.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC will not start without an error callback. Doing nothing here lets it find the next frame
// and go on after damage.
void flacError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

Decoded readFlac (juce::InputStream& in, const Limits& limits)
{
    std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decoder (FLAC__stream_decoder_new(),
                                                                                   FLAC__stream_decoder_delete);
    if (decoder == nullptr)
        return {};

    // The initialisers follow the order in which the fields are declared, so a new field has to be
    // added in both places.
    FlacDecoding d { in, limits, {}, {}, {}, 0.0, 0, false };

    if (FLAC__stream_decoder_init_stream (decoder.get(), flacRead, flacSeek, flacTell, flacLength, flacAtEnd, flacWrite,
                                          flacMetadata, flacError, &d)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return {};

    // The result is not looked at: a refusal shows in d.failed, and other early ends keep the
    // frames that arrived.
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    // Finishes while d still exists. The decoder is declared first and so is deleted after d is
    // gone.
    FLAC__stream_decoder_finish (decoder.get());

    if (d.failed || ! d.collector.has_value())
        return {};

    return finish (d.collector->take(), d.rate);
}

Decoded decodeContainer (juce::AudioFormat& format, Container container, const Limits& limits)
{
    // Without a stream there is nothing to read, and the walk's reason, unreadable or noAudio, is
    // passed on unchanged.
    if (container.stream == nullptr)
    {
        Decoded result;
        result.outcome = container.outcome;
        return result;
    }

    // Ownership moves to the reader, or to createReaderFor if it fails: the true argument makes it
    // delete the stream.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (container.stream.release(), true));

    if (reader == nullptr)
        return {};

    return readWhole (*reader, limits);
}
} // namespace

// The format object selects the path, but just WAV and AIFF use it to make a reader. Those two
// hand the stream on, while the other three borrow it and it is freed on return.
Decoded decode (juce::AudioFormat& format, std::unique_ptr<juce::InputStream> stream, const Limits& limits)
{
    // Streams of unknown length are turned away too, since the chunk walks measure against the
    // total.
    if (stream == nullptr || stream->getTotalLength() <= 0)
        return {};

    // Buffers grow with the file's content, so running out of memory is treated as a failed decode
    // instead of reaching the caller as an exception.
    try
    {
        if (dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr)
            return decodeContainer (format, wavWithAudioChunksOnly (std::move (stream)), limits);

        if (dynamic_cast<juce::AiffAudioFormat*> (&format) != nullptr)
            return decodeContainer (format, aiffWithAudioChunksOnly (std::move (stream)), limits);

        if (dynamic_cast<juce::FlacAudioFormat*> (&format) != nullptr)
            return readFlac (*stream, limits);

        if (dynamic_cast<juce::OggVorbisAudioFormat*> (&format) != nullptr)
            return readOggVorbis (*stream, limits);

        if (dynamic_cast<juce::MP3AudioFormat*> (&format) != nullptr)
            return readMp3 (*stream, limits);

        return {};
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
} // namespace SampleFiles
