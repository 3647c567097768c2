#pragma once
// The player's opening path without a sound card: the engine on its "No sound"
// device, message boxes and posted messages recorded, and the mix pulled into
// a buffer that tests measure.
#include "TestState.h"
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Signal.h"
#include "platform/Posting.h"
#include "platform/Ui.h"
#include "playback/PlayerMessages.h"
#include "playlist/Core.h"
#include "speech/ScreenReaderOutput.h"

namespace tavtest {

struct Box {
    std::string text, caption;
    tav::BoxIcon icon;
};

class RecordingUi final : public tav::UiServices {
public:
    std::vector<Box> boxes;
    int messageBox(const std::string& text, const std::string& caption, tav::BoxIcon icon,
                   tav::BoxButtons) override {
        boxes.push_back({text, caption, icon});
        return tav::kBoxOk;
    }
};

class QueuePoster final : public tav::Poster {
public:
    void post(tav::PostedMessage m) override;
    // Messages of type T posted so far.
    template <typename T>
    int count() const {
        return count(typeid(T));
    }
    int count(std::type_index type) const;
    std::vector<tav::PostedMessage> take();

private:
    mutable std::mutex m_;
    std::deque<tav::PostedMessage> q_;
};

// Stands in for the screen reader: keeps what it was asked to say.
class SpokenTexts final : public tav::SpeechOutput {
public:
    struct Utterance {
        std::string text;
        bool interrupt;
    };
    std::vector<Utterance> said;
    int stops = 0;
    bool speak(const std::string& utf8, bool interrupt) override {
        said.push_back({utf8, interrupt});
        return true;
    }
    bool stop() override {
        ++stops;
        return true;
    }
};

// Settings back to their defaults, a core whose engine is started on the
// "No sound" device; everything is undone on destruction.
class OfflinePlayer {
public:
    OfflinePlayer();
    ~OfflinePlayer();
    bool started() const { return started_; }
    // Pulls the mix until the track's end is posted or maxSeconds of audio
    // (or wallSeconds of waiting for a network stream) have passed.
    Audio render(double maxSeconds, double wallSeconds = 30.0);
    bool ended() const { return poster.count<tav::msg::EndOfTrack>() > 0; }
    // Drains the announcement queue (as msg::Announce does) and returns the
    // utterances spoken since the last call.
    std::vector<std::string> spoken();

    RecordingUi ui;
    QueuePoster poster;
    SpokenTexts speech;
    TempDir home;  // the settings file lives here: home.file("Tavrolune.ini")
    tav::Core core;
    tav::Player& player = core.player;

private:
    bool started_ = false;
};

// The core and player of the OfflinePlayer that exists now (tests keep one
// at a time, in a fixture or on the stack).
tav::Core& CurrentCore();
tav::Player& CurrentPlayer();
tav::Effects& CurrentEffects();
// Opens an address as the player does, quiet: without message boxes.
bool OpenUrl(const std::string& url, bool quiet);

}  // namespace tavtest

namespace tav {
// The current OfflinePlayer's session (an empty one without a player) and
// its tempo processors, for tests written before the player was an object.
class TempoProcessor;
PlaybackSession& Session();
TempoProcessor* GetTempoProcessor();
TempoProcessor* CurrentTempoProcessor();
}  // namespace tav
