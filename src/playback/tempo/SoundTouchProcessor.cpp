/*
 * Wraps the engine's own tempo stream, built over a decoding channel. open first closes any
 * earlier stream, creates the tempo stream with kFxFreeSource so that freeing it also frees the
 * source, and applies the SoundTouch options from settings. It then applies the stored tempo,
 * pitch and rate. The setters always store their value but pass it to the stream only while one
 * exists, so values set while closed take effect at the next open. Length and position come from
 * the output stream in bytes, converted to seconds; a negative byte count reads as 0.
 */
#include "playback/tempo/SoundTouchProcessor.h"

#include "storage/AppSettings.h"

namespace tav {

using namespace engine;

SoundTouchProcessor::~SoundTouchProcessor() { close(); }

Handle SoundTouchProcessor::open(Handle source, float sourceRate) {
    // Reopening frees the previous output, and its source with it, before the handles are
    // replaced.
    close();
    source_ = source;
    sourceRate_ = sourceRate;
    output_ = TempoCreate(source, kSampleFloat | kFxFreeSource);
    if (!output_) return 0;
    const auto& st = settings_.soundTouch;
    ChannelSetAttribute(output_, kAttribTempoUseAAFilter, st.AntiAliasFilter ? 1.0f : 0.0f);
    ChannelSetAttribute(output_, kAttribTempoAAFilterLength, static_cast<float>(st.AAFilterLength));
    ChannelSetAttribute(output_, kAttribTempoUseQuickAlgo, st.QuickAlgorithm ? 1.0f : 0.0f);
    ChannelSetAttribute(output_, kAttribTempoSequenceMs, static_cast<float>(st.SequenceMs));
    ChannelSetAttribute(output_, kAttribTempoSeekWindowMs, static_cast<float>(st.SeekWindowMs));
    ChannelSetAttribute(output_, kAttribTempoOverlapMs, static_cast<float>(st.OverlapMs));
    ChannelSetAttribute(output_, kAttribTempoPreventClick, st.PreventClick ? 1.0f : 0.0f);
    ChannelSetAttribute(output_, kAttribTempo, tempo_);
    ChannelSetAttribute(output_, kAttribTempoPitch, pitch_);
    // The frequency is the rate times the source rate. For example, rate 1.25 at 44100 gives
    // 55125.
    ChannelSetAttribute(output_, kAttribTempoFreq, rate_ * sourceRate_);
    return output_;
}

void SoundTouchProcessor::close() {
    if (output_) StreamFree(output_);  // frees the source with it
    // Both handles are cleared so that isActive and getSourceChannel report nothing open.
    output_ = 0;
    source_ = 0;
}

void SoundTouchProcessor::setTempo(float percent) {
    tempo_ = percent;
    // While closed, only the stored value changes, and open applies it later.
    if (output_) ChannelSetAttribute(output_, kAttribTempo, tempo_);
}

void SoundTouchProcessor::setPitch(float semitones) {
    pitch_ = semitones;
    if (output_) ChannelSetAttribute(output_, kAttribTempoPitch, pitch_);
}

void SoundTouchProcessor::setRate(float factor) {
    rate_ = factor;
    if (output_) ChannelSetAttribute(output_, kAttribTempoFreq, rate_ * sourceRate_);
}

double SoundTouchProcessor::getLength() const {
    if (!output_) return 0.0;
    const int64_t b = ChannelGetLength(output_);
    return b < 0 ? 0.0 : ChannelBytes2Seconds(output_, b);
}

double SoundTouchProcessor::getPosition() const {
    if (!output_) return 0.0;
    const int64_t b = ChannelGetPosition(output_);
    return b < 0 ? 0.0 : ChannelBytes2Seconds(output_, b);
}

void SoundTouchProcessor::seek(double seconds) {
    if (!output_) return;
    // A negative target is clamped to the start.
    ChannelSetPosition(output_, ChannelSeconds2Bytes(output_, seconds < 0 ? 0 : seconds), kPosFlush);
}

}  // namespace tav
