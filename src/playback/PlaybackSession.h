#pragma once
// What is loaded now: the audio engine's handles and what both backends
// keep of the loaded media. Owned by the Player; UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playback/engine/Engine.h"

namespace tav {

class TempoProcessor;

struct Chapter {
    double start = 0.0;  // seconds from the start of the media
    std::string title;
};

struct PlaybackSession {
    bool videoLoaded = false;  // a video with its picture (not audio through the video engine)
    bool fullScreen = false;
    bool muted = false;
    engine::Handle sourceStream = 0;  // decoding stream, while this record owns it
    engine::Handle playStream = 0;    // what is played; loaded exactly when non-zero
    engine::Handle tagStream = 0;     // decoding stream as created, read for tags
    engine::Handle endSync = 0;
    engine::Handle metaSync = 0;
    bool isLive = false;
    bool loading = false;
    bool trackChanging = false;
    float sampleRate = 0.0f;
    int bitrate = 0;  // kbps, 0 = none reported
    std::vector<Chapter> chapters;
};

}  // namespace tav
