// Text typed into a value field, read by the parser of the parameter the first byte chooses,
// as an absolute value (second byte even) or a relative lock amount. What the parser accepts
// must be a finite number that the display can show again.
#include "tests/fuzz/FuzzSupport.h"

#include "processor/HostParameters.h"
#include "ui/sound/ParameterDisplay.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto& definitions = HostParameters::definitions();

    FuzzSupport::Input input (data, size);
    const auto which = input.byte();
    const bool relative = (input.byte() & 1) != 0;

    // One past the table: an id that names no parameter.
    const juce::String id = which % (definitions.size() + 1) < definitions.size()
                                ? juce::String (definitions[which % (definitions.size() + 1)].id)
                                : juce::String ("noSuchParameter");

    const auto* text = reinterpret_cast<const char*> (input.rest());
    const auto length = static_cast<int> (input.restSize());
    if (length > 0 && ! juce::CharPointer_UTF8::isValidString (text, length))
        return 0;

    const auto typed = juce::String::fromUTF8 (text, length);

    double value = 0.0;
    const bool parsed = relative ? ParameterDisplay::parseRelative (id, typed, value)
                                 : ParameterDisplay::parseAbsolute (id, typed, value);
    if (! parsed)
        return 0;

    if (! std::isfinite (value))
        __builtin_trap();

    const auto shown = relative ? ParameterDisplay::relative (id, value) : ParameterDisplay::absolute (id, value);
    (void) shown;
    return 0;
}
