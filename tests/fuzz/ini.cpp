// Tavrolune.ini as read from disk: parse, look-ups, and a save that reads back
// as it was written.
#include <cmath>

#include "FuzzSupport.h"
#include "storage/IniFile.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);
    tav::IniFile ini;
    ini.parse(text);
    for (const char* section : {"Playback", "State", "Playlist", "Hotkeys", ""}) {
        for (const std::string& key : ini.keys(section)) {
            Require(ini.hasKey(section, key), "a listed key is found");
            (void)ini.getInt(section, key, 0);
            Require(std::isfinite(ini.getDouble(section, key, 0)), "decimals are finite");
        }
    }

    // Saving what was read and reading it again changes nothing.
    const std::string saved = ini.serialize();
    tav::IniFile again;
    again.parse(saved);
    Require(again.serialize() == saved, "a saved file reads back as it was written");

    // A value from the input survives a save, whatever bytes it holds.
    const std::string value(text.substr(0, 4096));
    again.setString("Fuzz", "Value", value);
    const std::string before = again.getString("Fuzz", "Value");
    tav::IniFile third;
    third.parse(again.serialize());
    Require(third.getString("Fuzz", "Value") == before, "a written value reads back");
    return 0;
}
