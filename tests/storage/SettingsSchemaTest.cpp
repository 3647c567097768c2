// The settings schema, row by row: every key's default, ends of its range and
// values beyond them, written to the file, read, saved and read again, and
// what the Options dialog makes of the same values. Then a file the program
// wrote before the schema existed, which must read the same.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "StorageTestUtil.h"
#include "effects/StoredDsp.h"
#include "options/OptionsTable.h"
#include "storage/SettingsSchema.h"

using tav::AppSettings;
using tav::IniFile;
using tav::PlayerState;
using tav::SettingRow;
using tav::SettingsRecords;
using tav::SettingType;

namespace {

// ---- A row's value as text ---------------------------------------------------------------
template <class V>
std::string Shown(const V& v) {
    if constexpr (std::is_same_v<V, std::string>) {
        return v;
    } else if constexpr (std::is_same_v<V, bool>) {
        return v ? "1" : "0";
    } else if constexpr (std::is_same_v<V, int>) {
        return std::to_string(v);
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
        return text;
    }
}

std::string ValueOf(const SettingRow& row, SettingsRecords r) {
    return std::visit([&](auto access) { return Shown(access(r)); }, row.field);
}

// A number as the row's member would hold it.
std::string AsMember(const SettingRow& row, double d) {
    AppSettings s;
    PlayerState st;
    SettingsRecords r{&s, &st};
    return std::visit(
        [&](auto access) {
            using V = std::decay_t<decltype(access(r))>;
            if constexpr (std::is_same_v<V, std::string>)
                return std::string();
            else
                return Shown(static_cast<V>(d));
        },
        row.field);
}

// ---- The values tried for each row ------------------------------------------------------------
struct Probe {
    std::string text;      // as the file holds it
    std::string expected;  // the member, as read
    bool inRange;          // what the dialog accepts as it is
};

std::string FileText(const SettingRow& row, double v) {
    switch (row.type) {
        case SettingType::Percent: return std::to_string(static_cast<long long>(v * 100 + (v < 0 ? -0.5 : 0.5)));
        case SettingType::Decimal: return tav::FormatFixed(v, row.decimals);
        default: return std::to_string(static_cast<long long>(v));
    }
}

std::vector<Probe> ProbesOf(const SettingRow& row) {
    std::vector<Probe> probes;
    if (row.type == SettingType::Text) {
        const size_t cap = row.maxChars;
        const std::string full(cap, 'k');
        probes.push_back({row.defText, row.defText, true});
        probes.push_back({"/a b/c", "/a b/c", true});
        probes.push_back({full, full, true});
        probes.push_back({full + "beyond", full, false});
        return probes;
    }
    if (row.type == SettingType::Bool) {
        probes.push_back({row.def != 0 ? "1" : "0", row.def != 0 ? "1" : "0", true});
        probes.push_back({"0", "0", true});
        probes.push_back({"1", "1", true});
        probes.push_back({"7", "1", false});  // any non-zero number
        return probes;
    }
    // A step beyond each end: the smallest the file can tell apart.
    const double step = row.type == SettingType::Percent ? 0.01
                        : row.type == SettingType::Decimal ? std::pow(10.0, -row.decimals)
                                                           : 1.0;
    for (const double v : {row.def, row.min, row.max})
        probes.push_back({FileText(row, v), AsMember(row, v), true});
    for (const double v : {row.min - step, row.max + step}) {
        // An integer past the int range reads as its end (the profile rule).
        const double read = row.type == SettingType::Int ? std::clamp(v, double(INT_MIN), double(INT_MAX)) : v;
        probes.push_back({FileText(row, v), AsMember(row, tav::AcceptedValue(row, read)), false});
    }
    return probes;
}

// A file with the row's key at text, and the keys that let a state row take
// its whole range: the state is kept valid for the preferences
// (SettingsLoad tests those rules).
std::string FileWith(const SettingRow& row, const std::string& text) {
    IniFile ini;
    if (row.field == tav::SettingFieldOf<&PlayerState::Volume>()) ini.setString("Playback", "AllowAmplify", "1");
    if (row.field == tav::SettingFieldOf<&PlayerState::CurrentSeek>()) {
        for (const char* unit : {"Seek1s", "Seek5s", "Seek10s", "Seek30s", "Seek1m", "Seek5m", "Seek10m", "Seek30m",
                                 "Seek1h", "Seek1t", "Seek5t", "Seek10t", "ChapterSeek"})
            ini.setString("Movement", unit, "1");
    }
    if (row.field == tav::SettingFieldOf<&PlayerState::CurrentEffect>()) {
        for (const char* effect : {"Volume", "Pitch", "Tempo", "Rate"}) ini.setString("Effects", effect, "1");
    }
    ini.setString(row.section, row.key, text);
    return ini.serialize();
}

const tav::OptionRow* ControlOf(const SettingRow& row) {
    for (const tav::OptionRow& o : tav::OptionRows())
        if (o.schema == &row) return &o;
    return nullptr;
}

using SettingsTable = tavtest::StorageTest;

TEST_F(SettingsTable, EveryRowReadsSavesAndReadsAgainWhatTheDialogWouldAccept) {
    int controls = 0;
    for (const SettingRow& row : tav::SettingsSchema()) {
        if (!row.readBack) continue;
        const tav::OptionRow* control = ControlOf(row);
        controls += control != nullptr;
        for (const Probe& p : ProbesOf(row)) {
            const std::string what = row.name() + "=" + p.text.substr(0, 40);
            writeIni(FileWith(row, p.text));
            AppSettings s;
            PlayerState st;
            tav::LoadSettings(s, st);
            EXPECT_EQ(ValueOf(row, {&s, &st}), p.expected) << what;
            ASSERT_TRUE(tav::SaveSettings(s, st)) << what;
            AppSettings again;
            PlayerState stAgain;
            tav::LoadSettings(again, stAgain);
            EXPECT_EQ(ValueOf(row, {&again, &stAgain}), p.expected) << what << ", saved and read again";

            // The dialog: an edit takes the value read, and refuses what
            // lies beyond the range (the setting keeps what it had).
            if (!control || row.inState) continue;
            tav::OptionsState state;
            state.settings = s;
            const SettingsRecords dialog{&state.settings};
            switch (control->kind) {
                case tav::OptionKind::Check:
                    EXPECT_TRUE(control->store(tav::FormValue{.on = p.expected == "1"}, state)) << what;
                    EXPECT_EQ(ValueOf(row, dialog), p.expected) << what << " in the dialog";
                    break;
                case tav::OptionKind::Number:
                case tav::OptionKind::Decimal:
                case tav::OptionKind::Text:
                case tav::OptionKind::Password: {
                    tav::OptionsState typed;
                    const bool accepted = control->store(tav::FormValue{.text = p.text}, typed);
                    if (row.type == SettingType::Text) {
                        EXPECT_TRUE(accepted) << what;
                        EXPECT_EQ(ValueOf(row, {&typed.settings}), p.expected) << what << " typed in the dialog";
                    } else {
                        EXPECT_EQ(accepted, p.inRange) << what << " typed in the dialog";
                        if (accepted)
                            EXPECT_EQ(ValueOf(row, {&typed.settings}), p.expected) << what << " typed in the dialog";
                    }
                    // What was read is something the dialog takes as it is
                    // (an empty recording folder shows the Music folder).
                    const std::string shown = control->load(state).text;
                    const bool musicFolder =
                        &row == tav::FindSetting<&AppSettings::Recording::Path>() && p.expected.empty();
                    if (!musicFolder && control->kind != tav::OptionKind::Decimal) {
                        tav::OptionsState retyped;
                        EXPECT_TRUE(control->store(tav::FormValue{.text = shown}, retyped)) << what;
                        EXPECT_EQ(ValueOf(row, {&retyped.settings}), p.expected) << what << " shown and kept";
                    }
                    break;
                }
                default: break;
            }
        }
        // A list offers only values the key accepts, and each is read back as chosen.
        if (control && control->kind == tav::OptionKind::Choice) {
            for (size_t i = 0; i < control->items.size(); ++i) {
                tav::OptionsState chosen;
                ASSERT_TRUE(control->store(tav::FormValue{.choice = static_cast<int>(i)}, chosen)) << row.name();
                tav::IniFile ini;
                tav::WriteSettings(ini, chosen.settings, PlayerState{});
                AppSettings back;
                PlayerState st;
                tav::ReadSettings(ini, back, st);
                EXPECT_EQ(ValueOf(row, {&back, &st}), ValueOf(row, {&chosen.settings})) << row.name() << " item " << i;
                EXPECT_EQ(control->load(tav::OptionsState{back}).choice, static_cast<int>(i)) << row.name();
            }
        }
    }
    EXPECT_GT(controls, 60);  // the dialog's controls were found through their rows
}

TEST(SettingsSchema, EachKeyIsOneRowAndEveryControlOfAPreferenceHasItsRow) {
    std::set<std::string> keys;
    std::set<const void*> members;
    for (const SettingRow& row : tav::SettingsSchema()) {
        EXPECT_TRUE(keys.insert(row.name()).second) << row.name() << " twice";
        EXPECT_EQ(tav::FindSetting(row.field), &row) << row.name() << " shares its member";
        if (row.type == SettingType::Text) EXPECT_GT(row.maxChars, 0u) << row.name();
        EXPECT_LE(row.min, row.max) << row.name();
        EXPECT_EQ(tav::AcceptedValue(row, row.def), row.def) << row.name() << ": the default is accepted";
    }
    // The effects' keys live in their own sections.
    for (int n = tav::kFirstDspParam; n < tav::kEffectParamCount; ++n)
        EXPECT_TRUE(keys.insert(std::string(tav::kDspParamsSection) + "/" + tav::DspParamKey(n)).second) << n;
    for (int e = 0; e < tav::kDspEffectCount; ++e)
        EXPECT_TRUE(keys.insert(std::string(tav::kDspEffectsSection) + "/" + tav::DspEffectKey(e)).second) << e;
    for (const tav::OptionRow& o : tav::OptionRows()) {
        if (!o.schema) continue;
        EXPECT_FALSE(o.schema->inState) << o.id << ": the dialog edits preferences only";
        EXPECT_EQ(o.setting, o.schema->name()) << o.id;
        EXPECT_NE(std::string(o.schema->key), "") << o.id << " has no row";
    }
}

// ---- A file of the program as it was -------------------------------------------------------
// tests/support/settings/written-before-schema.ini was written by the
// program's writer before the schema (its settings, DSP sections, recent
// files, hotkeys and playlist state, every key away from its default), and
// .read holds what its reader read of it, key by key.
std::map<std::string, std::string> Lines(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

std::string ReadAsBefore(const AppSettings& s, const PlayerState& st, const tav::StoredDspSettings& dsp,
                         const std::vector<std::string>& recent, const tav::HotkeyList& hotkeys) {
    std::ostringstream o;
    const SettingsRecords r{const_cast<AppSettings*>(&s), const_cast<PlayerState*>(&st)};
    for (const SettingRow& row : tav::SettingsSchema()) o << row.name() << "=" << ValueOf(row, r) << "\n";
    for (int e = 0; e < tav::kDspEffectCount; ++e)
        o << tav::kDspEffectsSection << "/" << tav::DspEffectKey(e) << "=" << Shown(dsp.enabled[e]) << "\n";
    o << tav::kDspEffectsSection << "/" << tav::kConvolutionIRKey << "=" << dsp.ConvolutionIR << "\n";
    for (int n = tav::kFirstDspParam; n < tav::kEffectParamCount; ++n)
        o << tav::kDspParamsSection << "/" << tav::DspParamKey(n) << "="
          << (dsp.params[n] ? Shown(*dsp.params[n]) : std::string("(none)")) << "\n";
    for (size_t i = 0; i < recent.size(); ++i) o << "RecentFiles/" << i << "=" << recent[i] << "\n";
    o << "Hotkeys/Enabled=" << Shown(hotkeys.Enabled) << "\n";
    for (size_t i = 0; i < hotkeys.items.size(); ++i)
        o << "Hotkeys/" << i << "=" << hotkeys.items[i].modifiers << "," << hotkeys.items[i].key << ","
          << hotkeys.items[i].action << "\n";
    return o.str();
}

TEST(SettingsFileOfBefore, ReadsTheSameAndIsSavedUnchanged) {
    const std::string text = tavtest::ReadFile(tavtest::SupportFile("settings/written-before-schema.ini"));
    const auto before = Lines(tavtest::ReadFile(tavtest::SupportFile("settings/written-before-schema.read")));
    ASSERT_GT(before.size(), 100u);
    IniFile ini;
    ini.parse(text);
    AppSettings s;
    PlayerState st;
    tav::ReadSettings(ini, s, st);
    tav::StoredDspSettings dsp;
    std::vector<std::string> recent;
    tav::ReadDspSettings(ini, dsp, recent);
    tav::HotkeyList hotkeys;
    tav::ReadHotkeys(ini, hotkeys);
    const auto now = Lines(ReadAsBefore(s, st, dsp, recent, hotkeys));
    for (const auto& [key, value] : before) {
        const auto it = now.find(key);
        if (it == now.end())
            ADD_FAILURE() << key << " is no longer read";
        else
            EXPECT_EQ(it->second, value) << key;
    }
    // Keys added since the file was written: read at their defaults, and
    // written after the other keys of their section.
    const std::map<std::string, std::string> added = {{"Playback/Gapless", "1"}, {"Playback/Levelling", "0"}};
    for (const auto& [key, value] : now)
        if (!before.count(key)) {
            const auto it = added.find(key);
            if (it == added.end())
                ADD_FAILURE() << key << " is read but was not before";
            else
                EXPECT_EQ(value, it->second) << key;
        }
    EXPECT_EQ(now.size(), before.size() + added.size());

    // Written back over itself, nothing changes (the yt-dlp path is the one
    // in use, which the program finds afresh: here, the same).
    s.youtube.YtdlpPath = ini.getString("YouTube", "YtdlpPath");
    dsp.loaded = true;
    IniFile saved;
    saved.parse(text);
    tav::WriteSettings(saved, s, st);
    tav::WriteDspSettings(saved, dsp, recent);
    tav::WriteHotkeys(saved, hotkeys);
    std::string out = saved.serialize();
    for (const auto& [key, value] : added) {
        const std::string line = key.substr(key.find('/') + 1) + "=" + value + "\n";
        const size_t at = out.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        out.erase(at, line.size());
    }
    EXPECT_EQ(out, text);
}

}  // namespace
