#pragma once
// A speech-aware speed profile. The input is cut into short hops; each hop is
// measured (level against the recent speech level, spectral flatness and
// spectral flux over an FFT of two hops) and given a duration weight: pauses
// are shortened most, steady voiced sound (vowels) more than the rest, onsets,
// transients and noisy consonants least. Speech gets a speed that follows the
// weights (smoothly: a time-stretcher cannot follow sudden jumps exactly);
// pauses are shortened by leaving hops out. The result is measured against
// the asked speed, so that over a few seconds it averages to it. Hops come
// out a few hops after they went in, so a hop just before a word already
// knows the word is coming. Allocates only in configure().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct kiss_fftr_state;

namespace tav {

class NonlinearSpeedProfile {
public:
    NonlinearSpeedProfile();
    ~NonlinearSpeedProfile();
    NonlinearSpeedProfile(const NonlinearSpeedProfile&) = delete;
    NonlinearSpeedProfile& operator=(const NonlinearSpeedProfile&) = delete;

    // maxPush: the most frames one push() is given.
    bool configure(uint32_t rate, uint32_t chans, size_t maxPush);
    void reset();
    uint32_t hop() const { return hop_; }

    // Takes n <= maxPush interleaved frames. Call next() until it returns
    // false before pushing again.
    void push(const float* interleaved, size_t n);
    // The input has ended: what is held comes out of next() as well.
    void finish();
    struct Hop {
        const float* frames;  // valid until the next push()
        size_t count;
        double speed;         // to play it at
        int64_t sourceEnd;    // input frames since reset() up to its end
    };
    // The oldest hop that is ready, for the asked average speed. played:
    // seconds of output the hops handed out so far have actually made
    // (negative: take their speeds as exact). Hops of a long pause may be
    // left out (the next one fades in). False when no hop is ready.
    bool next(double asked, double played, Hop* out);

    // How hard the profile bends the speed at an asked speed: none at normal
    // speed or slower, fully from double speed on.
    static double Strength(double asked);

private:
    double analyse(const float* hopFrames);
    void completeHop();

    uint32_t rate_ = 44100, chans_ = 2, hop_ = 512;
    std::unique_ptr<kiss_fftr_state, void (*)(void*)> fft_;
    std::vector<float> window_, mono_, frame_, mag_, prevMag_;
    std::vector<float> spectrum_;  // kiss_fft_cpx pairs

    // Hops waiting to come out: audio and measure (c: 0 keep ... 1 shorten most).
    std::vector<float> ring_;
    std::vector<double> measure_;
    std::vector<size_t> frames_;  // real frames in each slot (the last may be short)
    size_t slots_ = 0, head_ = 0, count_ = 0;
    size_t fill_ = 0;   // frames in the hop being gathered (slot head_ + count_)
    bool finished_ = false;
    double previous_ = 0.0;  // measure of the hop before the oldest waiting one
    bool hasPrevious_ = false;

    // Measuring and control state.
    double refDb_ = -30.0;
    double meanWeight_ = 0.0;   // running mean of the duration weights
    double lastStrength_ = 0.0; // the strength meanWeight_ was learnt at
    double credit_ = 0.5;       // hops of the current pause owed to the output
    double sonicSpeed_ = 0.0;   // the smoothed speed the stretcher runs at
    bool dropping_ = false;     // the last hop was left out
    std::vector<float> fade_;   // the start of the first hop left out
    int64_t consumed_ = 0;      // input frames handed out or left out
    double target_ = 0.0;       // output seconds the hops handed out should make
    double nominal_ = 0.0;      // output seconds their speeds ask for
};

}  // namespace tav
