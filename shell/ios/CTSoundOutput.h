// The shell's side of sound output: the mixer's clock-driven bookkeeping,
// which the player timers run, and the recording that "--wav FILE" asks for.
//
// With a WAV file set, the shell's globals give the mixer a null device
// (CTWavRecordingOutput) instead of the speaker. Nothing drives a null device
// by itself: the player timers play what the host clock says is due since it
// opened, so the recording keeps the pace of the run (virtual time headless,
// real time in a window). The file is written when the device goes, with the
// mixer, as the process ends. Speakers take their own output and are not in
// the file.
#pragma once

#include <cstdint>
#include <string>

#include "host/audio/NullAudioOutput.h"

class CoreGlobals;

class CTWavRecordingOutput : public NullAudioOutput {
public:
    explicit CTWavRecordingOutput(std::string path);
    // Writes the recording to the file.
    ~CTWavRecordingOutput() override;

    bool open(const AudioFormat& format, BufferDone done, void* context) override;
    // Plays the buffers due by the host clock since the device opened.
    void playDue();

    // The device of the process while one exists (the mixer holds it).
    static CTWavRecordingOutput* current();

private:
    std::string m_path;
    uint64_t m_openedAt = 0;
    int64_t m_framesAtOpen = 0;
};

class CTSoundOutput {
public:
    // The WAV file of the run (empty: none), set from the command line.
    static void setWavFile(std::string path);
    static const std::string& wavFile();
    // When a WAV file is set, installs on the globals the factory that gives
    // their mixer a recording device.
    static void installOn(CoreGlobals& globals);
    // The player timers' sound step, outside the runtime: the mixer's clock
    // while its device has failed, and the recording played to the clock.
    static void service(CoreGlobals* globals);
};
