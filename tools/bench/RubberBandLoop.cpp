// rubberband-loop: Rubber Band in real time, as the Signalsmith engine runs
// it, over raw stereo float samples at 44.1 kHz from standard input, with
// nothing else around it: the floor the engine's own cost is measured against.
// Usage: ffmpeg -i IN -f f32le -ar 44100 -ac 2 - | rubberband-loop finer|faster SPEED
#include <rubberband/RubberBandStretcher.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using RubberBand::RubberBandStretcher;

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "finer") != 0 && std::strcmp(argv[1], "faster") != 0)) {
        std::fprintf(stderr, "usage: rubberband-loop finer|faster SPEED < stereo-f32le-44100\n");
        return 2;
    }
    const bool faster = std::strcmp(argv[1], "faster") == 0;
    const double speed = std::atof(argv[2]);
    if (!(speed > 0)) return 2;
    RubberBandStretcher rb(44100, 2,
                           RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever |
                               RubberBandStretcher::OptionChannelsTogether |
                               (faster ? RubberBandStretcher::OptionEngineFaster : RubberBandStretcher::OptionEngineFiner),
                           1.0 / speed, 1.0);
    constexpr size_t kBlock = 1024, kOut = 4096;
    rb.setMaxProcessSize(kBlock);
    std::vector<float> interleaved(kBlock * 2), l(kBlock), r(kBlock), ol(kOut), orr(kOut);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    size_t total = 0, n = 0;
    while ((n = std::fread(interleaved.data(), sizeof(float) * 2, kBlock, stdin)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            l[i] = interleaved[2 * i];
            r[i] = interleaved[2 * i + 1];
        }
        rb.process(in, n, false);
        for (int avail; (avail = rb.available()) > 0;) total += rb.retrieve(out, std::min<size_t>(avail, kOut));
    }
    rb.process(in, 0, true);
    for (int avail; (avail = rb.available()) > 0;) total += rb.retrieve(out, std::min<size_t>(avail, kOut));
    std::printf("%zu frames out\n", total);
    return 0;
}
