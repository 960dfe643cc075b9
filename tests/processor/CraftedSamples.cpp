/*
 * Builds small audio files in memory, both well-formed and deliberately damaged, as a list of
 * named cases. WAV and AIFF variants are assembled field by field, so a header can claim what the
 * body does not hold; FLAC, Ogg and MP3 variants patch bytes of a well-formed base at known
 * offsets. Each format then adds truncated and bit-flipped copies of its base. The cases gather in
 * one Builder, whose seeded random generator is shared by the formats, so the order of the calls
 * decides which bytes get flipped.
 */
#include "tests/processor/CraftedSamples.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace CraftedSamples
{
namespace
{
using Bytes = std::vector<unsigned char>;

Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const unsigned char*> (block.getData());
    return Bytes (p, p + block.getSize());
}

juce::MemoryBlock toBlock (const Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

// Appends the lowest size bytes, least significant first: 0x1234 in 2 bytes becomes 34 12. Higher
// bits are dropped silently, which lets oversized values be passed for narrow fields.
void putLE (Bytes& b, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        b.push_back ((unsigned char) (value >> (8 * i)));
}

// The same value 0x1234 in 2 bytes becomes 12 34 here.
void putBE (Bytes& b, std::uint64_t value, int size)
{
    for (int i = size; --i >= 0;)
        b.push_back ((unsigned char) (value >> (8 * i)));
}

// Overwrites in place and never grows the vector, so at + size must lie within it.
void setLE (Bytes& b, size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        b[at + (size_t) i] = (unsigned char) (value >> (8 * i));
}

void setBE (Bytes& b, size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        b[at + (size_t) i] = (unsigned char) (value >> (8 * (size - 1 - i)));
}

// Reads exactly four characters, so shorter names need padding, as in "cue " with its trailing
// space.
void putId (Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((unsigned char) id[i]);
}

// Each channel carries a sine at its own multiple of the base frequency, so the channels differ;
// the peak stays within 0.5 and cannot clip.
juce::AudioBuffer<float> audio (int channels, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) (i + 1) * (float) (c + 1)));
    return buffer;
}

// Returns an empty block if the format refuses these settings.
juce::MemoryBlock encode (juce::AudioFormat& format, int channels, int frames, int bits)
{
    juce::MemoryBlock bytes;
    {
        // The inner scope matters: destroying the writer finishes the file, header sizes included,
        // and that must happen before bytes is returned.
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, (unsigned) channels, bits, {}, 0));
        if (writer == nullptr)
            return {};
        // The writer owns the stream once it has been created, so the unique_ptr lets go here.
        // When creation fails it still owns the stream and frees it.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio (channels, frames), 0, frames);
    }
    return bytes;
}

// Silent MPEG-1 layer III frames: mono, 44.1 kHz, 128 kbit/s, 417 bytes each.
Bytes silentMp3 (int frames)
{
    Bytes b;
    for (int f = 0; f < frames; ++f)
    {
        const unsigned char header[] = { 0xFF, 0xFB, 0x90, 0xC0 };
        b.insert (b.end(), header, header + 4);
        // 413 zero bytes after the 4 header bytes make up 417, which is 144 * 128000 / 44100
        // rounded down, with no padding byte. Zeroed side information gives the decoder no coded
        // data, hence silence.
        b.resize (b.size() + 413, 0);
    }
    return b;
}

//==============================================================================
// RIFF pieces: a WAV of our own making, so each field can be set.
struct WavParts
{
    // The defaults describe a valid file: 2 channels of 16 bits make 4-byte frames, so the 4000
    // data bytes hold 1000 frames.
    std::uint32_t formatTag = 1, channels = 2, rate = 44100, bits = 16;
    // The size the "fmt " header claims; the body actually written is kept between 16 and 64
    // bytes.
    std::uint32_t formatSize = 16;
    Bytes data = Bytes (4000, 0x11);
    // 64 bits wide, so that a claim of 0xffffffff stays distinct from the -1 marker.
    std::int64_t claimedDataSize = -1;   // -1: the real size
    Bytes before, after;                 // chunks before and after "data"
    bool withData = true;
    bool rf64 = false;
    // Has an effect only when rf64 is set.
    std::uint64_t ds64DataSize = 0;

    // Writes the chunks in file order and patches the outer size last. Inner sizes may lie, but
    // the RIFF size matches the bytes written, except for RF64.
    Bytes build() const
    {
        Bytes b;
        putId (b, rf64 ? "RF64" : "RIFF");
        putLE (b, 0, 4);
        putId (b, "WAVE");

        if (rf64)
        {
            putId (b, "ds64");
            // The 28 bytes are three 64-bit values (RIFF size, data size, sample count) and a
            // 32-bit table length. Just the data size is filled in.
            putLE (b, 28, 4);
            putLE (b, 0, 8);
            putLE (b, ds64DataSize, 8);
            putLE (b, 0, 8);
            putLE (b, 0, 4);
        }

        putId (b, "fmt ");
        putLE (b, formatSize, 4);
        // Integer division rounds down: 2 channels of 1 bit give 0, 2 of 7 bits give 1. 65535
        // channels of 16 bits give 131070, stored in two bytes as 65534.
        const auto blockAlign = channels * bits / 8;
        Bytes fmt;
        putLE (fmt, formatTag, 2);
        putLE (fmt, channels, 2);
        putLE (fmt, rate, 4);
        putLE (fmt, (std::uint64_t) rate * blockAlign, 4);
        putLE (fmt, blockAlign, 2);
        putLE (fmt, bits, 2);
        // A claim of 8 still writes 16 bytes, leaving 8 surplus bytes before the next chunk; a
        // claim of 40 pads with 24 zeros; a claim of 5000 stops at 64, so the case stays small.
        fmt.resize (juce::jmin<size_t> (juce::jmax<size_t> (formatSize, 16), 64), 0);
        b.insert (b.end(), fmt.begin(), fmt.end());
        b.insert (b.end(), before.begin(), before.end());

        if (withData)
        {
            putId (b, "data");
            // In RF64 the 32-bit field holds 0xffffffff and the size comes from ds64, so
            // claimedDataSize is ignored there.
            putLE (b, rf64 ? 0xffffffffu : (claimedDataSize >= 0 ? (std::uint64_t) claimedDataSize : data.size()), 4);
            b.insert (b.end(), data.begin(), data.end());
        }

        b.insert (b.end(), after.begin(), after.end());
        // The size leaves out the 8 bytes of id and size itself: the default file has 4044 bytes
        // and stores 4036.
        setLE (b, 4, rf64 ? 0xffffffffu : b.size() - 8, 4);
        return b;
    }
};

// A chunk of 64 bytes of body whose header claims size; the body's first words claim huge
// counts too, for the readers that loop over entries.
Bytes chunk (const char* id, std::uint32_t claimedSize, bool bigEndian, const char* listType = nullptr)
{
    Bytes b;
    putId (b, id);
    bigEndian ? putBE (b, claimedSize, 4) : putLE (b, claimedSize, 4);
    // Filled with 0xff, so a count read anywhere in the body comes out at its maximum in either
    // byte order.
    Bytes body (64, 0xff);
    // A LIST chunk opens with its type. The 60 bytes after it stay 0xff, so the first entry inside
    // also claims the maximum size.
    if (listType != nullptr)
        std::memcpy (body.data(), listType, 4);
    b.insert (b.end(), body.begin(), body.end());
    return b;
}

//==============================================================================
// AIFF pieces.
struct AiffParts
{
    std::uint32_t channels = 2, frames = 1000, bits = 16;
    // An 80-bit extended float: the exponent 0x400E less the bias 0x3FFF is 15, and with that
    // exponent the top 16 mantissa bits 0xAC44 read directly as the integer 44100.
    unsigned char rate[10] = { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 };   // 44100
    std::uint32_t commonSize = 18;
    bool aifc = false;
    const char* compression = "NONE";
    Bytes sound = Bytes (4000, 0x22);
    // -1 stands for the real size, as in WavParts.
    std::int64_t claimedSoundSize = -1;
    std::uint32_t soundOffset = 0;
    Bytes before, after;
    bool withSound = true;

    Bytes build() const
    {
        Bytes b;
        putId (b, "FORM");
        putBE (b, 0, 4);
        putId (b, aifc ? "AIFC" : "AIFF");
        putId (b, "COMM");
        // AIFC adds a 4-byte compression id and a 2-byte empty name, so the default 18 becomes 24.
        // A commonSize other than 18 is kept as given.
        const auto size = aifc && commonSize == 18 ? 24u : commonSize;
        putBE (b, size, 4);
        Bytes comm;
        putBE (comm, channels, 2);
        putBE (comm, frames, 4);
        putBE (comm, bits, 2);
        comm.insert (comm.end(), rate, rate + 10);
        if (aifc)
        {
            putId (comm, compression);
            putBE (comm, 0, 2);
        }
        // Never shorter than the 18 fixed bytes, whatever the header claims: a claim of 17 is
        // still followed by 18.
        comm.resize (juce::jmin<size_t> (juce::jmax<size_t> (size, 18), 64), 0);
        b.insert (b.end(), comm.begin(), comm.end());
        b.insert (b.end(), before.begin(), before.end());

        if (withSound)
        {
            putId (b, "SSND");
            // The chunk size counts the offset and block size words too: 4000 sound bytes give
            // 4008, so a claim of 4009 is one too many and a claim of 8 leaves no sound.
            putBE (b, claimedSoundSize >= 0 ? (std::uint64_t) claimedSoundSize : sound.size() + 8, 4);
            putBE (b, soundOffset, 4);
            putBE (b, 0, 4);
            b.insert (b.end(), sound.begin(), sound.end());
        }

        b.insert (b.end(), after.begin(), after.end());
        setBE (b, 4, b.size() - 8, 4);
        return b;
    }
};

//==============================================================================
std::uint32_t oggCrc (const unsigned char* data, size_t size)
{
    // Ogg's checksum starts at 0, takes each byte from its highest bit down and has no final
    // inversion. The common reflected CRC-32 shares the polynomial but gives other values.
    std::uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (std::uint32_t) data[i] << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Offsets into the buffer, so they stay valid while bytes are overwritten, but not once any are
// inserted or removed before the page.
struct OggPage
{
    size_t start, length;
};

// Walks page by page from the start and stops at the first place without a full header or the
// "OggS" mark, so empty input gives an empty list.
std::vector<OggPage> oggPages (const Bytes& b)
{
    std::vector<OggPage> pages;
    for (size_t at = 0; at + 27 <= b.size() && std::memcmp (&b[at], "OggS", 4) == 0;)
    {
        const size_t segments = b[at + 26];
        // A page is 27 header bytes, one length byte per segment, and the segments themselves. Two
        // segments of 255 and 10 bytes give 27 + 2 + 265 = 294.
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < b.size(); ++i)
            length += b[at + 27 + i];
        // A last page cut short is left out, so each listed page can be checksummed without
        // reading past the end.
        if (at + length > b.size())
            break;
        pages.push_back ({ at, length });
        at += length;
    }
    return pages;
}

// Patches the granule position and then signs the page again. With a stale checksum a decoder
// would drop the page before using the position.
void setGranule (Bytes& b, const OggPage& page, std::uint64_t granule)
{
    setLE (b, page.start + 6, granule, 8);
    // The checksum is defined over the page with its own field zeroed, so this must come before
    // the calculation.
    setLE (b, page.start + 22, 0, 4);
    setLE (b, page.start + 22, oggCrc (&b[page.start], page.length), 4);
}

std::uint64_t granuleOf (const Bytes& b, const OggPage& page)
{
    std::uint64_t g = 0;
    // Goes from the highest byte down, because the field is little-endian.
    for (int i = 8; --i >= 0;)
        g = (g << 8) | b[page.start + 6 + (size_t) i];
    return g;
}

//==============================================================================
struct Builder
{
    std::vector<Case> cases;
    // The fixed seed makes the flips repeat on each run. Just flips() draws from it, so changing
    // one format's flip counts also changes the flips of the formats added after it.
    juce::Random random { 20241224 };

    void add (const juce::String& name, const juce::String& extension, const Bytes& bytes)
    {
        // The name starts with the extension without its dot, as in "wav: cut at 12".
        cases.push_back ({ extension.substring (1) + ": " + name, extension, toBlock (bytes) });
    }

    // Cuts at each length from 0 to 72, where headers live, then from 96 in steps of a twelfth of
    // the file. A base of 4044 bytes steps by 337 and ends at 3803. The full length is never used.
    // The base must not be empty, since its size less 1 would wrap.
    void truncations (const juce::String& extension, const Bytes& base)
    {
        for (size_t length = 0; length <= juce::jmin<size_t> (72, base.size() - 1); ++length)
            add ("cut at " + juce::String ((int) length), extension, Bytes (base.begin(), base.begin() + (long) length));

        for (size_t length = 96; length < base.size(); length += juce::jmax<size_t> (base.size() / 12, 1))
            add ("cut at " + juce::String ((int) length), extension, Bytes (base.begin(), base.begin() + (long) length));
    }

    void flips (const juce::String& extension, const Bytes& base, int inHeader, int anywhere)
    {
        // The first inHeader flips fall within the first 96 bytes, the rest anywhere in the file.
        for (int i = 0; i < inHeader + anywhere; ++i)
        {
            auto b = base;
            const auto span = i < inHeader ? juce::jmin<size_t> (96, b.size()) : b.size();
            const auto at = (size_t) random.nextInt ((int) span);
            // XOR with 1 to 255, never 0, so the chosen byte is sure to change. The name gives
            // just the position, so two cases can share one.
            b[at] ^= (unsigned char) (1 + random.nextInt (255));
            add ("byte " + juce::String ((int) at) + " flipped", extension, b);
        }
    }
};

void addWav (Builder& set)
{
    // Even the smallest, 0x10000 or 65536 bytes, reaches past the end of these files of about 4
    // KB.
    const std::uint32_t hugeSizes[] = { 0x7ffffff0u, 0xffffffffu, 0x80000000u, 0x10000u };
    const char* metadata[] = { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "acid", "Trkn", "JUNK", "xyzw" };

    for (const auto* id : metadata)
        for (const auto size : hugeSizes)
            for (const bool beforeData : { true, false })
            {
                WavParts w;
                (beforeData ? w.before : w.after) = chunk (id, size, false);
                set.add (juce::String (id) + " chunk claims " + juce::String::toHexString ((juce::int64) size)
                             + (beforeData ? " before" : " after") + " the data", ".wav", w.build());
            }

    for (const auto* listType : { "INFO", "adtl" })
        for (const auto size : { 0x7ffffff0u, 64u })
        {
            WavParts w;
            // With 64 the list itself fits its chunk exactly and just the entries inside are
            // wrong; with 0x7ffffff0 the list overruns the file as well.
            w.before = chunk ("LIST", size, false, listType);
            set.add (juce::String ("LIST ") + listType + " claims " + juce::String ((juce::int64) size), ".wav", w.build());
        }

    for (const auto* id : { "smpl", "cue " })
    {
        WavParts w;
        w.before = chunk (id, 64, false);   // whole chunk, counts of 0xffffffff inside
        set.add (juce::String (id) + " counting 0xffffffff entries in 64 bytes", ".wav", w.build());
    }

    struct FieldCase { const char* what; std::function<void (WavParts&)> change; };
    // Each change works on a fresh default WavParts, so a case differs from a valid file just in
    // what its lambda sets. The claims 3999 and 4001 sit on either side of the real 4000 bytes. An
    // all-ones ds64 size reads as -1 in a signed 64-bit integer. The extensible format with 40
    // bytes gets a subformat of zeros from the padding in build().
    const FieldCase fields[] = {
        { "no channels", [] (WavParts& w) { w.channels = 0; } },
        { "3 channels", [] (WavParts& w) { w.channels = 3; } },
        { "200 channels", [] (WavParts& w) { w.channels = 200; } },
        { "65535 channels", [] (WavParts& w) { w.channels = 65535; } },
        { "rate 0", [] (WavParts& w) { w.rate = 0; } },
        { "rate 1", [] (WavParts& w) { w.rate = 1; } },
        { "rate 999", [] (WavParts& w) { w.rate = 999; } },
        { "rate 768001", [] (WavParts& w) { w.rate = 768001; } },
        { "rate 0xffffffff", [] (WavParts& w) { w.rate = 0xffffffffu; } },
        { "0 bits", [] (WavParts& w) { w.bits = 0; } },
        { "1 bit", [] (WavParts& w) { w.bits = 1; } },
        { "4 bits", [] (WavParts& w) { w.bits = 4; } },
        { "7 bits", [] (WavParts& w) { w.bits = 7; } },
        { "12 bits", [] (WavParts& w) { w.bits = 12; } },
        { "24 bits", [] (WavParts& w) { w.bits = 24; } },
        { "40 bits", [] (WavParts& w) { w.bits = 40; } },
        { "64-bit integers", [] (WavParts& w) { w.bits = 64; } },
        { "65 bits", [] (WavParts& w) { w.bits = 65; } },
        { "255 bits", [] (WavParts& w) { w.bits = 255; } },
        { "65535 bits", [] (WavParts& w) { w.bits = 65535; } },
        { "format 0", [] (WavParts& w) { w.formatTag = 0; } },
        { "ADPCM", [] (WavParts& w) { w.formatTag = 2; } },
        { "16-bit float", [] (WavParts& w) { w.formatTag = 3; } },
        { "extensible, too short", [] (WavParts& w) { w.formatTag = 0xfffe; } },
        { "extensible, unknown subformat", [] (WavParts& w) { w.formatTag = 0xfffe; w.formatSize = 40; } },
        { "Ogg Vorbis inside", [] (WavParts& w) { w.formatTag = 0x674f; } },
        { "fmt of 0 bytes", [] (WavParts& w) { w.formatSize = 0; } },
        { "fmt of 8 bytes", [] (WavParts& w) { w.formatSize = 8; } },
        { "fmt of 15 bytes", [] (WavParts& w) { w.formatSize = 15; } },
        { "fmt claims 5000 bytes", [] (WavParts& w) { w.formatSize = 5000; } },
        { "fmt claims 0xffffffff bytes", [] (WavParts& w) { w.formatSize = 0xffffffffu; } },
        { "data claims 0", [] (WavParts& w) { w.claimedDataSize = 0; } },
        { "data of 0 bytes", [] (WavParts& w) { w.data.clear(); } },
        { "data of 1 byte", [] (WavParts& w) { w.data.resize (1); } },
        { "data claims one byte less", [] (WavParts& w) { w.claimedDataSize = 3999; } },
        { "data claims one byte more", [] (WavParts& w) { w.claimedDataSize = 4001; } },
        { "data claims 0x7ffffff0", [] (WavParts& w) { w.claimedDataSize = 0x7ffffff0; } },
        { "data claims 0xffffffff", [] (WavParts& w) { w.claimedDataSize = 0xffffffffLL; } },
        { "no data chunk", [] (WavParts& w) { w.withData = false; } },
        { "no data chunk, huge trailing chunk", [] (WavParts& w) { w.withData = false; w.after = chunk ("bext", 0x7ffffff0u, false); } },
        { "RF64 with the real size", [] (WavParts& w) { w.rf64 = true; w.ds64DataSize = 4000; } },
        { "RF64 claiming 2^40 bytes", [] (WavParts& w) { w.rf64 = true; w.ds64DataSize = 1ull << 40; } },
        { "RF64 claiming a negative size", [] (WavParts& w) { w.rf64 = true; w.ds64DataSize = ~0ull; } },
        { "RF64 claiming 0", [] (WavParts& w) { w.rf64 = true; w.ds64DataSize = 0; } },
    };

    for (const auto& field : fields)
    {
        WavParts w;
        field.change (w);
        set.add (field.what, ".wav", w.build());
    }

    // Truncations and flips use a file from the JUCE encoder rather than WavParts, so they damage
    // the layout a real writer produces.
    const auto base = toBytes (wellFormed (".wav"));
    set.truncations (".wav", base);
    set.flips (".wav", base, 40, 20);
}

void addAiff (Builder& set)
{
    const char* metadata[] = { "MARK", "COMT", "INST", "APPL", "NAME", "FVER", "basc", "cate" };

    // A claim of 2 falls short of the 64 bytes present, so a reader that steps by the claimed size
    // lands inside the 0xff filling and takes it for the next chunk header.
    for (const auto* id : metadata)
        for (const auto size : { 0x7ffffff0u, 0xfffffff0u, 2u, 64u })   // 64: whole, counting 0xffff entries
            for (const bool beforeSound : { true, false })
            {
                AiffParts a;
                (beforeSound ? a.before : a.after) = chunk (id, size, true);
                set.add (juce::String (id) + " chunk claims " + juce::String::toHexString ((juce::int64) size)
                             + (beforeSound ? " before" : " after") + " the sound", ".aif", a.build());
            }

    struct FieldCase { const char* what; std::function<void (AiffParts&)> change; };
    // The rate cases edit the extended float. Exponent 0x401d means 30, which scales 44100 by 2^15
    // to 1445068800; a first byte of 0xc0 sets the sign bit and gives -44100. An SSND offset of
    // 5000 points past the 4000 sound bytes.
    const FieldCase fields[] = {
        { "no channels", [] (AiffParts& a) { a.channels = 0; } },
        { "200 channels", [] (AiffParts& a) { a.channels = 200; } },
        { "65535 channels", [] (AiffParts& a) { a.channels = 65535; } },
        { "0 frames", [] (AiffParts& a) { a.frames = 0; } },
        { "0x7fffffff frames", [] (AiffParts& a) { a.frames = 0x7fffffff; } },
        { "0xffffffff frames", [] (AiffParts& a) { a.frames = 0xffffffffu; } },
        { "0 bits", [] (AiffParts& a) { a.bits = 0; } },
        { "7 bits", [] (AiffParts& a) { a.bits = 7; } },
        { "64 bits", [] (AiffParts& a) { a.bits = 64; } },
        { "65535 bits", [] (AiffParts& a) { a.bits = 65535; } },
        { "rate exponent too large", [] (AiffParts& a) { a.rate[0] = 0x40; a.rate[1] = 0x1d; } },
        { "rate 0", [] (AiffParts& a) { std::memset (a.rate, 0, sizeof (a.rate)); } },
        { "rate 2^30", [] (AiffParts& a) { a.rate[1] = 0x1c; a.rate[2] = 0x80; } },
        { "negative rate", [] (AiffParts& a) { a.rate[0] = 0xc0; } },
        { "COMM of 0 bytes", [] (AiffParts& a) { a.commonSize = 0; } },
        { "COMM of 17 bytes", [] (AiffParts& a) { a.commonSize = 17; } },
        { "COMM claims 0x7ffffff0 bytes", [] (AiffParts& a) { a.commonSize = 0x7ffffff0u; } },
        { "AIFC, unknown compression", [] (AiffParts& a) { a.aifc = true; a.compression = "ACE2"; } },
        { "AIFC, little-endian", [] (AiffParts& a) { a.aifc = true; a.compression = "sowt"; } },
        { "AIFC, float with 16 bits", [] (AiffParts& a) { a.aifc = true; a.compression = "fl32"; } },
        { "SSND claims 0", [] (AiffParts& a) { a.claimedSoundSize = 0; } },
        { "SSND claims 8", [] (AiffParts& a) { a.claimedSoundSize = 8; } },
        { "SSND claims 0x7ffffff0", [] (AiffParts& a) { a.claimedSoundSize = 0x7ffffff0; } },
        { "SSND claims one byte more", [] (AiffParts& a) { a.claimedSoundSize = 4009; } },
        { "SSND offset 0x7ffffff0", [] (AiffParts& a) { a.soundOffset = 0x7ffffff0u; } },
        { "SSND offset past its data", [] (AiffParts& a) { a.soundOffset = 5000; } },
        { "no SSND", [] (AiffParts& a) { a.withSound = false; } },
    };

    for (const auto& field : fields)
    {
        AiffParts a;
        field.change (a);
        set.add (field.what, ".aif", a.build());
    }

    const auto base = toBytes (wellFormed (".aif"));
    set.truncations (".aif", base);
    set.flips (".aif", base, 30, 20);
}

void addFlac (Builder& set)
{
    const auto base = toBytes (wellFormed (".flac"));

    // The metadata blocks end where the first frame starts.
    size_t framesStart = 4;
    // Starts after the 4-byte "fLaC" mark. Each block has a flag bit for the last one, a 7-bit
    // type and a 24-bit big-endian length, so a 34-byte STREAMINFO moves the position from 4 to
    // 42.
    for (bool last = false; ! last && framesStart + 4 <= base.size();)
    {
        last = (base[framesStart] & 0x80) != 0;
        framesStart += 4 + (((size_t) base[framesStart + 1] << 16) | ((size_t) base[framesStart + 2] << 8) | base[framesStart + 3]);
    }

    const Bytes headerOnly (base.begin(), base.begin() + (long) framesStart);
    // Takes the bytes by value, so neither base nor headerOnly is altered between cases.
    const auto withTotal = [] (Bytes b, std::uint64_t total)
    {
        // STREAMINFO's body starts at 8; its total samples are the low 36 bits of bytes 21 to 25.
        b[21] = (unsigned char) ((b[21] & 0xf0) | ((total >> 32) & 0x0f));
        // A total of 2^24 gives the bytes 01 00 00 00 here and a zero low nibble in byte 21. The
        // high nibble there belongs to the bits per sample and is kept.
        setBE (b, 22, total & 0xffffffffu, 4);
        return b;
    };

    // 1000 is the true count and 0 means unknown in FLAC. Each total is tried with and without
    // frames to back it.
    for (const std::uint64_t total : { (std::uint64_t) 1 << 24, ((std::uint64_t) 1 << 36) - 1, (std::uint64_t) 0, (std::uint64_t) 1000 })
    {
        set.add ("no frames, STREAMINFO claims " + juce::String ((juce::int64) total) + " samples", ".flac", withTotal (headerOnly, total));
        set.add ("frames, STREAMINFO claims " + juce::String ((juce::int64) total) + " samples", ".flac", withTotal (base, total));
    }

    struct FieldCase { const char* what; std::function<void (Bytes&)> change; };
    // The sample rate takes bytes 18, 19 and the high nibble of 20: 655350 is 0x9FFF6, hence 9f,
    // ff, 6. Channels less one fill the next three bits, so 0x0e means 8; bits per sample less one
    // fill five bits across bytes 20 and 21, all set for 32. Bytes 4 to 7 are the block's type and
    // length.
    const FieldCase fields[] = {
        { "sample rate 0", [] (Bytes& b) { b[18] = 0; b[19] = 0; b[20] &= 0x0f; } },
        { "sample rate 655350", [] (Bytes& b) { b[18] = 0x9f; b[19] = 0xff; b[20] = (unsigned char) ((b[20] & 0x0f) | 0x60); } },
        { "8 channels", [] (Bytes& b) { b[20] = (unsigned char) (b[20] | 0x0e); } },
        { "32 bits per sample", [] (Bytes& b) { b[20] |= 0x01; b[21] |= 0xf0; } },
        { "STREAMINFO of 33 bytes", [] (Bytes& b) { b[7] = 33; } },
        { "STREAMINFO claims 2^24 - 1 bytes", [] (Bytes& b) { b[5] = 0xff; b[6] = 0xff; b[7] = 0xff; } },
        { "metadata block of type 127", [] (Bytes& b) { b[4] = (unsigned char) ((b[4] & 0x80) | 0x7f); } },
        { "no STREAMINFO", [] (Bytes& b) { b[4] = (unsigned char) ((b[4] & 0x80) | 0x01); } },
        { "not fLaC", [] (Bytes& b) { b[0] = 'f'; b[1] = 'L'; b[2] = 'A'; b[3] = 'C'; } },
        { "max block size 65535", [] (Bytes& b) { b[10] = 0xff; b[11] = 0xff; } },
    };

    for (const auto& field : fields)
    {
        auto b = base;
        field.change (b);
        set.add (field.what, ".flac", b);
    }

    {
        // A padding block claiming most of 16 MB after STREAMINFO.
        auto b = headerOnly;
        b[4] &= 0x7f;
        // 0x81 is the last-block flag with type 1, padding; the length 0xfffff0 is 16777200 bytes,
        // of which 64 follow.
        putBE (b, 0x81fffff0u, 4);
        b.resize (b.size() + 64, 0);
        set.add ("padding claims 16 MB, no frames", ".flac", b);
    }

    {
        // ID3 sizes use 7 bits per byte, so four times 0x7f is 2^28 - 1 bytes, the largest a tag
        // can claim.
        Bytes b { 'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f };
        b.insert (b.end(), headerOnly.begin(), headerOnly.end());
        set.add ("ID3 tag claiming 256 MB in front", ".flac", b);
    }

    set.truncations (".flac", base);
    set.flips (".flac", base, 30, 20);
}

void addOgg (Builder& set)
{
    const auto base = toBytes (wellFormed (".ogg"));
    const auto pages = oggPages (base);

    // The patched cases need a header page and a later page; with fewer, just the truncations and
    // flips below are added.
    if (pages.size() >= 2)
    {
        // The last value is all ones but for the lowest bit, or -2 when signed. All ones would
        // instead mean that no packet ends on the page.
        for (const std::uint64_t granule : { (std::uint64_t) 0, (std::uint64_t) 1 << 24, (std::uint64_t) 1 << 40, (std::uint64_t) 1 << 62, ~(std::uint64_t) 1 })
        {
            auto b = base;
            setGranule (b, pages.back(), granule);
            set.add ("last granule " + juce::String ((juce::int64) granule), ".ogg", b);
        }

        {
            auto b = base;
            for (const auto& page : pages)
                setGranule (b, page, 0);
            set.add ("every granule 0", ".ogg", b);
        }

        // The header pages alone: every page before the first one with a granule position.
        size_t headerEnd = 0;
        // Vorbis header pages carry granule 0, so the first page with another value marks the
        // start of the audio.
        for (const auto& page : pages)
        {
            if (granuleOf (base, page) != 0)
                break;
            headerEnd = page.start + page.length;
        }

        const Bytes headersOnly (base.begin(), base.begin() + (long) headerEnd);
        set.add ("headers, no audio pages", ".ogg", headersOnly);

        {
            auto b = headersOnly;
            // The pages are listed again for the shortened copy, whose last page is now a header
            // page; that page then carries the claim of 2^40 samples.
            auto headerPages = oggPages (b);
            if (! headerPages.empty())
                setGranule (b, headerPages.back(), (std::uint64_t) 1 << 40);
            set.add ("headers claiming 2^40 samples, no audio", ".ogg", b);
        }
    }

    set.truncations (".ogg", base);
    set.flips (".ogg", base, 30, 30);
}

void addMp3 (Builder& set)
{
    const auto base = toBytes (wellFormed (".mp3"));

    for (const std::uint32_t frames : { 0x7fffffffu, 0x00ffffffu, 14563u, 0u })
    {
        // A Xing header in the first frame (after 17 bytes of mono side information).
        auto b = base;
        // The tag sits 4 header bytes and 17 side-information bytes into the frame, at 21. The
        // flags follow at 25, where 1 says a frame count is present, and the count itself at 29.
        // The base really has 20 frames.
        std::memcpy (&b[4 + 17], "Xing", 4);
        setBE (b, 4 + 17 + 4, 0x0001, 4);
        setBE (b, 4 + 17 + 8, frames, 4);
        set.add ("Xing header claims " + juce::String ((juce::int64) frames) + " frames", ".mp3", b);

        // The first 417 bytes are exactly one frame, so nothing but the tag's own claim speaks of
        // more.
        set.add ("only a Xing frame claiming " + juce::String ((juce::int64) frames) + " frames", ".mp3",
                 Bytes (b.begin(), b.begin() + 417));
    }

    {
        // The ten bytes are a complete tag header with no body behind it; the second case puts the
        // real frames where the body should be.
        Bytes b { 'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f };
        set.add ("ID3 tag claiming 256 MB, nothing else", ".mp3", b);
        b.insert (b.end(), base.begin(), base.end());
        set.add ("ID3 tag claiming 256 MB in front of frames", ".mp3", b);
    }

    set.add ("4 KB of zeros", ".mp3", Bytes (4096, 0));
    // Sync bits match at each offset, but the bitrate index of 15 that follows is not allowed, so
    // no position holds a valid frame header.
    set.add ("4 KB of sync words", ".mp3", Bytes (4096, 0xff));

    set.truncations (".mp3", base);
    set.flips (".mp3", base, 20, 20);
}
} // namespace

// Gives the undamaged base for an extension: 1000 stereo frames of 16 bits from the JUCE encoders,
// or 20 hand-made mono MP3 frames. An extension that matches none of the four comparisons also
// gets the MP3.
juce::MemoryBlock wellFormed (const juce::String& extension)
{
    if (extension == ".wav")
    {
        juce::WavAudioFormat wav;
        return encode (wav, 2, 1000, 16);
    }
    if (extension == ".aif")
    {
        juce::AiffAudioFormat aiff;
        return encode (aiff, 2, 1000, 16);
    }
    if (extension == ".flac")
    {
        juce::FlacAudioFormat flac;
        return encode (flac, 2, 1000, 16);
    }
    if (extension == ".ogg")
    {
        // The encoder picks a random stream serial number: fixed here, so the bytes never change.
        juce::OggVorbisAudioFormat ogg;
        auto b = toBytes (encode (ogg, 2, 1000, 16));
        for (const auto& page : oggPages (b))
        {
            // The serial number lies under the page checksum, so it must be set before setGranule,
            // which writes the granule back unchanged and renews the checksum. All pages get the
            // same number, as they form one stream.
            setLE (b, page.start + 14, 0x4b4c4156, 4);
            setGranule (b, page, granuleOf (b, page));
        }
        return toBlock (b);
    }
    return toBlock (silentMp3 (20));
}

// Returns the cases in the order WAV, AIFF, FLAC, Ogg, MP3. Moving a call also moves the random
// draws and so changes which bytes are flipped.
std::vector<Case> makeSet()
{
    Builder set;
    addWav (set);
    addAiff (set);
    addFlac (set);
    addOgg (set);
    addMp3 (set);
    // The explicit move avoids copying the files: a member of a local object is not moved
    // automatically on return.
    return std::move (set.cases);
}
} // namespace CraftedSamples
