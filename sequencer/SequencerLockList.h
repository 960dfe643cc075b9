#pragma once

// The lockable parameters, one row each: the unprefixed parameter id (which is also
// the enumerator's name), the name the editors show, and the law by which a relative
// lock moves the sound's value. A row's position is its lock number, the bit in the
// lock masks and the number saved sequences carry, so rows are only ever appended.
// SequencerState expands this list into its enumeration and its lock table.
#define KLAVORIN_SEQUENCER_LOCK_PARAMETERS(X) \
    X (sourceMix,                "Osc / Noise Mix",     sum) \
    X (oscPitch,                 "Osc Pitch",           pitch) \
    X (oscDecay,                 "Osc Decay",           ratio) \
    X (oscShape,                 "Osc Shape",           sum) \
    X (xModAmount,               "Osc FM",              sum) \
    X (noiseAttack,              "Noise Attack",        ratio) \
    X (noiseDecay,               "Noise Decay",         ratio) \
    X (noiseShape,               "Noise Shape",         sum) \
    X (noiseFilterCutoff,        "Noise Colour",        octave) \
    X (noiseFilterEnv,           "Noise F.Env",         sum) \
    X (noiseStereo,              "Noise Stereo",        sum) \
    X (pitchEnvAmount,           "Pitch Env Amount",    sum) \
    X (pitchEnvAttack,           "Pitch Env Attack",    ratio) \
    X (pitchEnvDecay,            "Pitch Env Decay",     ratio) \
    X (pitchEnvShape,            "Pitch Env Shape",     sum) \
    X (pitchFollow,              "Pitch Follow",        sum) \
    X (stutterLength,            "Clapper Length",      sum) \
    X (stutterStrength,          "Clapper Strength",    sum) \
    X (filterCutoff,             "Filter Cutoff",       octave) \
    X (filterRes,                "Filter Resonance",    sum) \
    X (filterEnvAmount,          "Filter Env",          sum) \
    X (distDrive,                "Drive",               sum) \
    X (eqFreq,                   "EQ Frequency",        octave) \
    X (eqGain,                   "EQ Gain",             gain) \
    X (eqQ,                      "EQ Q",                sum) \
    X (masterVol,                "Level",               sum) \
    X (pan,                      "Pan",                 pan) \
    X (cymbalStrike,             "Cymbal Strike",       sum) \
    X (cymbalDecay,              "Cymbal Decay",        sum) \
    X (cymbalSize,               "Cymbal Size",         sum) \
    X (cymbalBrightness,         "Cymbal Brightness",   sum) \
    X (cymbalWash,               "Cymbal Wash",         sum) \
    X (filterType,               "Filter Type",         sum) \
    X (metalDispDelay,           "Dispersion Delay",    sum) \
    X (metalFeedbackDb,          "Dispersion Feedback", sum) \
    X (metalDispMix,             "Dispersion Mix",      sum) \
    X (metalAllpassDelay,        "Diffusion Time",      sum) \
    X (metalAllpass1,            "Diffuse A",           sum) \
    X (metalAllpass2,            "Diffuse B",           sum) \
    X (metalVibratoDepth,        "Motion Depth",        sum) \
    X (metalVibratoSpeed,        "Motion Rate",         sum) \
    X (metalPhaseDistortion,     "Phase Warp",          sum) \
    X (metalCombMix,             "Resonator Mix",       sum) \
    X (metalBankLevel1,          "Resonator 1 Level",   level) \
    X (metalBankLevel2,          "Resonator 2 Level",   level) \
    X (metalBankLevel3,          "Resonator 3 Level",   level) \
    X (metalBankShift1,          "Resonator 1 Shift",   sum) \
    X (metalBankShift2,          "Resonator 2 Shift",   sum) \
    X (metalBankShift3,          "Resonator 3 Shift",   sum) \
    X (metalBankHighpassCutoff1, "Resonator 1 HP",      octave) \
    X (metalBankHighpassCutoff2, "Resonator 2 HP",      octave) \
    X (metalBankHighpassCutoff3, "Resonator 3 HP",      octave) \
    X (metalBankPan1,            "Resonator 1 Pan",     sum) \
    X (metalBankPan2,            "Resonator 2 Pan",     sum) \
    X (metalBankPan3,            "Resonator 3 Pan",     sum) \
    X (velVol,                   "Velocity Volume",     sum) \
    X (velCut,                   "Velocity Cutoff",     sum) \
    X (velPitch,                 "Velocity Pitch",      sum) \
    X (velNoise,                 "Velocity Noise",      sum) \
    X (velOsc,                   "Velocity Osc",        sum) \
    X (velDecay,                 "Velocity Decay",      sum) \
    X (velAttack,                "Velocity Attack",     sum) \
    X (oscWaveform,              "Osc Waveform",        sum) \
    X (metalDispBypass,          "Dispersion Bypass",   sum) \
    X (metalCombBypass,          "Resonator Bypass",    sum) \
    X (outputBus,                "Output Bus",          sum) \
    X (chokeGroup,               "Choke Group",         sum) \
    X (metalCombFrequency1,      "Comb 1 Frequency",    combOctave) \
    X (metalCombFrequency2,      "Comb 2 Frequency",    combOctave) \
    X (metalCombFrequency3,      "Comb 3 Frequency",    combOctave) \
    X (metalCombFrequency4,      "Comb 4 Frequency",    combOctave) \
    X (metalCombFrequency5,      "Comb 5 Frequency",    combOctave) \
    X (metalCombFrequency6,      "Comb 6 Frequency",    combOctave) \
    X (metalCombFrequency7,      "Comb 7 Frequency",    combOctave) \
    X (metalCombFrequency8,      "Comb 8 Frequency",    combOctave) \
    X (metalCombFrequency9,      "Comb 9 Frequency",    combOctave) \
    X (metalCombFrequency10,     "Comb 10 Frequency",   combOctave) \
    X (metalCombFrequency11,     "Comb 11 Frequency",   combOctave) \
    X (metalCombFrequency12,     "Comb 12 Frequency",   combOctave) \
    X (metalCombFeedbackTrim1,   "Comb 1 Feedback",     sum) \
    X (metalCombFeedbackTrim2,   "Comb 2 Feedback",     sum) \
    X (metalCombFeedbackTrim3,   "Comb 3 Feedback",     sum) \
    X (metalCombFeedbackTrim4,   "Comb 4 Feedback",     sum) \
    X (metalCombFeedbackTrim5,   "Comb 5 Feedback",     sum) \
    X (metalCombFeedbackTrim6,   "Comb 6 Feedback",     sum) \
    X (metalCombFeedbackTrim7,   "Comb 7 Feedback",     sum) \
    X (metalCombFeedbackTrim8,   "Comb 8 Feedback",     sum) \
    X (metalCombFeedbackTrim9,   "Comb 9 Feedback",     sum) \
    X (metalCombFeedbackTrim10,  "Comb 10 Feedback",    sum) \
    X (metalCombFeedbackTrim11,  "Comb 11 Feedback",    sum) \
    X (metalCombFeedbackTrim12,  "Comb 12 Feedback",    sum) \
    X (metalCombLevel1,          "Comb 1 Level",        sum) \
    X (metalCombLevel2,          "Comb 2 Level",        sum) \
    X (metalCombLevel3,          "Comb 3 Level",        sum) \
    X (metalCombLevel4,          "Comb 4 Level",        sum) \
    X (metalCombLevel5,          "Comb 5 Level",        sum) \
    X (metalCombLevel6,          "Comb 6 Level",        sum) \
    X (metalCombLevel7,          "Comb 7 Level",        sum) \
    X (metalCombLevel8,          "Comb 8 Level",        sum) \
    X (metalCombLevel9,          "Comb 9 Level",        sum) \
    X (metalCombLevel10,         "Comb 10 Level",       sum) \
    X (metalCombLevel11,         "Comb 11 Level",       sum) \
    X (metalCombLevel12,         "Comb 12 Level",       sum) \
    X (metalVibratoSmoothing,    "Motion Smoothing",    sum)
