#include "controls/SleepTimer.h"

#include <chrono>
#include <cstdio>

#include "i18n/Translate.h"
#include "platform/FormatTime.h"
#include "playback/ResumePositions.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

constexpr SleepChoice kMenuOrder[kSleepChoiceCount] = {
    SleepChoice::Minutes15, SleepChoice::Minutes30,  SleepChoice::Minutes45,    SleepChoice::Minutes60,
    SleepChoice::Minutes90, SleepChoice::EndOfTrack, SleepChoice::EndOfChapter, SleepChoice::Off};

int MinutesOf(SleepChoice c) {
    switch (c) {
        case SleepChoice::Minutes15: return 15;
        case SleepChoice::Minutes30: return 30;
        case SleepChoice::Minutes45: return 45;
        case SleepChoice::Minutes60: return 60;
        case SleepChoice::Minutes90: return 90;
        default: return 0;
    }
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A chapter starts this much after the place at least to be the next one
// (at a chapter's very start, its own start is not its end).
constexpr double kChapterMargin = 0.5;

}  // namespace

SleepChoice SleepChoiceAt(int index) {
    return index >= 0 && index < kSleepChoiceCount ? kMenuOrder[index] : SleepChoice::Off;
}

const char* SleepChoiceLabel(SleepChoice choice) {
    switch (choice) {
        case SleepChoice::Minutes15: return "&15 minutes";
        case SleepChoice::Minutes30: return "&30 minutes";
        case SleepChoice::Minutes45: return "&45 minutes";
        case SleepChoice::Minutes60: return "&60 minutes";
        case SleepChoice::Minutes90: return "&90 minutes";
        case SleepChoice::EndOfTrack: return "End of this &track";
        case SleepChoice::EndOfChapter: return "End of this c&hapter";
        default: return "&Off";
    }
}

SleepTimer::SleepTimer(Core& core, std::function<double()> clock)
    : core_(core), clock_(clock ? std::move(clock) : std::function<double()>(SteadySeconds)) {}

SleepTimer::~SleepTimer() = default;

void SleepTimer::choose(SleepChoice choice) {
    Player& player = core_.player;
    if (choice == SleepChoice::Off) {
        stop();
        Speak(Translate("Sleep timer off"));
        return;
    }
    if (const int minutes = MinutesOf(choice)) {
        stop();
        choice_ = choice;
        deadline_ = clock_() + minutes * 60.0;
        char text[128];
        std::snprintf(text, sizeof text, Translate("Sleep timer: %d minutes").c_str(), minutes);
        Speak(text);
        return;
    }
    // The end of a track or chapter needs one that ends.
    if (!player.loaded()) {
        Speak(Translate("Nothing playing"));
        return;
    }
    if (player.live() || !(player.length() > 0)) {
        Speak(Translate("Not available for live streams"));
        return;
    }
    if (choice == SleepChoice::EndOfChapter && player.session().chapters.empty()) {
        Speak(Translate("This track has no chapters"));
        return;
    }
    stop();
    choice_ = choice;
    if (choice == SleepChoice::EndOfChapter) {
        chapterEnd_ = chapterEnd();
        const Playlist& pl = core_.playlist;
        chapterTrack_ = pl.validIndex(pl.current) ? pl.entries[static_cast<size_t>(pl.current)] : std::string();
        // In the last chapter, its end is the track's.
        if (chapterEnd_ < 0) choice_ = SleepChoice::EndOfTrack;
    }
    // The track must end here, not run on into the next one.
    if (choice_ == SleepChoice::EndOfTrack) core_.gapless.hold(true);
    Speak(Translate(choice == SleepChoice::EndOfChapter ? "Sleep timer: end of this chapter"
                                                        : "Sleep timer: end of this track"));
}

double SleepTimer::chapterEnd() const {
    const double at = core_.player.position();
    for (const Chapter& c : core_.player.session().chapters)
        if (c.start > at + kChapterMargin) return c.start;
    return -1.0;
}

double SleepTimer::remaining() const {
    const Player& player = core_.player;
    const PlayerState& ps = player.state();
    const double speed = std::max(0.01, (1.0 + ps.Tempo / 100.0) * ps.Rate);
    switch (choice_) {
        case SleepChoice::Off: return -1.0;
        case SleepChoice::EndOfTrack: return std::max(0.0, player.length() - player.position()) / speed;
        case SleepChoice::EndOfChapter: return std::max(0.0, chapterEnd_ - player.position()) / speed;
        default: return std::max(0.0, deadline_ - clock_());
    }
}

void SleepTimer::speakRemaining() const {
    if (!running()) {
        Speak(Translate("Sleep timer off"));
        return;
    }
    const std::string format = Translate(choice_ == SleepChoice::EndOfTrack     ? "Sleep at the end of this track, in %s"
                                         : choice_ == SleepChoice::EndOfChapter ? "Sleep at the end of this chapter, in %s"
                                                                                : "Sleep in %s");
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), FormatTime(remaining()).c_str());
    Speak(text, true);
}

std::string SleepTimer::statusText() const {
    if (!running()) return {};
    return Translate("Sleep") + " " + FormatTime(remaining());
}

void SleepTimer::tick() {
    if (!running()) return;
    Player& player = core_.player;
    if (choice_ == SleepChoice::EndOfChapter) {
        const Playlist& pl = core_.playlist;
        const std::string entry = pl.validIndex(pl.current) ? pl.entries[static_cast<size_t>(pl.current)] : std::string();
        // Another track, or a place moved back before the chapter: the
        // chapter heard now is the one that counts.
        bool again = entry != chapterTrack_;
        if (!again && player.loaded()) {
            const double at = player.position();
            double start = 0;
            for (const Chapter& c : player.session().chapters)
                if (c.start < chapterEnd_ - kChapterMargin) start = std::max(start, c.start);
            again = at + kChapterMargin < start;
        }
        if (again && player.loaded()) {
            chapterTrack_ = entry;
            chapterEnd_ = chapterEnd();
            if (chapterEnd_ < 0) {
                choice_ = SleepChoice::EndOfTrack;
                core_.gapless.hold(true);
            }
        }
    }
    const double left = remaining();
    if (left <= 0 && choice_ != SleepChoice::EndOfTrack) {
        finish();
        return;
    }
    // A smooth fade: the square of the share left of the last 30 seconds.
    const double share = std::min(1.0, left / kFadeSeconds);
    player.effects().level().setFade(static_cast<float>(share * share));
}

bool SleepTimer::takeEndOfTrack() {
    if (choice_ != SleepChoice::EndOfTrack) return false;
    stop();
    // The next entry waits, loaded and paused; the track that ended is left
    // at its end as a track change leaves it.
    NextTrack(core_, false);
    return true;
}

void SleepTimer::finish() {
    Player& player = core_.player;
    const bool atChapter = choice_ == SleepChoice::EndOfChapter;
    const double chapter = chapterEnd_;
    if (player.playing()) {
        if (player.live()) {
            // A radio stream cannot wait paused.
            player.stop();
        } else {
            player.pause();
            // The sound still buffered has faded: it goes, and playing goes on
            // from the place (the next chapter's start) at full level.
            player.seekTo(atChapter ? chapter : player.position());
            const Playlist& pl = core_.playlist;
            if (player.audio().loaded() && pl.validIndex(pl.current))
                SaveResumePosition(core_.settings, pl.entries[static_cast<size_t>(pl.current)], player.position(),
                                   player.length());
        }
    }
    stop();
}

void SleepTimer::stop() {
    if (choice_ == SleepChoice::EndOfTrack) core_.gapless.hold(false);
    choice_ = SleepChoice::Off;
    chapterEnd_ = -1;
    chapterTrack_.clear();
    core_.player.effects().level().setFade(1.0f);
}

}  // namespace tav
