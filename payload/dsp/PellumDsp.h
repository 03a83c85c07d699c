#pragma once

// Pellum's sound, shared by every format: a saturating drive, a one-pole
// tone filter and an output level. Plain C++ with no framework, so the CLAP
// build and the JUCE build cannot drift apart.

#include <cmath>

namespace pellum
{
    struct ParameterInfo
    {
        const char* id; // stable: hosts store it in sessions
        const char* name;
        const char* unit;
        float minValue;
        float maxValue;
        float defaultValue;
    };

    enum ParameterIndex
    {
        driveParam,
        toneParam,
        outputParam,
        numParams
    };

    inline constexpr ParameterInfo parameterInfos[numParams] {
        { "drive", "Drive", "dB", 0.0f, 36.0f, 12.0f },
        { "tone", "Tone", "Hz", 400.0f, 18000.0f, 6000.0f },
        { "output", "Output", "dB", -24.0f, 12.0f, -6.0f },
    };

    inline constexpr int maxChannels = 2;

    template <typename Value>
    Value clampToRange (const ParameterInfo& param, Value v) noexcept
    {
        return v < (Value) param.minValue ? (Value) param.minValue
                                          : (v > (Value) param.maxValue ? (Value) param.maxValue : v);
    }

    class Drive final
    {
    public:
        Drive() noexcept { prepare (44100.0); }

        void prepare (double newSampleRate) noexcept
        {
            sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
            // About 20 ms to reach a new setting: no zipper noise on automation.
            smoothing = 1.0f - (float) std::exp (-1.0 / (0.02 * sampleRate));
            setParameters (plain[driveParam], plain[toneParam], plain[outputParam]);
            current = target;
            reset();
        }

        void reset() noexcept
        {
            for (auto& s : lowpassState)
                s = 0.0f;
        }

        // Plain parameter values, in the ranges the table above gives.
        void setParameters (float driveDb, float toneHz, float outputDb) noexcept
        {
            plain[driveParam] = driveDb;
            plain[toneParam] = toneHz;
            plain[outputParam] = outputDb;

            target.drive = dbToGain (clampToRange (parameterInfos[driveParam], driveDb));
            target.output = dbToGain (clampToRange (parameterInfos[outputParam], outputDb));

            const auto cutoff = (double) clampToRange (parameterInfos[toneParam], toneHz);
            target.lowpass =
                (float) std::exp (-2.0 * 3.141592653589793 * std::fmin (cutoff, 0.45 * sampleRate) / sampleRate);
        }

        // In place; channels beyond the second pass through untouched.
        void process (float* const* channels, int numChannels, int numSamples) noexcept
        {
            const auto used = numChannels < maxChannels ? numChannels : maxChannels;

            for (int i = 0; i < numSamples; ++i)
            {
                current.drive += (target.drive - current.drive) * smoothing;
                current.output += (target.output - current.output) * smoothing;
                current.lowpass += (target.lowpass - current.lowpass) * smoothing;

                // tanh (g x) / tanh (g) keeps full scale at full scale while
                // small signals gain g / tanh (g) and big ones flatten.
                const auto makeUp = 1.0f / std::tanh (current.drive);

                for (int ch = 0; ch < used; ++ch)
                {
                    auto& s = channels[ch][i];
                    const auto shaped = std::tanh (current.drive * s) * makeUp;
                    lowpassState[ch] = shaped + (lowpassState[ch] - shaped) * current.lowpass;
                    s = lowpassState[ch] * current.output;
                }
            }
        }

        static float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    private:
        struct Settings
        {
            float drive = 1.0f;
            float output = 1.0f;
            float lowpass = 0.0f;
        };

        float plain[numParams] { parameterInfos[driveParam].defaultValue, parameterInfos[toneParam].defaultValue,
                                 parameterInfos[outputParam].defaultValue };
        double sampleRate = 44100.0;
        float smoothing = 1.0f;
        Settings target, current;
        float lowpassState[maxChannels] {};
    };
} // namespace pellum
