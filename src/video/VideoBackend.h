#pragma once
// The video engine as the player's backend: video files and video addresses
// (and YouTube audio streamed with the picture off). The library is loaded
// when the first video is opened, not before.
#include <functional>
#include <string>
#include <string_view>

#include "playback/PlaybackBackend.h"

namespace tav {

struct AppSettings;
struct PlayerState;
struct PlaybackSession;

class VideoBackend final : public PlaybackBackend {
public:
    // ytdlpPath: the yt-dlp the engine's address resolver should run.
    // settings give the engine's options, state the volume a video starts with.
    VideoBackend(AppSettings& settings, const PlayerState& state, PlaybackSession& session,
                 std::function<std::string()> ytdlpPath);
    ~VideoBackend() override;

    // Starts the engine (loading the library) when it does not run yet,
    // drawing into the main window's video host.
    bool startEngine();

    MediaKind kind() const override { return MediaKind::Video; }
    bool claims(const std::string& location) const override;
    bool canOpen(const std::string& location, const OpenOptions& options) override;
    bool open(const std::string& location, const OpenOptions& options) override;
    void release() override;
    bool loaded() const override { return loaded_; }
    bool playing() const override;
    bool play() override;
    void pause() override;
    void stop() override;
    bool seekTo(double seconds) override;
    bool seekBy(double seconds) override;
    double position() const override;
    double length() const override;
    void applyVolume(float volume, bool muted) override;
    std::string title() const override;
    std::string tag(std::string_view name) const override;

private:
    // The engine gave up on the load open() had started (an address it could
    // not resolve, a file it could not read).
    void loadFailed(const char* english, const std::string& detail);

    AppSettings& settings_;
    const PlayerState& state_;
    PlaybackSession& session_;
    std::function<std::string()> ytdlpPath_;
    bool loaded_ = false;
};

}  // namespace tav
