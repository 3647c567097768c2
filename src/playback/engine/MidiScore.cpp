#include "playback/engine/MidiScore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "playback/engine/Engine.h"

namespace tav::engine::detail {

namespace {

uint32_t MidiBe32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le32(const unsigned char* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint16_t MidiBe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The Standard MIDI File inside an RMID (RIFF) wrapper, or the data itself.
// Chunk sizes come from the file: every step is checked against what is left
// before it is taken, in 64-bit arithmetic, and always moves forward.
bool LocateSmf(const unsigned char* d, size_t size, size_t* off, size_t* len) {
    if (size >= 14 && std::memcmp(d, "MThd", 4) == 0) {
        *off = 0;
        *len = size;
        return true;
    }
    if (size < 20 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "RMID", 4) != 0) return false;
    const uint64_t n = size;
    uint64_t p = 12;
    while (n - p >= 8) {
        const uint64_t sz = Le32(d + p + 4);
        if (std::memcmp(d + p, "data", 4) == 0) {
            if (sz > n - p - 8 || sz < 14 || std::memcmp(d + p + 8, "MThd", 4) != 0) return false;
            *off = static_cast<size_t>(p + 8);
            *len = static_cast<size_t>(sz);
            return true;
        }
        const uint64_t step = 8 + sz + (sz & 1);
        if (step > n - p) return false;
        p += step;
    }
    return false;
}

bool ReadVlq(const unsigned char* d, size_t end, size_t* p, uint32_t* v) {
    *v = 0;
    for (int i = 0; i < 4; ++i) {
        if (*p >= end) return false;
        const unsigned char c = d[(*p)++];
        *v = (*v << 7) | (c & 0x7f);
        if (!(c & 0x80)) return true;
    }
    return false;
}

// Events carry their tick in frame until the times are known.
struct Parsed {
    std::vector<std::pair<uint64_t, uint32_t>> tempos;  // tick, microseconds per quarter
    int division = 480;
    double smpteSecondsPerTick = 0;
    uint64_t lastTick = 0;
};

// Walks every track into one list of channel and system-exclusive events,
// with the tempo changes; false for anything that is not a valid file.
bool ParseSmf(const unsigned char* d, size_t len, MidiScore* score, Parsed* out) {
    if (len < 14 || std::memcmp(d, "MThd", 4) != 0 || MidiBe32(d + 4) < 6) return false;
    const uint16_t tracks = MidiBe16(d + 10);
    const uint16_t div = MidiBe16(d + 12);
    if (div & 0x8000) {
        const int fps = -static_cast<int8_t>(div >> 8);
        const int tpf = div & 0xff;
        if (fps <= 0 || tpf <= 0) return false;
        out->smpteSecondsPerTick = 1.0 / (fps * tpf);
    } else {
        if (div == 0) return false;
        out->division = div;
    }
    const uint64_t headerLen = MidiBe32(d + 4);
    if (headerLen > len - 8) return false;
    size_t p = static_cast<size_t>(8 + headerLen);
    int found = 0;
    auto& events = score->events;
    while (len - p >= 8 && found < tracks) {
        const uint32_t sz = MidiBe32(d + p + 4);
        const size_t start = p + 8;
        if (sz > len - start) return false;
        const size_t end = start + sz;
        p = end;  // past this chunk, whatever it holds: always forward
        if (std::memcmp(d + start - 8, "MTrk", 4) != 0) continue;
        ++found;
        size_t q = start;
        uint64_t tick = 0;
        unsigned char running = 0;
        while (q < end) {
            uint32_t delta;
            if (!ReadVlq(d, end, &q, &delta)) return false;
            tick += delta;
            if (q >= end) return false;
            unsigned char st = d[q];
            if (st & 0x80) {
                ++q;
            } else {
                if (!running) return false;
                st = running;
            }
            if (events.size() >= kMaxMidiEvents) return false;
            if (st == 0xFF) {
                if (q >= end) return false;
                const unsigned char type = d[q++];
                uint32_t l;
                if (!ReadVlq(d, end, &q, &l) || l > end - q) return false;
                if (type == 0x51 && l == 3) {
                    const uint32_t us = uint32_t(d[q]) << 16 | uint32_t(d[q + 1]) << 8 | d[q + 2];
                    if (us > 0) out->tempos.emplace_back(tick, us);
                }
                q += l;
                out->lastTick = std::max(out->lastTick, tick);
                if (type == 0x2F) break;
            } else if (st == 0xF0 || st == 0xF7) {
                uint32_t l;
                if (!ReadVlq(d, end, &q, &l) || l > end - q) return false;
                if (st == 0xF0) {
                    uint32_t body = l;
                    if (body > 0 && d[q + body - 1] == 0xF7) --body;
                    MidiEvent e;
                    e.frame = static_cast<int64_t>(tick);
                    e.status = st;
                    e.sysexOffset = static_cast<uint32_t>(score->sysex.size());
                    e.sysexSize = body;
                    score->sysex.insert(score->sysex.end(), d + q, d + q + body);
                    events.push_back(e);
                }
                q += l;
                out->lastTick = std::max(out->lastTick, tick);
            } else if (st >= 0x80 && st < 0xF0) {
                running = st;
                const size_t n = (st & 0xF0) == 0xC0 || (st & 0xF0) == 0xD0 ? 1 : 2;
                if (n > end - q) return false;
                MidiEvent e;
                e.frame = static_cast<int64_t>(tick);
                e.status = st;
                e.a = d[q] & 0x7f;
                e.b = n == 2 ? (d[q + 1] & 0x7f) : 0;
                events.push_back(e);
                q += n;
                out->lastTick = std::max(out->lastTick, tick);
            } else {
                return false;  // system messages do not belong in a file
            }
        }
    }
    return found > 0;
}

// Seconds from the start for a tick, walking the tempo map alongside ticks
// that come in rising order. All in double: tick gaps and tempos from the
// file cannot overflow it.
class TickClock {
public:
    explicit TickClock(const Parsed& s) : s_(s) {}
    double secondsAt(uint64_t tick) {
        if (s_.smpteSecondsPerTick > 0) return static_cast<double>(tick) * s_.smpteSecondsPerTick;
        while (next_ < s_.tempos.size() && s_.tempos[next_].first <= tick) {
            seconds_ += static_cast<double>(s_.tempos[next_].first - tick_) * us_ / 1e6 / s_.division;
            tick_ = s_.tempos[next_].first;
            us_ = s_.tempos[next_].second;
            ++next_;
        }
        return seconds_ + static_cast<double>(tick - tick_) * us_ / 1e6 / s_.division;
    }

private:
    const Parsed& s_;
    size_t next_ = 0;
    uint64_t tick_ = 0;
    double seconds_ = 0;
    uint32_t us_ = 500000;
};

// A frame count, or -1 when the time is beyond what a stream may last.
int64_t FramesOf(double seconds) {
    const double frames = std::round(seconds * kMidiRate);
    if (!(frames >= 0) || frames > static_cast<double>(kMaxMidiFrames)) return -1;
    return static_cast<int64_t>(frames);
}

}  // namespace

int ReadMidiScore(const unsigned char* data, size_t size, MidiScore* out) {
    *out = MidiScore{};
    size_t off = 0, len = 0;
    Parsed parsed;
    if (!LocateSmf(data, size, &off, &len) || !ParseSmf(data + off, len, out, &parsed)) {
        *out = MidiScore{};
        return kErrFileForm;
    }
    std::stable_sort(parsed.tempos.begin(), parsed.tempos.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // The events were collected track by track: sorting by tick alone keeps
    // the file order among events of the same tick.
    std::stable_sort(out->events.begin(), out->events.end(),
                     [](const MidiEvent& x, const MidiEvent& y) { return x.frame < y.frame; });
    TickClock clock(parsed);
    for (MidiEvent& e : out->events) e.frame = FramesOf(clock.secondsAt(static_cast<uint64_t>(e.frame)));
    out->lengthFrames = FramesOf(clock.secondsAt(parsed.lastTick));
    // Frames rise with ticks, so the last one is the largest.
    if (out->lengthFrames < 0 || (!out->events.empty() && out->events.back().frame < 0)) {
        *out = MidiScore{};
        return kErrFileForm;
    }
    return kOk;
}

}  // namespace tav::engine::detail
