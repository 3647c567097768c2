// MIDI decoding channels: our own reading of the Standard MIDI File drives
// FluidSynth, which renders with a SoundFont.
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/Log.h"
#include "playback/engine/Internal.h"
#include "playback/engine/MidiScore.h"
#include "platform/Paths.h"

namespace tav::engine::detail {

namespace {

// Cap on the bytes read from a MIDI file. Past it the file is refused as kErrFileForm, not as an
// open error, so a huge file reads as "not playable" rather than "missing".
constexpr size_t kMaxMidiFile = 64u << 20;
// Release tails after the last event are let through, up to this long.
constexpr double kTailSeconds = 3.0;

// Reads in 64 KiB pieces, so the data can run up to one piece past the cap before it stops. A file
// that cannot be opened and an empty file both give an empty vector. *tooBig is only ever set to
// true, so the caller must start it at false.
std::vector<unsigned char> ReadAll(const std::string& path, bool* tooBig) {
    std::vector<unsigned char> d;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return d;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        d.insert(d.end(), buf, buf + n);
        if (d.size() > kMaxMidiFile) {
            *tooBig = true;
            break;
        }
    }
    std::fclose(f);
    return d;
}

// FluidSynth numbers its levels from panic (most severe) upward, so level <= FLUID_ERR keeps
// panics and errors. Warnings, info and debug text are dropped.
void QuietLog(int level, const char* message, void*) {
    if (level <= FLUID_ERR && message) WriteLog("MIDI", message);
}

// Plays the file's events into FluidSynth ourselves, at the exact frame each
// belongs to: seeking is then exact too (controllers and programs are replayed
// up to the target, notes before it are not).
class MidiGenerator final : public Generator {
public:
    // Frees the synthesizer and settings even when open failed halfway, because open leaves
    // whatever it had already created in place.
    ~MidiGenerator() override { release(); }

    // The file is read and parsed before any synthesizer exists, so a missing or malformed file
    // fails cheaply. An empty font path is refused with kErrCodec only after the score proved
    // playable.
    int open(const std::string& path, bool sinc, const std::string& font) {
        // The function-local static runs the lambda once per process, so every later open reuses
        // the same handler for all five levels.
        static bool logSet = [] {
            for (int l : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
                fluid_set_log_function(l, QuietLog, nullptr);
            return true;
        }();
        (void)logSet;
        if (!PathExists(path)) return kErrFileOpen;
        bool tooBig = false;
        const auto all = ReadAll(path, &tooBig);
        if (all.empty()) return kErrFileOpen;
        if (tooBig) return kErrFileForm;
        if (const int e = ReadMidiScore(all.data(), all.size(), &score_); e != kOk) return e;
        if (font.empty()) return kErrCodec;  // nothing to make sound with

        settings_ = new_fluid_settings();
        if (!settings_) return kErrMem;
        // The synth runs at kMidiRate, so one frame of the score is exactly one rendered frame.
        // Converting to the device rate happens later, at output.
        fluid_settings_setnum(settings_, "synth.sample-rate", kMidiRate);
        fluid_settings_setint(settings_, "synth.polyphony", Cfg().midiVoices);
        fluid_settings_setint(settings_, "synth.lock-memory", 0);
        // FluidSynth's default gain (0.2) plays General MIDI files far below
        // other media; 0.5 brings them near the level of a mastered track.
        fluid_settings_setnum(settings_, "synth.gain", 0.5);
        synth_ = new_fluid_synth(settings_);
        if (!synth_) return kErrMem;
        if (!loadFont(font)) return kErrCodec;
        // Channel -1 applies the interpolation choice to every channel.
        fluid_synth_set_interp_method(synth_, -1, sinc ? FLUID_INTERP_HIGHEST : FLUID_INTERP_DEFAULT);
        return kOk;
    }

    // loadFont only unloads the old font after the new one loads, so a failed switch keeps the old
    // sound. The program reset makes every channel pick its preset again from the new font.
    bool setFont(const std::string& path) {
        if (!loadFont(path)) return false;
        fluid_synth_program_reset(synth_);
        return true;
    }

    uint32_t rate() const override { return kMidiRate; }
    uint32_t chans() const override { return 2; }

    // Alternates between handing due events to the pacer and rendering only up to the next event's
    // frame, so each event takes effect on its exact frame. Example: pos_ = 1000, frames = 4096,
    // next event at 1300: 300 frames are rendered, the loop sends the event at 1300, then
    // rendering goes on.
    uint32_t read(float* out, uint32_t frames) override {
        uint32_t done = 0;
        const auto& events = score_.events;
        const int64_t length = score_.lengthFrames;
        // With kTailSeconds = 3 this is 132300 frames past the last event.
        const int64_t tailEnd = length + static_cast<int64_t>(kTailSeconds * kMidiRate);
        while (done < frames && !ended_) {
            pacer_.sendDue(pos_, [this](const MidiEvent& e) { send(e, true); });
            const size_t next = pacer_.next();
            int64_t until = pos_ + (frames - done);
            if (next < events.size()) until = std::min(until, events[next].frame);
            if (next == events.size()) {
                // After the last event: let the release tails ring out, briefly.
                if (pos_ >= length && (pos_ >= tailEnd || fluid_synth_get_active_voice_count(synth_) == 0)) {
                    ended_ = true;
                    break;
                }
                // In the tail, rendering goes in pieces of 64 to 512 frames so the voice count is
                // checked often. The 64-frame floor can overshoot tailEnd slightly. Example: pos_
                // = tailEnd - 10 gives max(pos_+64, tailEnd) = pos_+64.
                until = std::min(until, std::max(pos_ + 64, std::min(tailEnd, pos_ + 512)));
                until = std::min<int64_t>(until, pos_ + (frames - done));
            }
            const int n = static_cast<int>(until - pos_);
            if (n <= 0) continue;
            float* o = out + static_cast<size_t>(done) * 2;
            // Interleaved stereo into o: left at offset 0 and right at offset 1, each with stride
            // 2.
            fluid_synth_write_float(synth_, n, o, 0, 2, o, 1, 2);
            pos_ += n;
            done += static_cast<uint32_t>(n);
        }
        return done;
    }
    bool ended() const override { return ended_; }
    int64_t lengthFrames() const override { return score_.lengthFrames; }
    int64_t positionFrames() const override { return pos_; }

    // Replays every event strictly before the target with notes suppressed, so programs,
    // controllers, bends and sysex land in their final state. Notes still held at the target are
    // struck again at their last velocity and handed to the pacer as sounding, so their later
    // note-offs get through. Events at exactly frame are left for read.
    bool seekFrames(int64_t frame) override {
        fluid_synth_all_sounds_off(synth_, -1);
        fluid_synth_system_reset(synth_);
        const auto& events = score_.events;
        size_t next = 0;
        // Programs, controllers and bends up to the target; a note that is
        // held across the target sounds again from there.
        std::map<int, uint8_t> held;  // channel * 128 + key -> velocity
        while (next < events.size() && events[next].frame < frame) {
            const MidiEvent& e = events[next++];
            // Uses the same channel * 128 + key layout that MidiPacer::restart expects.
            const int key = (e.status & 0x0f) * 128 + e.a;
            if (MidiPacer::isNoteOn(e))
                held[key] = e.b;
            else if (MidiPacer::isNoteOff(e))
                held.erase(key);
            send(e, false);
        }
        std::vector<int> sounding;
        for (auto [key, velocity] : held) {
            fluid_synth_noteon(synth_, key / 128, key % 128, velocity);
            sounding.push_back(key);
        }
        pacer_.restart(next, sounding);
        pos_ = frame;
        ended_ = false;
        return true;
    }

private:
    // With notes false, note-ons and note-offs are skipped and every other message still goes
    // through; seeking relies on this. Pitch bend joins a (low 7 bits) and b (high 7 bits): a = 0,
    // b = 64 gives 8192, the centre.
    void send(const MidiEvent& e, bool notes) {
        const int ch = e.status & 0x0f;
        switch (e.status & 0xF0) {
            case 0x80:
                if (notes) fluid_synth_noteoff(synth_, ch, e.a);
                break;
            case 0x90:
                if (!notes) break;
                if (e.b == 0)
                    fluid_synth_noteoff(synth_, ch, e.a);
                else
                    fluid_synth_noteon(synth_, ch, e.a, e.b);
                break;
            case 0xA0: fluid_synth_key_pressure(synth_, ch, e.a, e.b); break;
            case 0xB0: fluid_synth_cc(synth_, ch, e.a, e.b); break;
            case 0xC0: fluid_synth_program_change(synth_, ch, e.a); break;
            case 0xD0: fluid_synth_channel_pressure(synth_, ch, e.a); break;
            case 0xE0: fluid_synth_pitch_bend(synth_, ch, e.a | (e.b << 7)); break;
            case 0xF0:
                // The body passed in excludes F0 and F7, as MidiScore stores it.
                if (e.sysexSize > 0)
                    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(score_.sysex.data() + e.sysexOffset),
                                      static_cast<int>(e.sysexSize), nullptr, nullptr, nullptr, 0);
                break;
        }
    }

    // The 1 asks FluidSynth to reset presets on load. The new font's id replaces fontId_ only on
    // success.
    bool loadFont(const std::string& path) {
        const int id = fluid_synth_sfload(synth_, path.c_str(), 1);
        if (id == FLUID_FAILED) return false;
        if (fontId_ >= 0) fluid_synth_sfunload(synth_, fontId_, 1);
        fontId_ = id;
        return true;
    }

    // The synth is deleted before the settings it was created from.
    void release() {
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
        synth_ = nullptr;
        settings_ = nullptr;
    }

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int fontId_ = -1;
    MidiScore score_;
    // Declared after score_ so it binds to an already-constructed member. It holds a reference,
    // which stays valid because open fills score_ in place.
    MidiPacer pacer_{score_};
    int64_t pos_ = 0;
    bool ended_ = false;
};

}  // namespace

// Checks the file header: "MThd" marks a bare Standard MIDI File, and "RIFF" with form type "RMID"
// at offset 8 marks the wrapped form. Files shorter than 12 bytes can only match the first test.
bool LooksLikeMidi(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char h[12] = {};
    const size_t n = std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    if (n >= 4 && std::memcmp(h, "MThd", 4) == 0) return true;
    return n == 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "RMID", 4) == 0;
}

// Returns the first existing path in the fixed list, or an empty string. OpenMidiGenerator turns
// an empty font into kErrCodec.
std::string SystemSoundFont() {
    static const char* const kCandidates[] = {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/soundfonts/default.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",
    };
    for (const char* c : kCandidates)
        if (PathExists(c)) return c;
    return {};
}

// On failure writes the code to *error and returns null. On success *error is left untouched.
std::unique_ptr<Generator> OpenMidiGenerator(const std::string& path, bool sinc, const std::string& font,
                                             int* error) {
    auto g = std::make_unique<MidiGenerator>();
    const int e = g->open(path, sinc, font);
    if (e != kOk) {
        *error = e;
        return nullptr;
    }
    return g;
}

// Returns false for any generator that is not a MIDI one, without touching it.
bool SetMidiGeneratorFont(Generator* gen, const std::string& font) {
    auto* m = dynamic_cast<MidiGenerator*>(gen);
    return m && m->setFont(font);
}

}  // namespace tav::engine::detail
