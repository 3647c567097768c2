#pragma once
// What the YouTube tests share: private folders in place of the user's, the
// stand-in yt-dlp (fake-yt-dlp beside this file) as the yt-dlp in use with
// its calls recorded, the local web-service stand-in, and running what the
// background jobs left for the UI thread.
#include <any>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Fixtures.h"
#include "Player.h"
#include "platform/UiThread.h"
#include "youtube/Jobs.h"
#include "youtube/Ytdlp.h"

namespace yttest {

inline std::string TestFile(const std::string& name) { return std::string(TAVROLUNE_YOUTUBE_TEST_DIR) + "/" + name; }
inline std::string StandIn() { return TestFile("fake-yt-dlp"); }

// Sets environment variables for its lifetime, then puts the old values back.
class EnvScope {
public:
    void set(const std::string& name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::make_unique<std::string>(old) : nullptr;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~EnvScope() {
        for (auto& [name, old] : saved_) {
            if (old) setenv(name.c_str(), old->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::unique_ptr<std::string>> saved_;
};

// HOME and the XDG folders in a private folder; the stand-in is the yt-dlp in
// use unless told otherwise, and every call of it is written to calls.log.
class YoutubeEnv {
public:
    explicit YoutubeEnv(bool withYtdlp = true) {
        env.set("HOME", dir.path());
        env.set("XDG_DATA_HOME", dir.file("data"));
        env.set("XDG_CACHE_HOME", dir.file("cache"));
        env.set("XDG_CONFIG_HOME", dir.file("config"));
        env.set("TMPDIR", dir.file("tmp"));
        env.set("FAKE_YTDLP_LOG", dir.file("calls.log"));
        tavtest::Run({"mkdir", "-p", dir.file("tmp")});
        tav::SetYtdlpPath(withYtdlp ? StandIn() : "");
    }
    ~YoutubeEnv() {
        tav::StopYoutubeJobs();
        tav::SetYtdlpPath("");
    }

    // The argument vectors the stand-in was given, in order.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        const std::string text = tavtest::ReadFile(dir.file("calls.log"));
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) out.push_back(nlohmann::json::parse(text.substr(start, end - start)).get<std::vector<std::string>>());
            start = end + 1;
        }
        return out;
    }

    std::string cacheFolder() const { return dir.file("cache") + "/tavrolune/youtube"; }

    tavtest::TempDir dir;
    EnvScope env;
};

// The web-service stand-in (youtube_server.py beside this file) on a free port.
class YoutubeServer {
public:
    YoutubeServer() : port_(tavtest::FreePort()) {
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        child_ = std::make_unique<tavtest::Child>(std::vector<std::string>{
            tavtest::Python(), TestFile("youtube_server.py"), "--port", std::to_string(port_), "--folder",
            folder.path(), "--log", folder.file("requests.log")});
        ready_ = tavtest::WaitForPort(port_, 15);
    }
    bool ready() const { return ready_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::string text = tavtest::ReadFile(folder.file("requests.log")), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
    void clearRequests() const { tavtest::WriteFile(folder.file("requests.log"), ""); }

    tavtest::TempDir folder;  // release.json and the files to download

private:
    int port_;
    std::unique_ptr<tavtest::Child> child_;
    bool ready_ = false;
};

// Waits for the background jobs, then runs what they left for the UI thread
// (CallOnUi) and returns the other messages.
inline std::vector<tav::PostedMessage> FinishJobs(tavtest::QueuePoster& poster) {
    tav::WaitForYoutubeJobs();
    std::vector<tav::PostedMessage> others;
    for (tav::PostedMessage& m : poster.take()) {
        if (m.id == tav::kMsgCallOnUi) {
            if (auto* fn = std::any_cast<std::function<void()>>(&m.payload); fn && *fn) (*fn)();
        } else {
            others.push_back(std::move(m));
        }
    }
    return others;
}

}  // namespace yttest
