#pragma once
// Every command of the program by name. The menus, the key bindings, the
// tray, the global hotkeys, MPRIS and the player's own messages all name a
// command this way; the numbers are the ones the menus and the test log
// have always used. Ranges (devices, recent files, presets, effect toggles,
// the number keys) are a first command plus an offset.
#include <cstdint>

namespace tav {

enum class Command : int {
    Nothing = 0,

    // File and Help menus.
    OpenFiles = 101,
    Exit = 102,
    Options = 103,
    OpenUrl = 104,
    YouTube = 105,
    HideToTray = 106,
    Radio = 107,
    Scheduler = 108,
    LoadedPlugins = 109,
    AddFolder = 110,
    PlaylistManager = 111,
    CheckForUpdates = 112,
    AddStreamToFavorites = 113,
    Readme = 114,
    TestYoutubePlayback = 118,
    ClearYoutubeCache = 119,

    // Playback.
    PlayPause = 201,
    Stop = 202,
    Previous = 203,
    Next = 204,
    SeekBackward = 205,
    SeekForward = 206,
    VolumeUp = 207,
    VolumeDown = 208,
    SpeakElapsed = 209,
    SpeakRemaining = 210,
    SpeakTotal = 211,
    Play = 212,
    Pause = 213,
    SpeakNowPlaying = 214,
    ToggleShuffle = 215,
    SeekToBeginning = 216,
    JumpToTime = 217,
    ToggleMute = 218,
    CycleRepeat = 219,
    PreviousUnit = 220,
    NextUnit = 221,
    SleepTimer = 222,               // the choice, or the time left while one runs
    SleepTimerMenu = 223,           // the choice always
    CycleLevelling = 224,

    // Effects.
    PreviousEffect = 230,
    NextEffect = 231,
    IncreaseEffect = 232,
    DecreaseEffect = 233,
    ResetEffect = 234,
    EffectToMinimum = 235,
    EffectToMaximum = 236,
    DeviceMenu = 237,
    PresetMenu = 238,
    ToggleStreamEffectFirst = 240,  // + 0 Volume, 1 Pitch, 2 Tempo, 3 Rate
    ToggleStreamEffectLast = 243,
    NextReverb = 244,
    ToggleDspEffectFirst = 245,     // + 0 ... 4: DSP effects 1 ... 5 (echo ... centre cancel)
    ToggleDspEffectLast = 249,
    SpeakMovementUnit = 250,
    Toggle3DAudio = 251,
    ToggleConvolution = 252,

    // The number keys: information, and the tag dialog.
    SpeakFileName = 260,
    SpeakTagFirst = 261,            // title, artist, album, year, track, genre, comment, format, duration
    SpeakTagLast = 269,
    TagDialogFirst = 270,           // title ... file name
    TagDialogLast = 279,

    // The tray menu.
    TrayRestore = 700,
    TrayExit = 701,
    TrayToggleWindow = 702,

    AddBookmark = 800,
    Bookmarks = 801,
    ToggleRecording = 820,
    Podcasts = 940,
    SongHistory = 990,

    // Video.
    Fullscreen = 1200,
    CycleSubtitles = 1201,
    LoadSubtitleFile = 1202,
    SubtitlesOff = 1203,
    CycleAudioTrack = 1240,
    CycleAspectRatio = 1270,
    TakeScreenshot = 1280,

    // Generated items.
    DeviceFirst = 5000,             // + device index
    DeviceLast = 5099,
    RecentFileFirst = 6000,         // + recent entry index
    RecentFileLast = 6009,
    RecentFilesEmpty = 6010,        // the grayed "(Empty)" item: reaches no operation
    LoadPresetFirst = 7000,         // + preset index
    LoadPresetLast = 7099,
    DeletePresetFirst = 7100,       // + preset index
    DeletePresetLast = 7199,
    SavePresetAsNew = 7200,
    SleepChoiceFirst = 7300,        // + the sleep timer's choice in menu order
    SleepChoiceLast = 7307,
};

constexpr int Id(Command c) { return static_cast<int>(c); }
constexpr Command CommandOf(int id) { return static_cast<Command>(id); }
// The command offset places after first (a device, a preset, a number key).
constexpr Command Offset(Command first, int offset) { return CommandOf(Id(first) + offset); }
// Where c lies in the range that starts at first.
constexpr int OffsetIn(Command c, Command first) { return Id(c) - Id(first); }
constexpr bool InRange(Command c, Command first, Command last) { return Id(c) >= Id(first) && Id(c) <= Id(last); }

}  // namespace tav
