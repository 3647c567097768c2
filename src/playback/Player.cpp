/*
 * Sends transport, seek, volume and tempo commands to whichever backend has media loaded,
 * preferring the video backend, and tells every registered listener of each change. open picks the
 * backend that claims the address and refuses a second open while one runs. It releases the other
 * backend before loading, so only one engine holds media. tick watches the audio track's remaining
 * time to announce the near end once, scaled by playback speed, and takeJoin reports a next track
 * that has been joined on. Failures that arrive after open returned go to handleLateFailure, which
 * runs a one-time loadFailure_ handler when one is set, and otherwise speaks and reports the
 * error.
 */
#include "playback/Player.h"

#include <algorithm>

#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "platform/Url.h"
#include "playback/tempo/TempoProcessor.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"

namespace tav {

Player::Player(AppSettings& settings)
    : settings_(settings), effects_(settings), audio_(settings, state_, session_, effects_) {
    // setVideoBackend installs the same reporter on each video backend, so failures from both
    // engines end in handleLateFailure.
    audio_.setLateFailureReporter([this](const std::string& english) { handleLateFailure(english); });
}

Player::~Player() = default;

template <typename F>
void Player::each(F f) {
    // A copy: a listener may remove itself while it is told.
    const std::vector<PlayerListener*> listeners = listeners_;
    // A listener added while the loop runs is not told this time.
    for (PlayerListener* l : listeners) f(*l);
}

void Player::setVideoBackend(std::unique_ptr<PlaybackBackend> video) {
    // The old backend gives back its media before it is replaced. Passing null leaves only the
    // audio backend.
    if (video_) video_->release();
    video_ = std::move(video);
    if (video_) video_->setLateFailureReporter([this](const std::string& english) { handleLateFailure(english); });
}

PlaybackBackend* Player::current() const {
    // The video backend wins when it has media. The const_cast hands out a mutable pointer from
    // this const method.
    if (video_ && video_->loaded()) return video_.get();
    if (audio_.loaded()) return const_cast<AudioBackend*>(&audio_);
    return nullptr;
}

MediaKind Player::mediaKind() const {
    const PlaybackBackend* b = current();
    return b ? b->kind() : MediaKind::Nothing;
}

bool Player::playing() const {
    const PlaybackBackend* b = current();
    return b && b->playing();
}

bool Player::live() const {
    const PlaybackBackend* b = current();
    return b && b->live();
}

double Player::position() const {
    const PlaybackBackend* b = current();
    return b ? b->position() : 0.0;
}

double Player::length() const {
    const PlaybackBackend* b = current();
    return b ? b->length() : 0.0;
}

bool Player::open(const std::string& given, const OpenOptions& options) {
    // FFmpeg and libmpv know their protocols in lower case only.
    const std::string location = IsUrl(given) ? WithLowerScheme(given) : given;
    if (IsUrl(location) && !StartsWithNoCase(location, "http://") && !StartsWithNoCase(location, "https://")) {
        ShowMessageBox(Translate("Only http:// and https:// URLs are supported."), BoxIcon::Warning);
        return false;
    }
    // A second open while one runs, for example from a listener told during open, is refused
    // without a box.
    if (opening_) return false;
    PlaybackBackend* target = (video_ && video_->claims(location)) ? video_.get() : &audio_;
    // Asked before anything is released, so a refusal leaves the current media playing.
    if (!target->canOpen(location, options)) return false;
    opening_ = true;
    struct Done {
        bool& flag;
        // Clears opening_ on every way out of open.
        ~Done() { flag = false; }
    } done{opening_};
    // The two engines never play together.
    for (PlaybackBackend* other : {static_cast<PlaybackBackend*>(&audio_), video_.get()})
        if (other && other != target) other->release();
    // What the media before wanted said of its failure is not this one's.
    loadFailure_ = nullptr;
    // Lets the near-end notice fire again for the new media.
    nearEndSaid_ = false;
    const bool ok = target->open(location, options);
    // Listeners are told even when open fails, since the other backend's media is already gone.
    notifyTrackChanged();
    return ok;
}

void Player::release() {
    if (video_) video_->release();
    audio_.release();
    notifyTrackChanged();
}

void Player::play() {
    if (PlaybackBackend* b = current()) {
        const bool restarted = b->play();
        notifyStateChanged();
        // The jump to 0 follows the state change, and only when the audio engine started a playing
        // track over.
        if (restarted) each([](PlayerListener& l) { l.playerPositionJumped(0.0); });
    }
}

void Player::pause() {
    if (PlaybackBackend* b = current()) {
        const double before = b->position();
        b->pause();
        const double after = position();
        notifyStateChanged();
        // The rewind on pause moves the place.
        if (after != before) each([&](PlayerListener& l) { l.playerPositionJumped(after); });
    }
}

void Player::stop() {
    if (PlaybackBackend* b = current()) {
        b->stop();
        // A backend that unloads on stop gets a track change. One that stays loaded gets a state
        // change.
        if (!b->loaded()) notifyTrackChanged();
        else notifyStateChanged();
    }
}

namespace {
// Seconds of the source before its end at which the next file is prepared:
// more at a faster speed, where they pass sooner.
constexpr double kPrepareAhead = 8.0;
}  // namespace

void Player::setLevelling(int mode) {
    // Out-of-range modes are held to 0..3 before being stored and applied.
    settings_.playback.Levelling = std::clamp(mode, 0, 3);
    audio_.applyLevelling();
}

bool Player::prepareNext(const std::string& location) { return audio_.prepareNext(location); }

void Player::cancelNext() {
    audio_.cancelNext();
    // The near-end flag clears only when no next location remains, so the notice can come again
    // and a new next entry can be prepared.
    if (audio_.nextLocation().empty()) nearEndSaid_ = false;
}

void Player::takeJoin(bool atEnd) {
    AudioBackend::Joined joined;
    if (!audio_.takeJoin(&joined, atEnd)) return;
    nearEndSaid_ = false;
    // Listeners get the joined location and the length of the track before it, and only after that
    // the track change.
    each([&](PlayerListener& l) { l.playerTrackJoined(joined.location, joined.previousLength); });
    notifyTrackChanged();
}

void Player::tick() {
    if (current() != &audio_) return;
    // Any pending join is taken before the near-end test.
    takeJoin(false);
    // The notice comes once per track. It is skipped when joining is not possible or a next
    // location is already prepared.
    if (nearEndSaid_ || !audio_.canJoin() || !audio_.nextLocation().empty()) return;
    const double length = audio_.length();
    // An unknown or zero length (a live stream) never triggers it.
    if (!(length > 0)) return;
    // Speed is (1 + Tempo/100) × Rate, never below 1. Tempo 50 at Rate 1.2 gives 1.8, a
    // 14.4-second window. Tempo -50 at Rate 1 gives 0.5, raised to 1, so 8 seconds.
    const double speed = std::max(1.0, (1.0 + state_.Tempo / 100.0) * state_.Rate);
    if (length - audio_.position() > kPrepareAhead * speed) return;
    nearEndSaid_ = true;
    each([](PlayerListener& l) { l.playerNearEnd(); });
}

bool Player::seekTo(double seconds) {
    PlaybackBackend* b = current();
    if (!b || !b->seekTo(seconds)) return false;
    // Listeners get the position after the seek, which can differ from the request because
    // backends clamp.
    const double at = b->position();
    each([&](PlayerListener& l) { l.playerPositionJumped(at); });
    return true;
}

bool Player::seekBy(double seconds) {
    PlaybackBackend* b = current();
    if (!b || !b->seekBy(seconds)) return false;
    const double at = b->position();
    each([&](PlayerListener& l) { l.playerPositionJumped(at); });
    return true;
}

void Player::setVolume(float volume) {
    // The volume is held to 0..4 (400 %) when amplifying is allowed, and to 0..1 otherwise.
    const float limit = settings_.playback.AllowAmplify ? 4.0f : 1.0f;
    state_.Volume = std::clamp(volume, 0.0f, limit);
    applyVolume();
}

void Player::setMuted(bool muted) {
    session_.muted = muted;
    applyVolume();
}

void Player::applyVolume() {
    const float v = state_.Volume;
    // The mixer's volume stands whatever is loaded; the video engine keeps
    // its own.
    audio_.applyVolume(v, session_.muted);
    if (video_ && video_->loaded()) video_->applyVolume(v, session_.muted);
    each([](PlayerListener& l) { l.playerVolumeChanged(); });
}

void Player::setPitch(float semitones) {
    state_.Pitch = semitones;
    // Stored in state_ even with nothing loaded. Pitch reaches only an active tempo processor,
    // while tempo goes to any tempo processor, except on live streams.
    if (session_.playStream)
        if (TempoProcessor* tp = audio_.currentTempo(); tp && tp->isActive()) tp->setPitch(semitones);
}

void Player::setTempo(float percent) {
    state_.Tempo = percent;
    if (session_.playStream && !session_.isLive)
        if (TempoProcessor* tp = audio_.currentTempo()) tp->setTempo(percent);
}

void Player::setRate(float factor) {
    state_.Rate = factor;
    if (session_.playStream && !session_.isLive)
        engine::ChannelSetAttribute(session_.playStream, engine::kAttribFreq, factor * session_.sampleRate);
}

void Player::addListener(PlayerListener* listener) {
    // Null and duplicates are ignored.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Player::removeListener(PlayerListener* listener) {
    // Removes every occurrence. A listener that is not there changes nothing.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Player::notifyStateChanged() {
    each([](PlayerListener& l) { l.playerStateChanged(); });
}

void Player::notifyTrackChanged() {
    each([](PlayerListener& l) { l.playerTrackChanged(); });
}

void Player::notifyTagsChanged() {
    each([](PlayerListener& l) { l.playerTagsChanged(); });
}

void Player::notifyError(const std::string& text) {
    each([&](PlayerListener& l) { l.playerError(text); });
}

void Player::handleEndOfTrack(MediaKind kind) {
    // A join comes before the end it leads to.
    if (kind == MediaKind::Audio) takeJoin(true);
    // Video ends reach listeners too. Only audio ends take a join.
    each([kind](PlayerListener& l) { l.playerEndOfTrack(kind); });
}

void Player::handleStreamTitle() { notifyTagsChanged(); }

void Player::handleLateFailure(const std::string& english) {
    // Nothing is loaded any more: title and status line say so first.
    notifyTrackChanged();
    // Moved out and cleared before the call, so the handler runs once and may install a new one.
    // Otherwise the translated text is spoken and passed to the listeners.
    if (std::function<void()> handler = std::move(loadFailure_)) {
        loadFailure_ = nullptr;
        handler();
        return;
    }
    const std::string text = Translate(english);
    Speak(text);
    notifyError(text);
}

}  // namespace tav
