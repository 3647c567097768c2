// MIDI files built to hurt the reader: chunk sizes that would wrap its walk,
// millions of notes at one instant, times too long to represent.
#include <dlfcn.h>
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>

#include "Fixtures.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "playback/engine/MidiScore.h"
#include "playback/tempo/TempoProcessor.h"

using namespace tavtest;
namespace eng = tav::engine;
namespace detail = tav::engine::detail;

// Every note-on the engine hands to FluidSynth passes through here first (the
// program's own definition wins over the library's), so a test can count them.
namespace {
std::atomic<long> gNoteOns{0};
}
extern "C" int fluid_synth_noteon(fluid_synth_t* synth, int chan, int key, int vel) {
    using Fn = int (*)(fluid_synth_t*, int, int, int);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fluid_synth_noteon"));
    ++gNoteOns;
    return real(synth, chan, key, vel);
}

namespace {

std::string Vlq(uint32_t v) {
    std::string s(1, static_cast<char>(v & 0x7f));
    while (v >>= 7) s.insert(s.begin(), static_cast<char>(0x80 | (v & 0x7f)));
    return s;
}
std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Tempo(uint32_t us) {
    return std::string("\xff\x51\x03", 3) + static_cast<char>(us >> 16) + static_cast<char>(us >> 8) + static_cast<char>(us);
}
const std::string kEndOfTrack("\x00\xff\x2f\x00", 4);
// A format 0 file with one track of the given events.
std::string Smf(const std::string& events, uint16_t division = 480) {
    const std::string body = events + kEndOfTrack;
    return std::string("MThd") + Be32(6) + std::string("\x00\x00\x00\x01", 4) + static_cast<char>(division >> 8) +
           static_cast<char>(division & 0xff) + "MTrk" + Be32(static_cast<uint32_t>(body.size())) + body;
}
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

// Runs fn on its own thread; a hang is reported instead of hanging the suite.
template <typename Fn>
auto Within(std::chrono::seconds limit, Fn fn) {
    auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
    auto result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: still running after %lld s\n", static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    return result.get();
}

// The RIFF (RMID) walk: sizes near 2^32 made its 32-bit step zero or wrap it
// backwards, and the open never returned, whatever the file's name.
TEST(HostileMidi, RiffChunkSizesNearFourGigabytesAreRefusedAtOnce) {
    for (uint32_t size : {0xFFFFFFF7u, 0xFFFFFFF8u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        for (const char* name : {"song.mp3", "song.rmi"}) {
            TempDir dir;
            OfflinePlayer player;
            // RIFF, 12, RMID, a chunk "JUNK" of the size, nothing more.
            std::string bytes = std::string("RIFF") + Bytes({12, 0, 0, 0}) + "RMIDJUNK";
            for (int i = 0; i < 4; ++i) bytes += static_cast<char>(size >> (8 * i));
            ASSERT_EQ(bytes.size(), 20u);
            WriteFile(dir.file(name), bytes);
            const bool opened = Within(std::chrono::seconds(60), [&] { return CurrentPlayer().open(dir.file(name)); });
            EXPECT_FALSE(opened) << name << " " << size;
            ASSERT_EQ(player.ui.boxes.size(), 1u);
            EXPECT_EQ(player.ui.boxes[0].text, std::string("Cannot play file:\n") + name + "\n\nUnsupported file format.");
        }
    }
}

TEST(HostileMidi, RiffWalkFindsTheDataChunkAfterOthers) {
    const std::string smf = Smf(Bytes({0, 0x90, 60, 100}) + Vlq(480) + Bytes({0x80, 60, 0}));
    const std::string odd = "LIST" + std::string("\x03\x00\x00\x00", 4) + "abc" + std::string(1, '\0');  // padded
    std::string riff = "RMID" + odd + "data";
    for (int i = 0; i < 4; ++i) riff += static_cast<char>(smf.size() >> (8 * i));
    riff += smf;
    std::string file = "RIFF";
    for (int i = 0; i < 4; ++i) file += static_cast<char>(riff.size() >> (8 * i));
    file += riff;
    detail::MidiScore score;
    ASSERT_EQ(detail::ReadMidiScore(reinterpret_cast<const unsigned char*>(file.data()), file.size(), &score), eng::kOk);
    EXPECT_EQ(score.events.size(), 2u);
    EXPECT_EQ(score.lengthFrames, 22050);  // a quarter at 120 bpm
    // A data chunk that claims more than the file holds is not read.
    std::string cut = file.substr(0, file.size() - 1);
    EXPECT_EQ(detail::ReadMidiScore(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), &score),
              eng::kErrFileForm);
}

// Times the reader cannot represent: huge tick gaps at the slowest tempo, one
// tick per quarter. Before, the length wrapped (and the length in bytes
// overflowed) and the file "played" with a nonsense or zero length.
TEST(HostileMidi, LengthsBeyondRepresentationAreRefusedWithTheFormatError) {
    std::string events = Bytes({0}) + Tempo(0xFFFFFF);
    for (int i = 0; i < 64; ++i) events += Vlq(0x0FFFFFFF) + Bytes({0x90, 60, 100});
    TempDir dir;
    OfflinePlayer player;
    WriteFile(dir.file("long.mid"), Smf(events, 1));
    EXPECT_FALSE(CurrentPlayer().open(dir.file("long.mid")));
    ASSERT_EQ(player.ui.boxes.size(), 1u);
    EXPECT_EQ(player.ui.boxes[0].text, "Cannot play file:\nlong.mid\n\nUnsupported file format.");
    EXPECT_EQ(tav::Session().playStream, 0u);
}

TEST(HostileMidi, ALongButRepresentableFileKeepsItsLength) {
    // Ten hours of rest, then one quarter note, at 120 bpm.
    const uint32_t tenHoursOfTicks = 10u * 3600 * 2 * 480;
    TempDir dir;
    OfflinePlayer player;
    WriteFile(dir.file("patient.mid"),
              Smf(Bytes({0}) + Tempo(500000) + Vlq(tenHoursOfTicks) + Bytes({0x90, 69, 100}) + Vlq(480) + Bytes({0x80, 69, 0})));
    ASSERT_TRUE(CurrentPlayer().open(dir.file("patient.mid")));
    EXPECT_NEAR(tav::GetTempoProcessor()->getLength(), 36000.5, 0.01);
    EXPECT_EQ(eng::ChannelGetLength(tav::Session().tagStream), int64_t{(36000 * 44100 + 22050)} * 8);
}

// A note bomb: 400 000 note-ons (and their note-offs) at tick 0, then a
// melody of four notes. The synthesizer gets a bounded number of them, the
// melody still plays, and no note is left hanging.
std::string NoteBomb() {
    std::string e;
    for (int i = 0; i < 200000; ++i) e += Bytes({0, 0x90 | (i % 16), i % 128, 100});
    for (int i = 0; i < 200000; ++i) e += Bytes({0, 0x80 | (i % 16), i % 128, 0});
    for (int k : {60, 64, 67, 72}) e += Bytes({0, 0x90, k, 100}) + Vlq(480) + Bytes({0x80, k, 0});
    return Smf(e);
}

TEST(HostileMidi, NoteBombHandsTheSynthesizerABoundedNumberOfNotes) {
    TempDir dir;
    OfflinePlayer player;
    WriteFile(dir.file("bomb.mid"), NoteBomb());
    gNoteOns = 0;
    ASSERT_TRUE(CurrentPlayer().open(dir.file("bomb.mid")));
    EXPECT_NEAR(tav::GetTempoProcessor()->getLength(), 2.0, 0.01);
    Audio a = player.render(8);
    EXPECT_TRUE(player.ended());
    EXPECT_GE(a.seconds(), 2.0);
    EXPECT_LE(gNoteOns.load(), detail::MidiPacer::kEventsPerSlice + 4);
    EXPECT_GE(gNoteOns.load(), 4);
    // The melody is heard after the bomb: C major, the last note C5 (523 Hz).
    EXPECT_GT(Rms(a.channel(0, 44100 * 3 / 2, 44100 * 2)), 0.01);
}

TEST(HostileMidi, PacerDropsOnlyWithinAFloodedSliceAndEndsEverySentNote) {
    const std::string bytes = NoteBomb();
    detail::MidiScore score;
    ASSERT_EQ(detail::ReadMidiScore(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &score),
              eng::kOk);
    ASSERT_EQ(score.events.size(), 400008u);
    detail::MidiPacer pacer(score);
    std::array<int, 16 * 128> sounding{};
    long sent = 0, melody = 0;
    for (int64_t frame = 0;; frame = std::min(frame + 64, score.lengthFrames)) {
        pacer.sendDue(frame, [&](const detail::MidiEvent& e) {
            ++sent;
            const size_t key = static_cast<size_t>((e.status & 0x0F) * 128 + e.a);
            if (detail::MidiPacer::isNoteOn(e)) {
                ++sounding[key];
                if (e.frame > 0) ++melody;
            } else if (detail::MidiPacer::isNoteOff(e)) {
                EXPECT_GT(sounding[key], 0) << "a note-off for a note that does not sound";
                sounding[key] = 0;
            }
        });
        if (frame == score.lengthFrames) break;
    }
    EXPECT_EQ(pacer.next(), score.events.size());
    EXPECT_EQ(melody, 3);  // the first melody note shares tick 0 with the bomb
    EXPECT_LE(sent, 2 * detail::MidiPacer::kEventsPerSlice + 8);
    for (int s : sounding) EXPECT_EQ(s, 0);
}

}  // namespace
