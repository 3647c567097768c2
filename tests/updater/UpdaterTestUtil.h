#pragma once
// Fixtures of the updater tests: tar archives written member by member (also
// hostile ones), a local releases server with its listing, a portable copy of
// the program whose "tavrolune" is a small script that notes its start, and
// the window's side recorded.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "platform/Posting.h"
#include "platform/Ui.h"

namespace tavtest {

// The folder at the top of a test release archive.
inline const std::string kTop = "tavrolune-9.9.9-linux-x86_64/";

// One member: 'f' file, 'd' folder, 'l' symbolic link (to link), 'h' hard link
// (to link), 'c' character device, 'p' pipe.
struct TarMember {
    std::string name;
    char type = 'f';
    std::string data;
    std::string link;
    int mode = 0644;
};

// Writes the members as a pax tar archive, gzip-compressed unless gzip is false.
inline bool WriteTar(const std::string& path, const std::vector<TarMember>& members, bool gzip = true) {
    struct archive* a = archive_write_new();
    if (gzip) archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
    for (const TarMember& m : members) {
        if (!ok) break;
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_perm(e, static_cast<mode_t>(m.mode));
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (m.type) {
            case 'd': archive_entry_set_filetype(e, AE_IFDIR); break;
            case 'l':
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_symlink(e, m.link.c_str());
                break;
            case 'h':
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_hardlink(e, m.link.c_str());
                break;
            case 'c':
                archive_entry_set_filetype(e, AE_IFCHR);
                archive_entry_set_rdev(e, makedev(1, 3));
                break;
            case 'p': archive_entry_set_filetype(e, AE_IFIFO); break;
            default:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
        }
        ok = archive_write_header(a, e) == ARCHIVE_OK;
        if (ok && m.type == 'f' && !m.data.empty())
            ok = archive_write_data(a, m.data.data(), m.data.size()) == static_cast<la_ssize_t>(m.data.size());
        archive_entry_free(e);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Every file, link and folder below root: relative path -> content (a link:
// "-> target", a folder: "/").
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[rel] = "/";
        else out[rel] = ReadFile(it->path().string());
    }
    return out;
}

// Paths below root whose file name is name (links not followed).
inline std::vector<std::string> FindNamed(const std::string& root, const std::string& name) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() == name) found.push_back(it->path().string());
    return found;
}

// The entries of folder whose names start with prefix.
inline std::vector<std::string> EntriesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path().string());
    return found;
}

inline void WriteExecutable(const std::string& path, const std::string& text) {
    WriteFile(path, text);
    chmod(path.c_str(), 0755);
}

// A "tavrolune" that notes its start in $TAVROLUNE_TEST_STARTS: its folder, the
// update notes it was given, its readme and the settings beside it.
inline std::string StubProgram(const std::string& version) {
    return "#!/bin/sh\n"
           "d=$(cd \"$(dirname \"$0\")\" && pwd)\n"
           "{ echo \"version=" + version + "\"; echo \"dir=$d\";\n"
           "  echo \"installed=${TAVROLUNE_UPDATE_INSTALLED:-}\"; echo \"failed=${TAVROLUNE_UPDATE_FAILED:-}\";\n"
           "  echo \"readme=$(cat \"$d/docs/readme.txt\")\"; echo \"ini=$(cat \"$d/Tavrolune.ini\")\"; }"
           " > \"$TAVROLUNE_TEST_STARTS.tmp\" && mv \"$TAVROLUNE_TEST_STARTS.tmp\" \"$TAVROLUNE_TEST_STARTS\"\n";
}

// release_server.py serving a folder (see the script for its routes).
class ReleaseServer {
public:
    explicit ReleaseServer(const std::string& dir, double slowSeconds = 3.0) : port_(FreePort()) {
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        child_ = std::make_unique<Child>(std::vector<std::string>{
            Python(), std::string(TAVROLUNE_UPDATER_TEST_DIR) + "/release_server.py", "--port", std::to_string(port_),
            "--dir", dir, "--log", log_.file("requests.log"), "--slow-seconds", std::to_string(slowSeconds)});
        ready_ = WaitForPort(port_, 15);
    }
    bool ready() const { return ready_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string requests() const { return ReadFile(log_.file("requests.log")); }

private:
    TempDir log_;
    int port_;
    std::unique_ptr<Child> child_;
    bool ready_ = false;
};

// The message boxes the updater shows, answered with a chosen button.
class RecordingUi : public tav::UiServices {
public:
    struct Box {
        std::string text, caption;
        tav::BoxIcon icon;
        tav::BoxButtons buttons;
    };
    int messageBox(const std::string& text, const std::string& caption, tav::BoxIcon icon,
                   tav::BoxButtons buttons) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back({text, caption, icon, buttons});
        return answer;
    }
    std::vector<Box> boxes() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    int answer = tav::kBoxYes;

private:
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
};

// Keeps what workers post; a test waits for the message it expects.
class WaitingPoster : public tav::Poster {
public:
    WaitingPoster() { tav::SetPoster(this); }
    ~WaitingPoster() override { tav::SetPoster(nullptr); }
    void post(tav::PostedMessage m) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(m));
        arrived_.notify_all();
    }
    // The first message of type T that matches (removed from the queue),
    // within seconds.
    template <typename T>
    std::optional<T> waitFor(double seconds, const std::function<bool(const T&)>& matches = nullptr) {
        std::unique_lock lock(mutex_);
        std::optional<T> found;
        arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            for (auto it = messages_.begin(); it != messages_.end(); ++it)
                if (const T* m = it->as<T>(); m && (!matches || matches(*m))) {
                    found = *m;
                    messages_.erase(it);
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<tav::PostedMessage> messages_;
};

class ScopedUi {
public:
    explicit ScopedUi(tav::UiServices* ui) { tav::SetUiServices(ui); }
    ~ScopedUi() { tav::SetUiServices(nullptr); }
};

// Polls until the file exists and holds a full line, up to seconds.
inline std::string WaitForFile(const std::string& path, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(path)) return ReadFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

}  // namespace tavtest
