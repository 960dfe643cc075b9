#pragma once

#include <array>
#include <string>
#include <vector>

// The 109 per-sound host parameters in registration order, with the ranges the
// factory content must respect. The generator writes every preset value through
// this table so no factory file can carry a value the host would clamp.
namespace FactoryContent
{

struct HostParameter
{
    std::string id;
    double minimum;
    double maximum;
    double interval; // 0 = continuous
    double defaultValue;
    bool isBool = false;
    bool isInt = false;
};

inline const std::vector<HostParameter>& hostParameters()
{
    static const std::vector<HostParameter> table = []
    {
        static constexpr double defaultFrequencies[12] { 430, 510, 690, 940, 1280, 1750, 2460, 3550, 5100, 7300, 10400, 14800 };

        std::vector<HostParameter> t;
        auto add = [&t] (std::string id, double mn, double mx, double step, double def)
        { t.push_back ({ std::move (id), mn, mx, step, def }); };
        auto addBool = [&t] (std::string id, bool def)
        { t.push_back ({ std::move (id), 0.0, 1.0, 1.0, def ? 1.0 : 0.0, true, false }); };
        auto addInt = [&t] (std::string id, int mn, int mx, int def)
        { t.push_back ({ std::move (id), (double) mn, (double) mx, 1.0, (double) def, false, true }); };

        add ("sourceMix", 0, 1, 0.01, 0.5);
        add ("oscPitch", 0, 127, 0, 60);
        add ("velOsc", -1, 1, 0.01, 0);
        add ("velDecay", -1, 1, 0.01, 0);
        add ("oscDecay", 0, 10, 0.001, 0.5);
        add ("oscShape", -100, 100, 0.01, 0);
        add ("oscWaveform", 0, 5, 0.01, 0);
        add ("xModAmount", 0, 1, 0.01, 0);
        add ("cymbalStrike", 0, 1, 0.01, 0);
        add ("cymbalDecay", 0, 1, 0.01, 0.5);
        add ("cymbalSize", 0, 1, 0.01, 0.5);
        add ("cymbalBrightness", 0, 1, 0.01, 0.5);
        add ("cymbalWash", 0, 1, 0.01, 0.5);
        addBool ("metalDispBypass", true);
        add ("metalDispMix", 0, 1, 0.01, 1);
        add ("metalDispDelay", 0, 0.02, 0.00001, 0.004);
        add ("metalVibratoDepth", 0, 1, 0.001, 0);
        add ("metalVibratoSpeed", 0.1, 50, 0.01, 2);
        add ("metalVibratoSmoothing", 0, 1, 0.001, 0.5);
        add ("metalAllpassDelay", 0, 1, 0.001, 0.7);
        add ("metalAllpass1", -0.98, 0.98, 0.001, 0.45);
        add ("metalAllpass2", -0.98, 0.98, 0.001, 0.65);
        add ("metalPhaseDistortion", 0, 1, 0.001, 0);
        add ("metalFeedbackDb", -60, -0.1, 0.01, -6);
        addBool ("metalCombBypass", true);
        add ("metalCombMix", 0, 1, 0.01, 1);
        add ("metalDispFeedback", 0, 1, 0.01, 0.5);
        add ("metalAllpass", 0, 1, 0.01, 0.5);
        add ("metalDrive", 0, 1, 0.01, 0.5);
        add ("metalCombFeedback", 0, 1, 0.01, 0.5);
        add ("metalDamping", 0, 1, 0.01, 0.5);
        add ("metalSpread", 0, 1, 0.01, 0.5);
        for (int n = 1; n <= 12; ++n)
            add ("metalCombLevel" + std::to_string (n), 0, 1, 0.01, 1);
        for (int n = 1; n <= 12; ++n)
            add ("metalCombFrequency" + std::to_string (n), 10, 18000, 0, defaultFrequencies[n - 1]);
        for (int n = 1; n <= 12; ++n)
            add ("metalCombFeedbackTrim" + std::to_string (n), 0, 0.995, 0, 0.8);
        for (int n = 1; n <= 3; ++n)
            add ("metalBankShift" + std::to_string (n), -1200, 1200, 0.01, 0);
        for (int n = 1; n <= 3; ++n)
        {
            add ("metalBankHighpassCutoff" + std::to_string (n), 20, 18000, 1, 120);
            add ("metalBankLevel" + std::to_string (n), 0, 1, 0.001, 1);
            add ("metalBankPan" + std::to_string (n), -1, 1, 0.01, 0);
        }
        add ("noiseAttack", 0, 10, 0.001, 0);
        add ("noiseDecay", 0, 10, 0.001, 0.2);
        add ("noiseShape", -100, 100, 0.01, 0);
        add ("noiseFilterCutoff", 20, 20000, 1, 8000);
        add ("filterEnvAmount", -1, 1, 0.01, 0);
        add ("noiseStereo", 0, 1, 0.01, 0);
        add ("pitchEnvAmount", -240, 240, 0.01, 0);
        add ("pitchEnvAttack", 0, 10, 0.001, 0);
        add ("pitchEnvDecay", 0, 10, 0.001, 0.2);
        add ("pitchEnvShape", -100, 100, 0.01, 0);
        add ("pitchFollow", 0, 4, 0.01, 0);
        add ("stutterLength", 0, 1, 0.01, 0);
        add ("stutterStrength", 0, 1, 0.01, 0);
        add ("filterCutoff", 20, 20000, 1, 20000);
        add ("filterRes", 0.1, 10, 0.01, 0.707);
        add ("filterType", 0, 3, 0.01, 0);
        add ("distDrive", 0, 24, 0.01, 0);
        add ("eqFreq", 20, 20000, 1, 1000);
        add ("eqGain", -30, 30, 0.01, 0);
        add ("eqQ", 0.1, 10, 0.01, 1);
        add ("masterVol", 0, 1, 0.01, 0.8);
        add ("pan", -1, 1, 0.01, 0);
        addInt ("outputBus", 1, 12, 1);
        addInt ("chokeGroup", 0, 2, 0);
        add ("velVol", 0, 1, 0.01, 1);
        add ("velCut", -1, 1, 0.01, 0);
        add ("velPitch", -1, 1, 0.01, 0);
        add ("velNoise", -1, 1, 0.01, 0);
        add ("velAttack", -1, 1, 0.01, 0);
        return t;
    }();
    return table;
}

inline int hostParameterIndex (const std::string& id)
{
    const auto& table = hostParameters();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id)
            return (int) i;
    return -1;
}

} // namespace FactoryContent
