// What the sound movie's document class and its test share: the movie's
// tones, the steps the document class runs on its frames and what it read
// in them.
#pragma once

#include <cstdint>

namespace sound_scene {

constexpr int32_t kRate = 44100;

struct Tone {
    uint16_t id;       // sound character id
    double frequency;  // Hz
    double amplitude;  // of the 16-bit samples
    int32_t frames;    // mono samples at 44.1 kHz
};
// Beep (class-linked), 3 s at 1 kHz.
constexpr Tone kBeep{1, 1000.0, 12000.0, 3 * kRate};
// Short (class-linked), 0.5 s at 440 Hz.
constexpr Tone kShort{2, 440.0, 8000.0, kRate / 2};
// The timeline's sound, started by the movie's third frame.
constexpr Tone kHum{3, 250.0, 6000.0, 3 * kRate};
// The tone of the second movie, of another site.
constexpr Tone kForeign{1, 700.0, 6000.0, 4 * kRate};

// The steps, one per "enterFrame" the document class hears:
//  1  channel = new Beep().play(0, 0, new SoundTransform(0.5, -1)); its
//     bytesTotal is read;
//  2  computeSpectrum in waveform and in spectrum mode; channel.position
//     and the first channel.leftPeak are read;
//  3  channel.position and leftPeak again; channel.soundTransform =
//     new SoundTransform(1, 1);
//  4  channel.position; channel.stop(); channel.position once more;
//     new Short().play() with a "soundComplete" listener that traces
//     "soundComplete";
//  5  channel.position (the stopped channel's); SoundMixer.soundTransform =
//     new SoundTransform(0.25);
//  6  SoundMixer.areSoundsInaccessible(); SoundMixer.stopAll();
// Later frames run nothing.
constexpr int32_t kLastStep = 6;

struct Readings {
    int32_t steps = 0;
    bool played = false;
    int32_t bytesTotal = -1;
    float waveform[512] = {};
    float spectrum[512] = {};
    // Step 2, step 3, step 4 before and after stop, step 5.
    double positions[5] = {-1, -1, -1, -1, -1};
    double leftPeaks[2] = {-1, -1};
    bool shortPlayed = false;
    bool inaccessible = false;
    int32_t completions = 0;
};

}  // namespace sound_scene
