#pragma once
// The player on the session bus as org.mpris.MediaPlayer2.tavrolune (the
// root and Player interfaces), so desktop media keys, sound menus and
// playerctl reach it. Every method runs the command the keyboard runs, so its
// result is spoken as usual. The properties follow what the player reports
// and what commands change; Seeked follows the player's jumps. UI thread
// only; served from the GLib main loop.
#include <gio/gio.h>

#include <map>
#include <string>

#include "commands/Command.h"
#include "platform/SessionBus.h"
#include "playback/PlayerListener.h"

namespace tav {

struct Core;
class CommandDispatcher;

class MprisService final : public PlayerListener {
public:
    MprisService(Core& core, CommandDispatcher& commands);
    ~MprisService() override;
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    // Publishes the player; false when there is no session bus.
    bool start();
    void stop();
    // The bus name granted (empty before the bus answered or without a bus).
    std::string busName() const;

    // Sends PropertiesChanged with the values that really changed since the
    // bus was last told; says nothing when nothing changed. The shell calls
    // it after each command and posted message.
    void refresh();

    void playerStateChanged() override { refresh(); }
    void playerTrackChanged() override { refresh(); }
    void playerTagsChanged() override { refresh(); }
    void playerVolumeChanged() override { refresh(); }
    // Seeked, once for each jump.
    void playerPositionJumped(double seconds) override;

private:
    std::string currentEntry() const;
    bool loaded() const;
    unsigned loadNumber();
    std::string status() const;
    double positionSeconds() const;
    double lengthSeconds() const;
    GVariant* metadata();
    bool canSeekNow() const;
    GVariant* playerProperty(const std::string& name);
    void seekAndSay(double seconds, bool relative);
    void runCommand(Command command);
    void runTransport(Command command);
    GVariant* playerCall(const std::string& method, GVariant* params, std::string* error, std::string* message);
    bool setPlayerProperty(const std::string& name, GVariant* value);
    GVariant* rootCall(const std::string& method, GVariant* params, std::string* error, std::string* message);
    void clearLast();

    Core& core_;
    CommandDispatcher& commands_;
    BusService bus_;
    bool started_ = false;
    std::map<std::string, GVariant*> last_;  // what the bus was last told (own references)
    // The media loaded now, to number track ids.
    uint32_t loadedStream_ = 0;
    int loadedIndex_ = -1;
    std::string loadedEntry_;
    bool videoLoaded_ = false;
    unsigned loadNumber_ = 0;
};

// What a track id looks like for the n-th media loaded.
std::string MprisTrackId(unsigned loadNumber);
// MPRIS loop status of a repeat mode (0 off, 1 track, 2 all) and back (-1: unknown text).
const char* LoopStatusOfRepeatMode(int mode);
int RepeatModeOfLoopStatus(const std::string& status);
// MPRIS rate of a tempo in percent and back, clamped to the tempo range.
double RateOfTempo(double percent);
double TempoOfRate(double rate);
inline constexpr double kMinTempoPercent = -75.0;
inline constexpr double kMaxTempoPercent = 200.0;

}  // namespace tav
