/*
 * Helpers for the recording tests: one reads a recorded file back into interleaved float samples
 * with the engine's decoder, one drains the offline player's posted messages and runs those that
 * carry a function for the UI thread, and one lists a folder's file names in sorted order. Calls
 * run by RunPostedCalls happen on the calling thread, in posting order.
 */
#include "RecordTestUtil.h"

#include <algorithm>
#include <any>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/UiThread.h"
#include "playback/engine/Engine.h"

namespace tavtest {

namespace eng = tav::engine;

bool DecodeFile(const std::string& path, Audio* out) {
    // The decode flag opens the file for reading samples only, so nothing is sent to the output.
    const eng::Handle h = eng::StreamCreateFile(path, eng::kStreamDecode);
    if (!h) return false;
    eng::ChannelInfo info;
    eng::ChannelGetInfo(h, &info);
    out->rate = static_cast<int>(info.freq);
    out->channels = static_cast<int>(info.chans);
    out->samples.clear();
    std::vector<float> buf(8192);
    for (;;) {
        // ChannelGetData returns bytes, not samples; zero or a negative value ends the loop at the
        // end of the file or on an error.
        const int32_t got = eng::ChannelGetData(h, buf.data(), static_cast<uint32_t>(buf.size() * sizeof(float)));
        if (got <= 0) break;
        // got / 4 turns bytes into floats, since each float is four bytes.
        out->samples.insert(out->samples.end(), buf.begin(), buf.begin() + got / 4);
    }
    eng::StreamFree(h);
    return true;
}

int RunPostedCalls(OfflinePlayer& player) {
    int ran = 0;
    for (tav::PostedMessage& m : player.poster.take()) {
        if (m.id != tav::kMsgCallOnUi) {
            // Other messages go back on the queue so later checks can still see them.
            player.poster.post(std::move(m));  // kept for ended() and the like
            continue;
        }
        // The pointer form of any_cast yields null for a payload of another type, and an empty
        // function is skipped. Neither is put back on the queue or counted.
        if (auto* fn = std::any_cast<std::function<void()>>(&m.payload); fn && *fn) {
            (*fn)();
            ++ran;
        }
    }
    return ran;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload turns a missing folder into an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tavtest
