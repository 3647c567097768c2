#pragma once
// The sleep timer: playback pauses after 15 to 90 minutes, at the end of the
// track or at the end of the chapter heard. In its last 30 seconds the sound
// fades out smoothly; then playback pauses, the place is kept as a pause
// keeps it (and saved as a resume position), and the sound is back at full
// level for when it goes on. The window's clock drives it (tick); tests give
// their own clock. UI thread.
#include <functional>
#include <string>

namespace tav {

struct Core;

enum class SleepChoice { Off = 0, Minutes15, Minutes30, Minutes45, Minutes60, Minutes90, EndOfTrack, EndOfChapter };
constexpr int kSleepChoiceCount = 8;
// The choices in menu order: "&15 minutes" ... "End of this &track", "End of this c&hapter", "&Off".
SleepChoice SleepChoiceAt(int index);
const char* SleepChoiceLabel(SleepChoice choice);

class SleepTimer {
public:
    static constexpr double kFadeSeconds = 30.0;

    // clock: seconds that only go forward (a steady clock when empty).
    explicit SleepTimer(Core& core, std::function<double()> clock = {});
    ~SleepTimer();
    SleepTimer(const SleepTimer&) = delete;
    SleepTimer& operator=(const SleepTimer&) = delete;

    // Starts the timer as chosen (Off ends it) and says so.
    void choose(SleepChoice choice);
    bool running() const { return choice_ != SleepChoice::Off; }
    SleepChoice choice() const { return choice_; }
    // Seconds until playback pauses, as heard (a track's or a chapter's
    // rest at the current speed); negative when not running.
    double remaining() const;
    // Says the time left ("Sleep in 12:30").
    void speakRemaining() const;
    // For the status line: "Sleep 12:30", empty when not running.
    std::string statusText() const;

    // The window's clock: the fade follows the time left, and at its end
    // playback pauses.
    void tick();
    // The track ended: with "end of this track" the timer takes the end
    // (the next entry waits, loaded and paused) and true is returned; the
    // shell then does not go on to the next entry itself.
    bool takeEndOfTrack();

private:
    void finish();
    void stop();
    // The end of the chapter heard now (seconds in the track), or -1 when
    // there is no chapter after the place.
    double chapterEnd() const;

    Core& core_;
    std::function<double()> clock_;
    SleepChoice choice_ = SleepChoice::Off;
    double deadline_ = 0;       // clock seconds, for the minute choices
    double chapterEnd_ = -1;    // track seconds, for the chapter choice
    std::string chapterTrack_;  // the entry chapterEnd_ belongs to
};

}  // namespace tav
