#pragma once

#include <JuceHeader.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

// Reading numbers out of state and preset trees. A tree that came through XML holds text,
// one built in memory holds typed values; both read alike here. Damaged text never wraps
// around or reaches an undefined conversion: integers saturate, and non-numbers are
// reported so that callers can skip them.
namespace StateValues
{
// Leading blanks, an optional sign, then decimal digits up to the first other character;
// 0 when no digit follows. Saturates at the limits of the 64-bit range.
inline std::int64_t parseDecimal (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const auto digit = static_cast<std::int64_t> (c - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }

    return negative ? -value : value;
}

inline std::int64_t toInt64 (double value) noexcept
{
    if (std::isnan (value))
        return 0;
    if (value >= 9.0e18)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.0e18)
        return -std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t> (value);
}

inline std::int64_t readInt64 (const juce::var& value, std::int64_t fallback) noexcept
{
    if (value.isVoid())
        return fallback;
    if (value.isString())
        return parseDecimal (value.toString());
    if (value.isDouble())
        return toInt64 (static_cast<double> (value));
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<juce::int64> (value);
    return 0;
}

inline int saturateToInt (std::int64_t value) noexcept
{
    constexpr auto lowest = static_cast<std::int64_t> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<std::int64_t> (std::numeric_limits<int>::max());
    return static_cast<int> (value < lowest ? lowest : (value > highest ? highest : value));
}

inline int readInt (const juce::var& value, int fallback) noexcept
{
    return saturateToInt (readInt64 (value, fallback));
}

inline int readIntClamped (const juce::var& value, int fallback, int lowest, int highest) noexcept
{
    return juce::jlimit (lowest, highest, readInt (value, fallback));
}

// The number at the start of the text as juce::String::getDoubleValue reads it, but safe for
// every text: JUCE's reader overflows a signed int on an exponent of ten digits or more. Such
// an exponent is read as 99999 (with its sign), which gives the same infinity or zero.
inline double parseNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    if (*p == '-' || *p == '+')
        ++p;

    bool digits = false;
    for (bool point = false; (*p >= '0' && *p <= '9') || (*p == '.' && ! point); ++p)
    {
        point = point || *p == '.';
        digits = digits || *p != '.';
    }

    if (! digits || (*p != 'e' && *p != 'E'))
        return text.getDoubleValue();

    ++p;
    if (*p == '-' || *p == '+')
        ++p;

    const auto exponentStart = p;
    while (*p == '0')
        ++p;

    int exponentDigits = 0;
    for (auto q = p; *q >= '0' && *q <= '9'; ++q)
        ++exponentDigits;

    constexpr int safeExponentDigits = 5;
    if (exponentDigits <= safeExponentDigits)
        return text.getDoubleValue();

    const juce::String head (text.getCharPointer(), exponentStart);
    return (head + "99999").getDoubleValue();
}

// The value as a double; nothing when it is not a finite number.
inline std::optional<double> readFinite (const juce::var& value, double fallback) noexcept
{
    double d = fallback;
    if (value.isString())
        d = parseNumber (value.toString());
    else if (! value.isVoid())
        d = static_cast<double> (value);

    if (! std::isfinite (d))
        return std::nullopt;
    return d;
}

// A finite double narrowed to float, or nothing when it is outside the float range.
inline std::optional<float> narrowToFloat (double value) noexcept
{
    if (! std::isfinite (value) || std::abs (value) > static_cast<double> (std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float> (value);
}

inline bool readBool (const juce::var& value, bool fallback)
{
    return value.isVoid() ? fallback : static_cast<bool> (value);
}

inline juce::String readText (const juce::var& value)
{
    return value.isVoid() ? juce::String() : value.toString();
}
} // namespace StateValues
