// MIDI files (Standard MIDI File, or inside an RMID wrapper) as the reader
// takes them, and the pacing of their events over the whole length.
#include "FuzzSupport.h"
#include "playback/engine/Engine.h"
#include "playback/engine/MidiScore.h"

using tavfuzz::Require;
namespace detail = tav::engine::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    detail::MidiScore score;
    if (detail::ReadMidiScore(data, size, &score) != tav::engine::kOk) {
        Require(score.events.empty(), "a refused file leaves nothing");
        return 0;
    }
    Require(score.lengthFrames >= 0 && score.lengthFrames <= detail::kMaxMidiFrames, "length in range");
    int64_t last = 0;
    for (const detail::MidiEvent& e : score.events) {
        Require(e.frame >= last && e.frame <= score.lengthFrames, "events in time order within the length");
        Require(uint64_t{e.sysexOffset} + e.sysexSize <= score.sysex.size(), "system exclusive inside its store");
        last = e.frame;
    }
    // Play it through in blocks of 10 ms as the generator does (skipping
    // silence between events), counting what reaches the synthesizer.
    detail::MidiPacer pacer(score);
    size_t sent = 0, slices = 0;
    int64_t frame = 0;
    for (;;) {
        pacer.sendDue(frame, [&](const detail::MidiEvent&) { ++sent; });
        ++slices;
        if (pacer.next() >= score.events.size()) break;
        frame = std::max(frame + detail::MidiPacer::kSliceFrames, score.events[pacer.next()].frame);
    }
    Require(sent <= slices * (detail::MidiPacer::kEventsPerSlice + 16 * 128), "events per slice are bounded");
    return 0;
}
