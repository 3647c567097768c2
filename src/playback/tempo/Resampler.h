#pragma once
// A band-limited resampler whose ratio may change at any output frame without
// a discontinuity: a Kaiser-windowed sinc read from a table, its cutoff
// lowered when the ratio reads faster than the input. Interleaved frames of
// any channel count; every channel is read at the same instants, so a stereo
// image stays exactly aligned. Allocates only in configure().
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tav {

class Resampler {
public:
    // maxChunk: the most input frames one process() call is given;
    // maxRatio: the most input frames read per output frame.
    void configure(uint32_t chans, size_t maxChunk, double maxRatio);
    // Back to the start of a signal: the first output frame is the first input frame.
    void reset();
    // Reads n input frames (n <= maxChunk) at ratio input frames per output
    // frame and writes up to maxOut output frames; returns how many. Output
    // that does not fit waits for the next call.
    size_t process(const float* in, size_t n, double ratio, float* out, size_t maxOut);
    // The end of the input: writes what remains of it (up to maxOut frames).
    size_t drain(double ratio, float* out, size_t maxOut);
    // Output frames a call may give for n input frames at this ratio.
    static size_t outputBound(size_t n, double ratio);

private:
    size_t run(double ratio, float* out, size_t maxOut, bool draining);
    void append(const float* in, size_t n);

    uint32_t chans_ = 2;
    size_t maxHalf_ = 0;     // the widest half-kernel, in input frames
    std::vector<float> hist_;
    size_t histFrames_ = 0;  // frames held in hist_
    double t_ = 0.0;         // where the next output frame is read, in hist_ frames
    double discarded_ = 0.0; // frames dropped from the front of hist_ so far
    double inTotal_ = 0.0;   // real input frames given since reset
    bool drained_ = false;
};

}  // namespace tav
