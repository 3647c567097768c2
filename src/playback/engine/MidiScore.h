#pragma once
// A Standard MIDI File (bare, or inside an RMID wrapper) read into one list of
// timed events, and the pacing that hands them to the synthesizer. Engine
// internal; the tests and the fuzz target use it directly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tav::engine::detail {

inline constexpr uint32_t kMidiRate = 44100;

// One event of the file, with the frame at which it sounds.
struct MidiEvent {
    int64_t frame = 0;
    uint32_t sysexOffset = 0;  // system exclusive: its body in MidiScore::sysex
    uint32_t sysexSize = 0;    // (without the leading F0 and the closing F7)
    uint8_t status = 0;
    uint8_t a = 0, b = 0;
};

struct MidiScore {
    std::vector<MidiEvent> events;  // in time order; file order within a frame
    std::vector<uint8_t> sysex;
    int64_t lengthFrames = 0;       // up to the last event
};

// The most events a file may hold, and the longest it may last (about 12
// years: its length in bytes of stereo float must stay far inside 64 bits,
// even at a quarter of the speed).
inline constexpr size_t kMaxMidiEvents = 4u << 20;
inline constexpr int64_t kMaxMidiFrames = int64_t{1} << 44;

// Reads the bytes of a file. kOk, or kErrFileForm for anything that is not a
// playable file, including one whose length cannot be represented.
int ReadMidiScore(const unsigned char* data, size_t size, MidiScore* out);

// Which events reach the synthesizer. A file can put millions of events at one
// instant; each note-on costs the synthesizer a voice search, and above a few
// hundred at once nobody hears the difference. So within each slice of
// kSliceFrames at most kEventsPerSlice events are handed over and the rest of
// that slice's events are dropped, except the note-offs of notes that sound,
// which always pass (no note is left hanging); a note-off for a note that is
// not sounding is never sent at all.
class MidiPacer {
public:
    static constexpr int64_t kSliceFrames = kMidiRate / 100;
    static constexpr int kEventsPerSlice = 512;

    explicit MidiPacer(const MidiScore& score) : score_(score) {}

    // Hands every event due at or before frame (in order) to send, or drops
    // it; the next call goes on from there.
    template <typename Send>
    void sendDue(int64_t frame, Send&& send) {
        const auto& ev = score_.events;
        while (next_ < ev.size() && ev[next_].frame <= frame) {
            const MidiEvent& e = ev[next_++];
            if (e.frame >= sliceEnd_) {
                sliceEnd_ = (e.frame / kSliceFrames + 1) * kSliceFrames;
                sentInSlice_ = 0;
            }
            if (isNoteOff(e)) {
                bool& on = sounding_[slot(e)];
                if (on) send(e);
                on = false;
                continue;
            }
            if (sentInSlice_ >= kEventsPerSlice) continue;
            ++sentInSlice_;
            if (isNoteOn(e)) sounding_[slot(e)] = true;
            send(e);
        }
    }

    // After a seek: events before index next are taken as done, and these
    // notes as sounding (channel * 128 + key).
    void restart(size_t next, const std::vector<int>& soundingNotes) {
        next_ = next;
        sliceEnd_ = INT64_MIN;
        sentInSlice_ = 0;
        sounding_.fill(false);
        for (int n : soundingNotes)
            if (n >= 0 && n < 16 * 128) sounding_[static_cast<size_t>(n)] = true;
    }

    size_t next() const { return next_; }

    static bool isNoteOn(const MidiEvent& e) { return (e.status & 0xF0) == 0x90 && e.b > 0; }
    static bool isNoteOff(const MidiEvent& e) {
        return (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.b == 0);
    }

private:
    static size_t slot(const MidiEvent& e) { return static_cast<size_t>((e.status & 0x0F) * 128 + (e.a & 0x7F)); }

    const MidiScore& score_;
    size_t next_ = 0;
    int64_t sliceEnd_ = INT64_MIN;
    int sentInSlice_ = 0;
    std::array<bool, 16 * 128> sounding_{};
};

}  // namespace tav::engine::detail
