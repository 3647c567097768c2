// The equaliser's parts: a preamp (a plain gain) and RBJ peaking filters.
// Gain changes glide, recomputing the filter every 16 frames, so moving a
// band is heard without a click (direct form I: its state is the signal
// itself, so new coefficients never meet a state made by the old ones); a
// band at 0 dB costs nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "effects/dsp/DspCommon.h"
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/FxUnits.h"

namespace tav::dsp {

namespace {

class Volume final : public FxUnitWith<VolumeParams, Volume> {
public:
    Volume(float rate, uint32_t chans) : rate_(rate), chans_(chans) {}

    static bool Limit(VolumeParams& n) {
        if (!std::isfinite(n.volume)) return false;
        n.volume = std::max(0.0f, n.volume);
        return true;
    }
    void apply(bool immediate) { gain_.setTarget(p_.volume, immediate ? 0 : RampFrames(rate_)); }

    void process(float* x, uint32_t frames, uint32_t chans) override {
        if (chans != chans_ || chans == 0) return;
        if (!gain_.moving() && gain_.value() == 1.0f) return;
        bool use[kMaxChannels];
        const uint32_t n = std::min(chans, kMaxChannels);
        for (uint32_t c = 0; c < n; ++c) use[c] = ChannelSelected(p_.channel, c);
        if (!gain_.moving()) {
            const float g = gain_.value();
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < n; ++c)
                    if (use[c]) x[static_cast<size_t>(f) * chans + c] *= g;
            return;
        }
        for (uint32_t f = 0; f < frames; ++f) {
            const float g = gain_.next();
            for (uint32_t c = 0; c < n; ++c)
                if (use[c]) x[static_cast<size_t>(f) * chans + c] *= g;
        }
    }

private:
    float rate_;
    uint32_t chans_;
    GainRamp gain_{1.0f};
};

constexpr uint32_t kGlideBlock = 16;

class PeakEq final : public FxUnitWith<PeakEqParams, PeakEq> {
public:
    PeakEq(float rate, uint32_t chans) : rate_(rate), chans_(std::min(chans, kMaxChannels)) { design(); }

    static bool Limit(PeakEqParams& n) {
        if (!AllFinite({n.bandwidth, n.q, n.center, n.gain})) return false;
        n.gain = std::clamp(n.gain, -15.0f, 15.0f);
        n.bandwidth = std::clamp(n.bandwidth, 0.1f, 10.0f);
        n.q = std::clamp(n.q, 0.0f, 100.0f);
        n.center = std::max(n.center, 1.0f);  // and below the stream's Nyquist frequency: design()
        return true;
    }
    void apply(bool immediate) {
        gain_.target = p_.gain;
        if (immediate) gain_.jump(p_.gain);  // the first setting is not a change
        if (p_.bandwidth != designed_.bandwidth || p_.q != designed_.q || p_.center != designed_.center) design();
    }
    void reset() override { z_ = {}; }

    void remember(const float* x, uint32_t frames, uint32_t chans) {
        if (frames < 2) {
            if (frames == 1)
                for (uint32_t c = 0; c < chans; ++c) {
                    State& st = z_[c];
                    st.x2 = st.x1;
                    st.y2 = st.y1;
                    st.x1 = st.y1 = x[c];
                }
            return;
        }
        for (uint32_t c = 0; c < chans; ++c) {
            State& st = z_[c];
            st.x1 = st.y1 = x[static_cast<size_t>(frames - 1) * chans + c];
            st.x2 = st.y2 = x[static_cast<size_t>(frames - 2) * chans + c];
        }
    }

    void process(float* x, uint32_t frames, uint32_t chans) override {
        if (chans != chans_ || chans == 0) return;
        if (!gain_.moving() && gain_.value == 0.0f) {
            // A 0 dB peaking filter is the identity: nothing to do, but the
            // history stays that of the signal for when the band moves again.
            remember(x, frames, chans);
            return;
        }
        bool use[kMaxChannels];
        for (uint32_t c = 0; c < chans; ++c) use[c] = ChannelSelected(p_.channel, c);
        uint32_t done = 0;
        while (done < frames) {
            uint32_t n = frames - done;
            if (gain_.moving()) {
                gain_.step(0.06f, 0.002f);
                coefficients();
                n = std::min(n, kGlideBlock);
            }
            if (chans == 2 && use[0] && use[1])
                runStereo(x + static_cast<size_t>(done) * 2, n);
            else
                for (uint32_t c = 0; c < chans; ++c)
                    if (use[c]) run(x + static_cast<size_t>(done) * chans + c, n, chans, z_[c]);
            done += n;
        }
    }

private:
    struct State {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    void run(float* s, uint32_t n, uint32_t stride, State& st) const {
        double x1 = st.x1, x2 = st.x2, y1 = st.y1, y2 = st.y2;
        const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
        for (uint32_t i = 0; i < n; ++i, s += stride) {
            const double in = *s;
            // The term of the last output comes last: the recursion waits only for it.
            const double out = (b0 * in + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            *s = static_cast<float>(out);
        }
        st.x1 = x1;
        st.x2 = x2;
        st.y1 = y1;
        st.y2 = y2;
    }

    // Both channels in one pass: two independent recursions keep the
    // processor busy while each waits for its previous output.
    void runStereo(float* s, uint32_t n) {
        State& l = z_[0];
        State& r = z_[1];
        double lx1 = l.x1, lx2 = l.x2, ly1 = l.y1, ly2 = l.y2;
        double rx1 = r.x1, rx2 = r.x2, ry1 = r.y1, ry2 = r.y2;
        const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
        for (uint32_t i = 0; i < n; ++i, s += 2) {
            const double li = s[0], ri = s[1];
            const double lo = (b0 * li + b1 * lx1 + b2 * lx2 - a2 * ly2) - a1 * ly1;
            const double ro = (b0 * ri + b1 * rx1 + b2 * rx2 - a2 * ry2) - a1 * ry1;
            lx2 = lx1;
            lx1 = li;
            ly2 = ly1;
            ly1 = lo;
            rx2 = rx1;
            rx1 = ri;
            ry2 = ry1;
            ry1 = ro;
            s[0] = static_cast<float>(lo);
            s[1] = static_cast<float>(ro);
        }
        l = {lx1, lx2, ly1, ly2};
        r = {rx1, rx2, ry1, ry2};
    }

    // The parts that do not depend on the gain.
    void design() {
        designed_ = p_;
        const double w0 = 2.0 * M_PI * std::clamp(static_cast<double>(p_.center), 1.0, 0.49 * rate_) / rate_;
        cosW0_ = std::cos(w0);
        const double sinW0 = std::sin(w0);
        if (p_.q > 0)
            alpha_ = sinW0 / (2.0 * p_.q);
        else
            alpha_ = sinW0 * std::sinh(std::log(2.0) / 2.0 * p_.bandwidth * w0 / sinW0);
        coefficients();
    }

    void coefficients() {
        const double A = std::pow(10.0, gain_.value / 40.0);
        const double a0 = 1.0 + alpha_ / A;
        b0_ = (1.0 + alpha_ * A) / a0;
        b1_ = -2.0 * cosW0_ / a0;
        b2_ = (1.0 - alpha_ * A) / a0;
        a1_ = b1_;
        a2_ = (1.0 - alpha_ / A) / a0;
    }

    float rate_;
    uint32_t chans_;
    PeakEqParams designed_;  // the shape the coefficients were made for
    Glide gain_;
    double cosW0_ = 1.0, alpha_ = 0.1;
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    std::array<State, kMaxChannels> z_{};
};

}  // namespace

std::unique_ptr<engine::FxUnit> MakeVolume(float rate, uint32_t chans) {
    return std::make_unique<Volume>(rate, chans);
}

std::unique_ptr<engine::FxUnit> MakePeakEq(float rate, uint32_t chans) {
    return std::make_unique<PeakEq>(rate, chans);
}

}  // namespace tav::dsp
