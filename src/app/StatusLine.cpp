/*
 * Builds the status bar's three texts and the window caption from the player, the playlist and the
 * settings. StatusTexts combines time, volume and a state text that joins the play state, bitrate,
 * recording and sleep timer with " | ". StatusLine pushes the results to the window display.
 * update() skips its work while the player is busy.
 */
#include "app/StatusLine.h"

#include <cstdlib>

#include "app/WindowDisplay.h"
#include "commands/Command.h"
#include "controls/SleepTimer.h"
#include "controls/TrackInfo.h"
#include "i18n/Translate.h"
#include "platform/FormatTime.h"
#include "platform/Paths.h"
#include "playback/Recording.h"
#include "playback/Tags.h"
#include "playback/engine/Engine.h"
#include "playlist/Core.h"
#include "video/VideoEngine.h"

namespace tav {

using namespace engine;

namespace {

std::string Join(const std::string& a, const std::string& b) {
    // Empty parts drop out: Join("", "REC") is "REC", and Join("Playing", "REC") is "Playing |
    // REC".
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " | " + b;
}

int DisplayBitrate(const PlaybackSession& s) {
    float attr = 0;
    // The first positive source wins: the stream's bitrate attribute, then the session's bitrate,
    // then the icy-br header.
    if (s.tagStream && ChannelGetAttribute(s.tagStream, kAttribBitrate, &attr) && attr > 0) return static_cast<int>(attr);
    if (s.bitrate > 0) return s.bitrate;
    if (s.tagStream) {
        // A missing or non-numeric header gives 0 from atoi and is skipped.
        const int br = std::atoi(StreamHeader(s.tagStream, "icy-br").c_str());
        if (br >= 1) return br;
    }
    return 0;
}

std::string StateText(const Player& player) {
    const PlaybackSession& s = player.session();
    std::string t;
    if (player.mediaKind() == MediaKind::Video) {
        t = Translate(VideoIsPlaying() ? "Playing" : VideoIsPaused() ? "Paused" : "Stopped");
        if (s.videoLoaded) t = Join(t, Translate("Video"));
        return t;
    }
    if (!s.playStream) return {};
    switch (ChannelIsActive(s.playStream)) {
        case kStopped: t = Translate("Stopped"); break;
        case kPlaying: t = Translate("Playing"); break;
        case kPaused: t = Translate("Paused"); break;
        // While buffering the state word stays empty, and the bitrate or REC can still follow.
        default: break;  // buffering says nothing
    }
    if (const int br = DisplayBitrate(s); br > 0) {
        float vbr = 0;
        const bool isVbr = s.tagStream && ChannelGetAttribute(s.tagStream, kAttribVbr, &vbr) && vbr > 0;
        // A positive VBR attribute gives "~192 kbps VBR" rather than "192 kbps".
        t = Join(t, isVbr ? "~" + std::to_string(br) + " kbps VBR" : std::to_string(br) + " kbps");
    }
    if (player.recording().active()) t = Join(t, Translate("REC"));
    return t;
}

}  // namespace

std::array<std::string, 3> StatusTexts(const Core& core, const SleepTimer* sleep) {
    const Player& player = core.player;
    // Used when nothing is loaded or the length is not positive, as with a stream.
    std::string time = "--:-- / --:--";
    if (player.loaded()) {
        if (const double len = player.length(); len > 0) time = FormatTime(player.position()) + " / " + FormatTime(len);
    }
    // Rounds to the nearest percent: 0.755 gives 76 and 0.754 gives 75.
    const int percent = static_cast<int>(core.player.state().Volume * 100 + 0.5f);
    std::string state = StateText(player);
    if (sleep) state = Join(state, sleep->statusText());
    return {time, Translate("Vol") + ": " + std::to_string(percent) + "%", state};
}

std::string WindowCaption(const Core& core) {
    const std::string product = "Tavrolune";
    if (!core.settings.playback.ShowTitleInWindow) return product;
    const Playlist& pl = core.playlist;
    // The entry's file name is the fallback for a missing title.
    const std::string entryName = pl.validIndex(pl.current) ? FileNameOf(pl.entries[static_cast<size_t>(pl.current)]) : "";
    if (core.player.mediaKind() == MediaKind::Video) {
        std::string t = core.player.current()->title();
        if (t.empty()) t = entryName;
        return t.empty() ? product : product + " - " + t;
    }
    // After a failed open the entry is still current but nothing is loaded:
    // the caption names nothing rather than the file that could not play.
    if (!pl.validIndex(pl.current) || !core.player.audio().loaded()) return product;
    const std::string v = TagDialogValue(core, Command::TagDialogFirst);
    // Placeholder answers from the tag dialog count as no title, so the file name is shown
    // instead.
    const bool real = !v.empty() && v != Translate("No title") && v != Translate("Nothing playing");
    return product + " - " + (real ? v : entryName);
}

void StatusLine::update() {
    // Skipped while the player is busy; the next update fills the texts.
    if (core_.player.busy()) return;
    display_.setStatusTexts(StatusTexts(core_, sleep_));
}

void StatusLine::updateTitle() { display_.setTitle(WindowCaption(core_)); }

}  // namespace tav
