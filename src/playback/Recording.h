#pragma once
// Recording what is heard: R starts and stops, the scheduler starts and stops
// through the same operations. The player owns one; UI thread only.
#include <ctime>
#include <memory>
#include <string>

namespace tav {

class Player;
class Recorder;

class Recording {
public:
    explicit Recording(Player& player);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // True while a recording runs (the status line shows "REC").
    bool active() const { return recorder_ != nullptr; }
    // Stops a running recording, otherwise starts one of what plays.
    void toggle();
    // Stops a running recording; nothing when none runs.
    void stop();

    // The Template setting expanded for the local time now, plus the
    // extension of the Format setting.
    std::string fileName() const;
    // The same for a given local time.
    std::string fileName(const std::tm& local) const;
    // Where recordings go: the Path setting, else the user's Music folder,
    // else the working folder; always ends in "/" (or the "\" it was given with).
    std::string folder() const;
    // The file being written while recording, else empty.
    std::string currentPath() const;

private:
    void start();
    int format() const;
    std::string fileNameFor(int format) const;
    std::unique_ptr<Recorder> startRecorder(int format, const std::string& path, int* error);
    void failed(unsigned generation, int error);

    Player& player_;
    std::unique_ptr<Recorder> recorder_;  // non-null exactly while recording
    unsigned generation_ = 0;             // tells a late failure report from the current recording
    // Reports from the recorder's thread come through the UI thread; they
    // find this object only while it lives.
    std::shared_ptr<Recording*> self_;
};

// Template placeholders ("{year}", "{année}", ...) turned into strftime
// codes, then formatted for local. Empty when the result is longer than 255
// characters. A "/" (which would name a folder) becomes "-".
std::string ExpandRecordingTemplate(const std::string& pattern, const std::tm& local);

}  // namespace tav
