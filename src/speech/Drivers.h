#pragma once
// The Linux screen-reader drivers.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "speech/ScreenReaderOutput.h"

namespace tav {

// Writes every call to the file named by TAVROLUNE_SPEECH_LOG, one line each:
// "speak<TAB>0|1<TAB>text" or "stop". It is how tests hear the program.
class CaptureDriver : public ScreenReaderDriver {
public:
    static constexpr const char* kVariable = "TAVROLUNE_SPEECH_LOG";
    const char* name() const override { return "Capture"; }
    bool isRunning() override;
    bool speak(const std::string& utf8, bool interrupt) override;
    bool stop() override;
    void unload() override {}

private:
    bool append(const std::string& line);
};

// A speech-dispatcher client that never blocks its caller for long. One
// worker thread per client does all the talking to the server, in order, and
// waits for slow answers as long as `io` (a cancel that arrives while the
// server hands a text to its voice is answered only when that text ends), so
// a slow answer does not lose the text after it. The caller waits at most
// `caller` for the outcome. A connection the server dropped is opened again
// (on a helper thread the worker waits for at most `open`) and the job tried
// once more on it.
//
// Only this program's own texts are ever cancelled. A text that interrupts is
// said at the server's "important" priority: it stops what is being said at
// that moment (the screen reader's echo of the key the text answers) and holds
// every other waiting text, of any program, until it is done; nothing else is
// thrown away. Other texts are said at "message" priority, in turn.
class SpeechDispatcherClient {
public:
    struct Timing {
        std::chrono::milliseconds caller{200};
        std::chrono::milliseconds io{8000};
        std::chrono::milliseconds open{2000};
    };

    explicit SpeechDispatcherClient(Timing timing);
    SpeechDispatcherClient();
    ~SpeechDispatcherClient();
    SpeechDispatcherClient(const SpeechDispatcherClient&) = delete;
    SpeechDispatcherClient& operator=(const SpeechDispatcherClient&) = delete;

    // Cancels what this program is still saying (interrupt), then speaks.
    // language: the text's language ("en", "fr"), told to the server when it
    // differs from the last one; empty: left as it is. True when the server
    // confirmed it within the caller's wait; queued texts an interrupt would
    // silence are dropped.
    bool speak(const std::string& utf8, bool interrupt, const std::string& language = {});
    // Cancels what this program is saying or has queued.
    bool cancel();
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A screen reader that speaks through speech-dispatcher ("Orca", "Fenrir"):
// running while a process matching processName exists. Each text goes out in
// the language setLanguage's source names at the time (the interface's).
class SpeechDispatcherDriver : public ScreenReaderDriver {
public:
    SpeechDispatcherDriver(std::string engineName, std::string processName)
        : engineName_(std::move(engineName)), processName_(std::move(processName)) {}
    const char* name() const override { return engineName_.c_str(); }
    bool isRunning() override;
    bool speak(const std::string& utf8, bool interrupt) override;
    bool stop() override { return client_.cancel(); }
    void unload() override { client_.close(); }
    void setLanguage(std::function<std::string()> language) override { language_ = std::move(language); }

private:
    std::string engineName_;
    std::string processName_;
    std::function<std::string()> language_;
    SpeechDispatcherClient client_;
};

}  // namespace tav
