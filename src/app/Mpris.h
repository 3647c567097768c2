#pragma once
// The player on the session bus as org.mpris.MediaPlayer2.tavrolune (the
// root and Player interfaces), so desktop media keys, sound menus and
// playerctl reach it. Every method runs the command the keyboard runs, so its
// result is spoken as usual. UI thread only; served from the GLib main loop.
#include <string>

namespace tav {

// Publishes the player; false when there is no session bus.
bool StartMpris();
void StopMpris();

// Compares what the bus sees with the player's state and sends
// PropertiesChanged with the values that really changed, and Seeked when
// the position jumped. Called after commands and messages are handled and
// when the status bar is refreshed; says nothing when nothing changed.
void RefreshMpris();

// The bus name granted (empty before the bus answered or without a bus).
std::string MprisBusName();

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
