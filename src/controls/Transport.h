#pragma once
// The transport commands: play, pause, play/pause, stop, whichever engine
// has the media. With nothing loaded, Play opens the current playlist entry.

namespace tav {

struct Core;

void Play(Core& core);           // command 212
void PausePlayback(Core& core);  // command 213
void PlayPause(Core& core);      // command 201
void StopPlayback(Core& core);   // command 202

}  // namespace tav
