/*
 * Turns mixed stereo float audio into a recording file. OpenRecordEncoder picks one of two
 * RecordEncoder kinds by format: one on libsndfile writing 16-bit WAV or FLAC, one on FFmpeg that
 * fills planar frames and muxes MP3 or Ogg packets as each frame is encoded. A Recorder owns a
 * ring sized from the output rate and starts a thread in its constructor. That thread wakes every
 * 40 ms or on finish(), empties the ring in chunks into the encoder and flushes at the end of each
 * round. finish() stops and joins the thread before it ends the encoder. The first write error is
 * kept in an atomic failure_ and reported once; later audio is read and dropped. PatchWavHeader
 * rewrites a WAV file's sizes from its real length.
 */
#include "playback/Recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/Log.h"

namespace tav {

namespace {

// Ten seconds of mix: the thread empties the ring many times a second, so
// only a stalled disk fills it.
constexpr uint32_t kRingSeconds = 10;
// Frames per read from the ring; run's buffer holds twice as many floats (interleaved left and
// right).
constexpr uint32_t kChunkFrames = 4096;
// Upper bound on a round's wait; finish() wakes the thread sooner through the condition variable.
constexpr auto kPollInterval = std::chrono::milliseconds(40);
// RIFF sizes are 32-bit: a WAV recording ends before it would overflow them.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 1024 * 1024;

// Indexed by RecordFormat's underlying value, Wav = 0 to Flac = 3, so the four entries cover the
// enum.
std::array<std::atomic<bool>, 4> gMissing{};

// Callers zero errno before a library call, so a failure that left errno at 0 gets the fallback
// instead: sf_open failing with errno still 0 gives EIO.
int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

// ---- libsndfile: WAV and FLAC, 16-bit ----------------------------------------------------

class SndfileEncoder final : public RecordEncoder {
public:
    // Owns the libsndfile handle; the path is kept so finish() can reopen the file for
    // PatchWavHeader.
    SndfileEncoder(SNDFILE* file, bool wav, std::string path) : file_(file), wav_(wav), path_(std::move(path)) {}
    ~SndfileEncoder() override { finish(); }

    // 16-bit stereo is 4 bytes a frame. At 48000 Hz that is 192000 bytes a second, so the WAV
    // limit is reached after about 6.2 hours. A chunk that would cross it is refused whole with
    // EFBIG, and the file keeps what came before.
    bool write(const float* stereo, uint32_t frames) override {
        if (!file_ || error_) return false;
        if (wav_ && dataBytes_ + uint64_t{frames} * 4 > kMaxWavDataBytes) {
            error_ = EFBIG;
            return false;
        }
        // Cleared so that a stale errno is not taken for this write's cause.
        errno = 0;
        const sf_count_t n = sf_writef_float(file_, stereo, frames);
        // A short count and the library's error state both count as failure.
        if (n != static_cast<sf_count_t>(frames) || sf_error(file_) != SF_ERR_NO_ERROR) {
            error_ = ErrnoOr(EIO);
            return false;
        }
        dataBytes_ += uint64_t{frames} * 4;
        return true;
    }

    // For FLAC this only reports whether an earlier write failed, so the Recorder still learns of
    // it.
    bool flush() override {
        if (!file_ || error_) return false;
        // The header then names the data written so far.
        if (wav_) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        return true;
    }

    // Can be called twice: file_ is nulled after closing, so the destructor's call only returns
    // the stored result. For WAV the header patch also runs after a clean close.
    bool finish() override {
        if (!file_) return error_ == 0;
        errno = 0;
        if (sf_close(file_) != 0 && !error_) error_ = ErrnoOr(EIO);
        file_ = nullptr;
        // After a failed write the library's own header may count bytes that
        // never reached the disk.
        if (wav_ && !PatchWavHeader(path_) && !error_) error_ = EIO;
        return error_ == 0;
    }

private:
    SNDFILE* file_;
    bool wav_;
    std::string path_;
    uint64_t dataBytes_ = 0;
};

std::unique_ptr<RecordEncoder> OpenSndfile(bool wav, const std::string& path, uint32_t rate, int* error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    // libsndfile converts the float input to 16-bit PCM in the chosen container.
    info.format = (wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    errno = 0;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        *error = ErrnoOr(EIO);
        return nullptr;
    }
    // Loud passages are clipped, not wrapped round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::make_unique<SndfileEncoder>(file, wav, path);
}

// ---- FFmpeg: MP3 (LAME, constant bitrate) and Ogg Vorbis (average bitrate) -----------------

int ErrnoOfAv(int averror) { return averror < 0 && averror > -4096 ? -averror : EIO; }

// open() must return 0 before write is used. Interleaved input is collected into a planar frame of
// frameSize_ samples, and each full frame is encoded and its packets written to the file at once.
class FfmpegEncoder final : public RecordEncoder {
public:
    // finish() runs first so the trailer is written while the contexts still exist; then
    // everything open() allocated is released.
    ~FfmpegEncoder() override {
        finish();
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (format_) {
            if (format_->pb) avio_closep(&format_->pb);
            avformat_free_context(format_);
        }
    }

    // 0 or an errno value.
    int open(bool mp3, const std::string& path, int bitrateKbps, uint32_t rate) {
        // Refused before anything is allocated or any file is created.
        if (bitrateKbps <= 0) return EINVAL;
        // Looked up by name, so an FFmpeg built without the encoder gives ENOSYS.
        const AVCodec* codec = avcodec_find_encoder_by_name(mp3 ? "libmp3lame" : "libvorbis");
        if (!codec) return ENOSYS;
        if (avformat_alloc_output_context2(&format_, nullptr, mp3 ? "mp3" : "ogg", nullptr) < 0 || !format_)
            return ENOSYS;
        codec_ = avcodec_alloc_context3(codec);
        if (!codec_) return ENOMEM;
        // Planar: left and right live in separate planes, which is why write() splits the
        // interleaved input.
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = static_cast<int>(rate);
        av_channel_layout_default(&codec_->ch_layout, 2);
        // Kilobits to bits per second: 128 becomes 128000.
        codec_->bit_rate = static_cast<int64_t>(bitrateKbps) * 1000;
        // Vorbis given only an average aims at a quality and lands well below
        // it on simple sound; bounds make it keep the rate.
        if (!mp3) codec_->rc_min_rate = codec_->rc_max_rate = codec_->bit_rate;
        // One tick per sample, so a frame's pts is the count of samples sent before it.
        codec_->time_base = AVRational{1, static_cast<int>(rate)};
        // Containers that carry the codec's setup out of band get it through the global header.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // A bitrate the encoder cannot make is refused here.
        if (avcodec_open2(codec_, codec, nullptr) < 0) return EINVAL;
        AVStream* stream = avformat_new_stream(format_, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, codec_) < 0) return ENOMEM;
        stream->time_base = codec_->time_base;
        // The file appears only here, so earlier failures leave nothing behind; failures after
        // this are cleaned up by OpenRecordEncoder's unlink.
        const int opened = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (opened < 0) return ErrnoOfAv(opened);
        AVDictionary* options = nullptr;
        if (mp3) {
            // Bare MP3 frames: no tag to rewrite at the end, no summary frame
            // that a killed program would leave empty; the constant bitrate
            // gives the length anyway.
            av_dict_set(&options, "write_xing", "0", 0);
            av_dict_set(&options, "id3v2_version", "0", 0);
        } else {
            // Short pages reach the disk often (the muxer holds a page until
            // it is complete).
            av_dict_set(&options, "page_duration", "250000", 0);
        }
        const int header = avformat_write_header(format_, &options);
        av_dict_free(&options);
        if (header < 0) return ErrnoOfAv(header);
        headerWritten_ = true;
        // The encoder's fixed frame size, or 1152 samples when it reports none.
        frameSize_ = codec_->frame_size > 0 ? codec_->frame_size : 1152;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) return ENOMEM;
        frame_->format = AV_SAMPLE_FMT_FLTP;
        frame_->sample_rate = codec_->sample_rate;
        frame_->nb_samples = frameSize_;
        if (av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0)
            return ENOMEM;
        return 0;
    }

    // With frameSize_ 1152, filled_ 1000 and 300 new frames, the first pass copies 152 and sends a
    // full frame. The second copies 148, leaving filled_ at 148.
    bool write(const float* stereo, uint32_t frames) override {
        if (error_ || !frame_) return false;
        for (uint32_t i = 0; i < frames;) {
            // Made writable at the start of each frame, since the encoder may still hold the
            // buffer it was last sent.
            if (filled_ == 0 && av_frame_make_writable(frame_) < 0) return fail(ENOMEM);
            const uint32_t n = std::min<uint32_t>(frames - i, static_cast<uint32_t>(frameSize_ - filled_));
            auto* left = reinterpret_cast<float*>(frame_->data[0]) + filled_;
            auto* right = reinterpret_cast<float*>(frame_->data[1]) + filled_;
            for (uint32_t k = 0; k < n; ++k) {
                left[k] = stereo[2 * (i + k)];
                right[k] = stereo[2 * (i + k) + 1];
            }
            filled_ += static_cast<int>(n);
            i += n;
            if (filled_ == frameSize_ && !sendFrame()) return false;
        }
        return true;
    }

    // Pushes FFmpeg's buffered bytes to the file; pb->error keeps any write error the I/O layer
    // met.
    bool flush() override {
        if (error_ || !format_ || !format_->pb) return false;
        avio_flush(format_->pb);
        if (format_->pb->error < 0) return fail(ErrnoOfAv(format_->pb->error));
        return true;
    }

    // finished_ makes later calls, such as the destructor's, only report; without a header there
    // is no file to end.
    bool finish() override {
        if (finished_ || !headerWritten_) return error_ == 0;
        finished_ = true;
        if (!error_) {
            // The last, shorter frame, then what the encoder still holds.
            if (filled_ > 0) {
                // The last frame is cut to what was filled; sendFrame restores nb_samples
                // afterwards.
                frame_->nb_samples = filled_;
                sendFrame();
            }
            // A null frame puts the encoder into draining, and drain() then collects packets until
            // AVERROR_EOF.
            if (!error_ && avcodec_send_frame(codec_, nullptr) >= 0) drain();
        }
        // The trailer ends the last Ogg page; after a failure it may not fit,
        // which leaves the pages before it intact.
        const int trailer = av_write_trailer(format_);
        if (trailer < 0 && !error_) error_ = ErrnoOfAv(trailer);
        if (format_->pb) {
            avio_flush(format_->pb);
            if (format_->pb->error < 0 && !error_) error_ = ErrnoOfAv(format_->pb->error);
            avio_closep(&format_->pb);
        }
        return error_ == 0;
    }

private:
    // Keeps the first error; later ones only make the call fail.
    bool fail(int error) {
        if (!error_) error_ = error;
        return false;
    }

    // pts counts the samples before this frame: the third full frame of 1152 samples gets 2304.
    bool sendFrame() {
        frame_->pts = samples_;
        samples_ += filled_;
        filled_ = 0;
        const int sent = avcodec_send_frame(codec_, frame_);
        frame_->nb_samples = frameSize_;
        if (sent < 0) return fail(EIO);
        return drain();
    }

    // Writes every packet ready now, stopping when the encoder wants input (EAGAIN) or is fully
    // drained (EOF).
    bool drain() {
        for (;;) {
            const int got = avcodec_receive_packet(codec_, packet_);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return fail(EIO);
            // From the codec's 1/rate to the stream's time base, which writing the header may have
            // changed.
            av_packet_rescale_ts(packet_, codec_->time_base, format_->streams[0]->time_base);
            packet_->stream_index = 0;
            const int written = av_write_frame(format_, packet_);
            av_packet_unref(packet_);
            if (written < 0) return fail(ErrnoOfAv(written));
            if (format_->pb->error < 0) return fail(ErrnoOfAv(format_->pb->error));
        }
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int frameSize_ = 0;
    int filled_ = 0;
    int64_t samples_ = 0;
    bool headerWritten_ = false;
    bool finished_ = false;
};

uint32_t Le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// pwrite puts the bytes at a fixed offset and leaves the descriptor's position alone.
bool PutLe32(int fd, off_t at, uint32_t value) {
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return pwrite(fd, b, 4, at) == 4;
}

}  // namespace

void SetRecordEncoderMissingForTest(RecordFormat format, bool missing) {
    gMissing[static_cast<size_t>(format)] = missing;
}

// error may be null; it is then pointed at a local so every path can write it.
std::unique_ptr<RecordEncoder> OpenRecordEncoder(RecordFormat format, const std::string& path, int bitrateKbps,
                                                 uint32_t rate, int* error) {
    int ignored = 0;
    if (!error) error = &ignored;
    *error = 0;
    // Checked before any file is created.
    if (gMissing[static_cast<size_t>(format)]) {
        *error = ENOSYS;
        return nullptr;
    }
    switch (format) {
        case RecordFormat::Wav: return OpenSndfile(true, path, rate, error);
        case RecordFormat::Flac: return OpenSndfile(false, path, rate, error);
        case RecordFormat::Mp3:
        case RecordFormat::Ogg: {
            auto encoder = std::make_unique<FfmpegEncoder>();
            *error = encoder->open(format == RecordFormat::Mp3, path, bitrateKbps, rate);
            if (*error == 0) return encoder;
            // Nothing usable was written: no empty file is left behind.
            encoder.reset();
            ::unlink(path.c_str());
            return nullptr;
        }
    }
    *error = EINVAL;
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

// Checks for RIFF and WAVE at the start, then walks the chunks, taking the block alignment from
// "fmt " and fixing sizes at "data".
bool PatchWavHeader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    struct stat st{};
    unsigned char riff[12];
    if (fstat(fd, &st) == 0 && pread(fd, riff, 12, 0) == 12 && std::memcmp(riff, "RIFF", 4) == 0 &&
        std::memcmp(riff + 8, "WAVE", 4) == 0) {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        uint64_t at = 12;
        uint32_t blockAlign = 0;
        // Walks the chunks up to "data"; every step moves forward.
        while (at + 8 <= size) {
            unsigned char head[8];
            if (pread(fd, head, 8, static_cast<off_t>(at)) != 8) break;
            const uint64_t length = Le32(head + 4);
            if (std::memcmp(head, "fmt ", 4) == 0) {
                unsigned char fmt[16];
                if (length < 16 || pread(fd, fmt, 16, static_cast<off_t>(at + 8)) != 16) break;
                // Block alignment sits at byte 12 of the fmt body; 16-bit stereo gives 4.
                blockAlign = uint32_t{fmt[12]} | uint32_t{fmt[13]} << 8;
            } else if (std::memcmp(head, "data", 4) == 0) {
                if (blockAlign == 0) break;
                const uint64_t start = at + 8;
                // The bytes after the data header are rounded down to whole frames and capped to
                // fit 32 bits. With start 44, a 1000046-byte file and alignment 4, data is
                // 1000000; the file is cut to 1000044 and the RIFF size becomes 1000036.
                const uint64_t data = std::min<uint64_t>((size - start) / blockAlign * blockAlign, 0xFFFFFFFFull - start);
                ok = (start + data == size || ftruncate(fd, static_cast<off_t>(start + data)) == 0) &&
                     PutLe32(fd, static_cast<off_t>(at + 4), static_cast<uint32_t>(data)) &&
                     PutLe32(fd, 4, static_cast<uint32_t>(start + data - 8));
                break;
            }
            // Chunk bodies are padded to even length: a 17-byte body moves at on by 26.
            at += 8 + length + (length & 1);
        }
    }
    // A failed close also makes the patch count as failed.
    if (::close(fd) != 0) ok = false;
    return ok;
}

// The ring holds ten seconds of frames at the output rate. The thread starts in the body, after
// every member it reads is built.
Recorder::Recorder(std::unique_ptr<RecordEncoder> encoder, std::string path, FailureHandler onFailure)
    : ring_(engine::GetOutputRate() * kRingSeconds),
      encoder_(std::move(encoder)),
      path_(std::move(path)),
      onFailure_(std::move(onFailure)) {
    thread_ = std::thread([this] { run(); });
}

Recorder::~Recorder() { finish(); }

// stop_ is set under the mutex so the waiting thread cannot miss it. Joining before
// encoder_->finish() keeps the encoder on one thread at a time.
bool Recorder::finish() {
    if (!finished_) {
        {
            std::lock_guard l(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        // The encoder's own errno is preferred, EIO otherwise; a failure already stored by run()
        // is kept.
        if (encoder_ && !encoder_->finish() && failure_ == 0) failure_ = encoder_->error() ? encoder_->error() : EIO;
        finished_ = true;
        // The mixer never waits: when the disk stalled for longer than the
        // ring holds, a stretch is missing. Rare enough to be worth a line.
        if (const uint64_t lost = ring_.dropped())
            WriteLog("RECORDING", std::to_string(lost) + " frames could not be written in time to " + path_);
    }
    return failure_ == 0;
}

void Recorder::run() {
    std::vector<float> buffer(static_cast<size_t>(kChunkFrames) * 2);
    // One second of frames between flushes while data keeps coming.
    const uint64_t flushEvery = engine::GetOutputRate();  // a second of audio
    uint64_t sinceFlush = 0;
    // exchange lets only the first failure call the handler, on this thread; 0 becomes EIO so
    // failure_ always turns nonzero.
    auto fail = [this](int error) {
        if (failure_.exchange(error ? error : EIO) == 0 && onFailure_) onFailure_(failure_.load());
    };
    for (;;) {
        bool stopping;
        {
            std::unique_lock l(mutex_);
            wake_.wait_for(l, kPollInterval, [this] { return stop_; });
            // Read before draining, so after stop one last full drain still happens.
            stopping = stop_;
        }
        // Empties the ring; after a failure what arrives is let go, so the
        // mixer never finds the ring full.
        while (const uint32_t n = ring_.read(buffer.data(), kChunkFrames)) {
            // Keeps reading to empty the ring even though nothing more is written.
            if (failure_) continue;
            if (!encoder_->write(buffer.data(), n)) {
                fail(encoder_->error());
                continue;
            }
            framesWritten_ += n;
            sinceFlush += n;
            if (sinceFlush >= flushEvery) {
                if (!encoder_->flush()) fail(encoder_->error());
                sinceFlush = 0;
            }
        }
        // Each round ends with a flush, so the file on disk trails the ring by at most one round.
        if (sinceFlush > 0 && !failure_) {
            if (!encoder_->flush()) fail(encoder_->error());
            sinceFlush = 0;
        }
        // Returns only after the round that saw stop_ has emptied the ring.
        if (stopping) return;
    }
}

}  // namespace tav
