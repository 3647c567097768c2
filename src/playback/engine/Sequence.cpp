// Sequences: decoding channels read one after another without a gap, for
// gapless track changes. The sequence has the format of its first channel; a
// channel of another rate or channel count is converted as it is read.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

#include "playback/engine/Internal.h"

namespace tav::engine {

using namespace detail;

namespace detail {

namespace {

// One channel of the sequence, read through its own DSP chain and brought to
// the sequence's format.
class Segment {
public:
    Segment(std::shared_ptr<Channel> ch, uint32_t rate, uint32_t chans) : ch_(std::move(ch)), rate_(rate), chans_(chans) {
        std::lock_guard l(ch_->mutex);
        inRate_ = ch_->gen->rate();
        inChans_ = ch_->gen->chans();
        // Reading goes on from where the channel is (a resume position).
        pos_ = toOwn(ch_->gen->positionFrames(), false);
        ch_->drivenByStream = true;
    }
    ~Segment() { swr_free(&swr_); }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    Channel& channel() const { return *ch_; }
    const std::shared_ptr<Channel>& shared() const { return ch_; }
    bool converts() const { return inRate_ != rate_ || inChans_ != chans_; }

    // Up to frames frames in the sequence's format; fewer only at the end of
    // the channel (or a stall). Caller holds nothing of this channel.
    uint32_t read(float* out, uint32_t frames) {
        if (!converts()) {
            std::lock_guard l(ch_->mutex);
            const uint32_t n = ch_->readProcessed(out, frames);
            if (n < frames) ended_ = ch_->gen->ended();
            pos_ += n;
            return n;
        }
        uint32_t done = 0;
        while (done < frames) {
            if (!pending_.empty()) {
                const uint32_t n = static_cast<uint32_t>(std::min<size_t>(frames - done, pending_.size() / chans_));
                std::copy_n(pending_.begin(), static_cast<size_t>(n) * chans_, out + static_cast<size_t>(done) * chans_);
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n) * chans_);
                done += n;
                continue;
            }
            if (drained_) {
                ended_ = true;
                break;
            }
            if (!convertMore()) break;  // a stall
        }
        pos_ += done;
        return done;
    }
    // The channel's audio is over (everything converted has been read).
    bool ended() const { return ended_; }
    // Frames read in the sequence's format since the channel's start.
    int64_t position() const { return pos_; }
    // The channel's length in the sequence's frames; -1 when unknown.
    int64_t length() const {
        std::lock_guard l(ch_->mutex);
        const int64_t n = ch_->gen->lengthFrames();
        return n < 0 ? n : toOwn(n, false);
    }
    // frame is in the sequence's frames from the channel's start.
    bool seek(int64_t frame) {
        const int64_t own = toOwn(frame, true);
        {
            std::lock_guard l(ch_->mutex);
            if (!ch_->gen->seekFrames(own)) return false;
            ch_->endSyncFired = false;
        }
        swr_free(&swr_);
        pending_.clear();
        drained_ = ended_ = false;
        pos_ = frame;
        return true;
    }

private:
    // Frames of the channel's own rate to the sequence's (or back).
    int64_t toOwn(int64_t frames, bool toChannel) const {
        if (inRate_ == rate_) return frames;
        const double f = toChannel ? static_cast<double>(inRate_) / rate_ : static_cast<double>(rate_) / inRate_;
        return static_cast<int64_t>(std::llround(static_cast<double>(frames) * f));
    }

    // Reads a block of the channel and converts it into pending_; false when
    // nothing came (a stall). At the channel's end the converter is drained.
    bool convertMore() {
        constexpr uint32_t kBlock = 1024;
        in_.resize(static_cast<size_t>(kBlock) * inChans_);
        uint32_t n = 0;
        bool end = false;
        {
            std::lock_guard l(ch_->mutex);
            n = ch_->readProcessed(in_.data(), kBlock);
            end = n < kBlock && ch_->gen->ended();
        }
        if (n == 0 && !end) return false;
        const float* src = in_.data();
        uint32_t srcChans = inChans_;
        // Mono into more channels: the same signal on each at full level, as
        // the mixer plays mono.
        if (inChans_ == 1 && chans_ > 1) {
            wide_.resize(static_cast<size_t>(n) * chans_);
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t c = 0; c < chans_; ++c) wide_[static_cast<size_t>(i) * chans_ + c] = in_[i];
            src = wide_.data();
            srcChans = chans_;
        }
        if (srcChans == chans_ && inRate_ == rate_) {
            pending_.insert(pending_.end(), src, src + static_cast<size_t>(n) * chans_);
        } else {
            if (!swr_ && !makeSwr(srcChans)) {
                drained_ = true;  // cannot convert: the channel ends here
                return true;
            }
            convert(src, n);
            if (end) convert(nullptr, 0);
        }
        if (end) drained_ = true;
        return true;
    }

    bool makeSwr(uint32_t srcChans) {
        AVChannelLayout in{}, out{};
        av_channel_layout_default(&in, static_cast<int>(srcChans));
        av_channel_layout_default(&out, static_cast<int>(chans_));
        const int e = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLT, static_cast<int>(rate_), &in, AV_SAMPLE_FMT_FLT,
                                          static_cast<int>(inRate_), 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (e < 0 || swr_init(swr_) < 0) {
            swr_free(&swr_);
            return false;
        }
        return true;
    }

    // n = 0 with in = nullptr drains the converter.
    void convert(const float* in, uint32_t n) {
        const int cap = swr_get_out_samples(swr_, static_cast<int>(n));
        if (cap <= 0) return;
        const size_t old = pending_.size();
        pending_.resize(old + static_cast<size_t>(cap) * chans_);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(pending_.data() + old)};
        const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(in)};
        const int got = swr_convert(swr_, outPlanes, cap, in ? inPlanes : nullptr, static_cast<int>(n));
        pending_.resize(old + static_cast<size_t>(std::max(got, 0)) * chans_);
    }

    std::shared_ptr<Channel> ch_;
    uint32_t rate_, chans_, inRate_ = 0, inChans_ = 0;
    SwrContext* swr_ = nullptr;
    std::vector<float> in_, wide_, pending_;
    bool drained_ = false, ended_ = false;
    int64_t pos_ = 0;
};

class SequenceGenerator final : public Generator {
public:
    explicit SequenceGenerator(std::shared_ptr<Channel> first) {
        {
            std::lock_guard l(first->mutex);
            rate_ = first->gen->rate();
            chans_ = first->gen->chans();
        }
        cur_ = std::make_unique<Segment>(std::move(first), rate_, chans_);
    }

    uint32_t rate() const override { return rate_; }
    uint32_t chans() const override { return chans_; }

    uint32_t read(float* out, uint32_t frames) override {
        uint32_t done = 0;
        while (done < frames) {
            done += cur_->read(out + static_cast<size_t>(done) * chans_, frames - done);
            if (done == frames || !cur_->ended() || !next_ || reached_) break;
            // The join: the next channel's first frame follows at once.
            joinFrame_ = curStart_ + cur_->position();
            prev_ = std::move(cur_);
            prevStart_ = curStart_;
            cur_ = std::move(next_);
            curStart_ = joinFrame_;
            reached_ = true;
        }
        return done;
    }

    bool ended() const override { return cur_->ended() && !(next_ && !reached_); }

    int64_t lengthFrames() const override {
        const int64_t n = cur_->length();
        return n < 0 ? -1 : curStart_ + n;
    }
    int64_t positionFrames() const override { return curStart_ + cur_->position(); }

    bool seekFrames(int64_t frame) override {
        if (reached_ && frame < curStart_) {
            // Back before a join that was reached but not heard: the channel
            // before comes back, and the next one waits again from its start.
            if (!prev_->seek(frame - prevStart_)) return false;
            cur_->seek(0);
            next_ = std::move(cur_);
            cur_ = std::move(prev_);
            curStart_ = prevStart_;
            reached_ = false;
            joinFrame_ = -1;
            return true;
        }
        return cur_->seek(std::max<int64_t>(0, frame - curStart_));
    }

    int bitrateKbps() const override {
        std::lock_guard l(cur_->channel().mutex);
        return cur_->channel().gen->bitrateKbps();
    }
    bool vbr() const override {
        std::lock_guard l(cur_->channel().mutex);
        return cur_->channel().gen->vbr();
    }
    // Tags are asked of each channel itself; the sequence answers with the
    // one being read.
    Channel* upstream() const override { return &cur_->channel(); }

    void releaseOwned() override {
        for (Segment* s : {prev_.get(), cur_.get(), next_.get()})
            if (s) FreeChannel(s->shared());
    }

    // ---- The sequence calls (caller holds the sequence's mutex) ----
    bool join(std::shared_ptr<Channel> next) {
        if (reached_) return Fail(kErrBusy, false);
        if (next_) FreeChannel(next_->shared());
        next_ = std::make_unique<Segment>(std::move(next), rate_, chans_);
        return true;
    }
    bool cancel() {
        if (reached_) return Fail(kErrBusy, false);
        if (!next_) return Fail(kErrNotAvail, false);
        FreeChannel(next_->shared());
        next_.reset();
        return true;
    }
    bool commit() {
        if (!reached_) return Fail(kErrNotAvail, false);
        FreeChannel(prev_->shared());
        prev_.reset();
        reached_ = false;
        return true;
    }
    SequenceState state() const {
        SequenceState s;
        s.queued = next_ != nullptr;
        s.reached = reached_;
        s.joinFrame = reached_ ? joinFrame_ : -1;
        s.segmentStart = curStart_;
        return s;
    }

private:
    uint32_t rate_ = 44100, chans_ = 2;
    std::unique_ptr<Segment> prev_, cur_, next_;
    int64_t prevStart_ = 0, curStart_ = 0, joinFrame_ = -1;
    bool reached_ = false;
};

}  // namespace

std::unique_ptr<Generator> MakeSequenceGenerator(std::shared_ptr<Channel> first) {
    return std::make_unique<SequenceGenerator>(std::move(first));
}

}  // namespace detail

namespace {

std::shared_ptr<Channel> GetDecode(Handle h) {
    auto ch = FindChannel(h);
    if (!ch) return Fail(kErrHandle, std::shared_ptr<Channel>{});
    if (!ch->isDecode()) return Fail(kErrDecode, std::shared_ptr<Channel>{});
    return ch;
}

template <typename F>
auto WithSequence(Handle sequence, F&& f) -> decltype(f(std::declval<SequenceGenerator&>())) {
    using R = decltype(f(std::declval<SequenceGenerator&>()));
    auto ch = FindChannel(sequence);
    if (!ch) return Fail(kErrHandle, R{});
    std::lock_guard l(ch->mutex);
    auto* seq = dynamic_cast<SequenceGenerator*>(ch->gen.get());
    if (!seq) return Fail(kErrIllType, R{});
    SetError(kOk);
    return f(*seq);
}

}  // namespace

Handle SequenceCreate(Handle first) {
    auto src = GetDecode(first);
    if (!src) return 0;
    if (src->drivenByStream) return Fail(kErrAlready, Handle{0});
    auto ch = std::make_shared<Channel>();
    ch->handle = NewHandle();
    ch->flags = src->flags;
    ch->gen = MakeSequenceGenerator(src);
    RegisterChannel(ch);
    SetError(kOk);
    return ch->handle;
}

bool SequenceJoin(Handle sequence, Handle next) {
    auto n = GetDecode(next);
    if (!n) return false;
    if (next == sequence || n->drivenByStream) return Fail(kErrAlready, false);
    return WithSequence(sequence, [&](SequenceGenerator& s) { return s.join(n); });
}

bool SequenceCancel(Handle sequence) {
    return WithSequence(sequence, [](SequenceGenerator& s) { return s.cancel(); });
}

bool SequenceGetState(Handle sequence, SequenceState* state) {
    if (!state) return Fail(kErrIllParam, false);
    return WithSequence(sequence, [&](SequenceGenerator& s) {
        *state = s.state();
        return true;
    });
}

bool SequenceCommit(Handle sequence) {
    return WithSequence(sequence, [](SequenceGenerator& s) { return s.commit(); });
}

}  // namespace tav::engine
