// The speech-dispatcher driver against the real server (the one Orca speaks
// through), started privately with a voice of its own: a script that notes
// when it begins and ends each text and takes as long as a voice would (no
// sound device needed, and what the server does does not depend on the
// machine's voices). Our client names itself, says its texts in their
// language, an interrupt cancels only our own texts and comes at the
// important priority, other texts at message priority.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Fixtures.h"
#include "speech/Drivers.h"

using namespace tavtest;

namespace {

// Each text: "S <seconds> <text>" when it begins, "E <seconds>" when it has
// been said; a text cut off has no E line.
const char* const kVoice =
    "#!/bin/sh\n"
    "printf 'S %s %s\\n' \"$(date +%s.%N)\" \"$1\" >> \"$VOICE_LOG\"\n"
    "sleep 1\n"
    "printf 'E %s\\n' \"$(date +%s.%N)\" >> \"$VOICE_LOG\"\n";

class RealServer : public testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/speech-dispatcher", X_OK) != 0) GTEST_SKIP() << "speech-dispatcher is not installed";
        const std::string runtime = dir.file("run");
        for (const std::string& d : {runtime, runtime + "/speech-dispatcher", runtime + "/speech-dispatcher/log",
                                     dir.file("conf"), dir.file("conf/modules")})
            mkdir(d.c_str(), 0700);
        log = runtime + "/speech-dispatcher/log/speech-dispatcher.log";
        voiceLog = dir.file("voice.log");
        socket = runtime + "/speechd.sock";
        WriteFile(dir.file("voice.sh"), kVoice);
        chmod(dir.file("voice.sh").c_str(), 0755);
        // At log level 5 the server writes the protocol into its log.
        WriteFile(dir.file("conf/speechd.conf"),
                  "LogLevel 5\nAddModule \"voice\" \"sd_generic\" \"voice.conf\"\nDefaultModule voice\n"
                  "DefaultLanguage \"en\"\nAudioOutputMethod \"libao\"\n");
        WriteFile(dir.file("conf/modules/voice.conf"),
                  "GenericExecuteSynth \"VOICE_LOG='" + voiceLog + "' " + dir.file("voice.sh") +
                      " \\'$DATA\\'\"\nAddVoice \"en\" \"MALE1\" \"en\"\nAddVoice \"fr\" \"MALE1\" \"fr\"\n"
                      "GenericLanguage \"en\" \"en\" \"utf-8\"\nGenericLanguage \"fr\" \"fr\" \"utf-8\"\n");
        WriteFile(dir.file(".libao"), "default_driver=null\n");
        const char* oldAddress = std::getenv("SPEECHD_ADDRESS");
        hadAddress = oldAddress != nullptr;
        savedAddress = oldAddress ? oldAddress : "";
        setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
        const std::string script = "HOME='" + dir.path() + "' XDG_RUNTIME_DIR='" + runtime +
                                   "' exec /usr/bin/speech-dispatcher -s -t 10 -C '" + dir.file("conf") + "' -L '" +
                                   runtime + "/speech-dispatcher/log' -S '" + socket + "' >/dev/null 2>&1";
        server = std::make_unique<Child>(std::vector<std::string>{"/bin/sh", "-c", script});
        // Ready once its output module is up (as it is long before Orca speaks).
        for (int i = 0; i < 200 && ReadFile(log).find("waiting for clients") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_NE(ReadFile(log).find("waiting for clients"), std::string::npos) << ReadFile(log);
    }
    void TearDown() override {
        if (server) server->stop();
        if (hadAddress) setenv("SPEECHD_ADDRESS", savedAddress.c_str(), 1);
        else unsetenv("SPEECHD_ADDRESS");
    }

    struct Said {
        double begun = 0;
        bool done = false;
    };
    // When the voice began each text (the first time), and whether it finished it.
    std::vector<std::pair<std::string, Said>> voice() {
        std::vector<std::pair<std::string, Said>> out;
        std::istringstream in(ReadFile(voiceLog));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("S ", 0) == 0) {
                const size_t space = line.find(' ', 2);
                if (space == std::string::npos) continue;
                out.push_back({line.substr(space + 1), {std::atof(line.substr(2, space - 2).c_str()), false}});
            } else if (line.rfind("E ", 0) == 0 && !out.empty()) {
                out.back().second.done = true;
            }
        }
        return out;
    }

    // Waits for the client's answers, so that a busy machine cannot fail the calls.
    const tav::SpeechDispatcherClient::Timing kPatient{std::chrono::seconds(5), std::chrono::seconds(8),
                                                       std::chrono::seconds(2)};
    TempDir dir;
    std::string log, voiceLog, socket, savedAddress;
    bool hadAddress = false;
    std::unique_ptr<Child> server;
};

TEST_F(RealServer, ReceivesNameLanguageCancelAndTextsInOrder) {
    {
        tav::SpeechDispatcherClient client(kPatient);
        EXPECT_TRUE(client.speak("Hello from Tavrolune", false, "en"));
        EXPECT_TRUE(client.speak("En pause", true, "fr"));
        // The voice says the interrupting text to its end.
        const auto done = [&] {
            for (const auto& [text, said] : voice())
                if (text == "En pause" && said.done) return true;
            return false;
        };
        for (int i = 0; i < 100 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(done()) << ReadFile(voiceLog);
    }
    server->stop();
    const std::string text = ReadFile(log);
    const size_t name = text.find("SET SELF CLIENT_NAME");
    const size_t hello = text.find("DATA:|Hello from Tavrolune");
    const size_t cancel = text.find("DATA:|CANCEL SELF", hello == std::string::npos ? 0 : hello);
    const size_t french = text.find("DATA:|SET SELF LANGUAGE fr", cancel == std::string::npos ? 0 : cancel);
    const size_t paused = text.find("DATA:|En pause", french == std::string::npos ? 0 : french);
    ASSERT_NE(name, std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("tavrolune", name), std::string::npos);
    EXPECT_NE(text.find("SET SELF LANGUAGE en"), std::string::npos);
    EXPECT_NE(text.find("SET SELF PRIORITY MESSAGE"), std::string::npos);
    ASSERT_NE(hello, std::string::npos);
    ASSERT_NE(cancel, std::string::npos) << "the interrupt cancels our own texts first";
    EXPECT_EQ(text.find("CANCEL ALL"), std::string::npos) << "never what other programs say";
    ASSERT_NE(french, std::string::npos) << "then the language of the text";
    ASSERT_NE(paused, std::string::npos) << "then the text is spoken";
    // speech-dispatcher's numbers: 1 important, 2 message.
    EXPECT_NE(text.find("Queueing message |Hello from Tavrolune| with priority 2"), std::string::npos);
    EXPECT_NE(text.find("Queueing message |En pause| with priority 1"), std::string::npos);
}

}  // namespace
