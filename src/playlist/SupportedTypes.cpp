/*
 * Holds the constant file-type tables and answers lookups against them without building anything
 * at run time. IsAudioExtension lower-cases ASCII letters into a stack buffer and scans the 17
 * scan extensions. The three span getters hand out the static arrays, so callers may keep the
 * spans as long as they like.
 */
#include "playlist/SupportedTypes.h"

#include <array>

#include "platform/Paths.h"

namespace tav {

namespace {

// The narrower set a folder scan or paste accepts. Each of its 17 entries also appears in kTypes,
// which adds types such as .mp2, .aif and the video containers that are only opened one by one.
constexpr std::array<std::string_view, 17> kAudioExtensions = {
    ".mp3", ".wav", ".ogg", ".oga", ".flac", ".m4a", ".m4b", ".wma", ".aac",
    ".opus", ".aiff", ".ape", ".wv", ".mid", ".midi", ".dff", ".dsf",
};

// One row per extension with the text shown for it; several extensions may share a description, as
// .mid and .midi do.
constexpr SupportedType kTypes[] = {
    {".mp3", "MP3 Audio"},         {".mp2", "MP2 Audio"},      {".mp1", "MP1 Audio"},
    {".wav", "WAV Audio"},         {".ogg", "OGG Audio"},      {".oga", "OGA Audio"},
    {".aiff", "AIFF Audio"},       {".aif", "AIF Audio"},      {".flac", "FLAC Audio"},
    {".aac", "AAC Audio"},         {".m4a", "M4A Audio"},      {".m4b", "M4B Audiobook"},
    {".m4r", "M4R Ringtone"},      {".mp4", "MP4 Audio"},      {".wma", "WMA Audio"},
    {".wmv", "WMV Video"},         {".opus", "Opus Audio"},    {".wv", "WavPack Audio"},
    {".ape", "APE Audio"},         {".alac", "ALAC Audio"},    {".mid", "MIDI Audio"},
    {".midi", "MIDI Audio"},       {".rmi", "RMI MIDI Audio"}, {".kar", "Karaoke MIDI"},
    {".dff", "DSD Audio"},         {".dsf", "DSD Audio"},      {".cda", "CD Audio"},
    {".mod", "MOD Audio"},         {".s3m", "S3M Audio"},      {".xm", "XM Audio"},
    {".it", "IT Audio"},           {".mtm", "MTM Audio"},      {".umx", "UMX Audio"},
    {".m3u", "M3U Playlist"},      {".m3u8", "M3U8 Playlist"}, {".pls", "PLS Playlist"},
    {".mkv", "MKV Video"},         {".avi", "AVI Video"},      {".mov", "QuickTime Video"},
    {".webm", "WebM Video"},       {".flv", "FLV Video"},      {".ts", "Transport Stream"},
    {".m2ts", "M2TS Video"},       {".vob", "VOB Video"},      {".ogv", "OGG Video"},
    {".3gp", "3GP Video"},         {".mpg", "MPEG Video"},     {".mpeg", "MPEG Video"},
    {".m4v", "M4V Video"},
};

// Patterns are globs joined by ';'. Order matters: the first row is the one preselected in the
// Open dialog.
constexpr FileFilter kOpenFilters[] = {
    {"All Supported",
     "*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.wmv;*.aac;*.opus;*.aiff;*.aif;"
     "*.ape;*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx;*.m3u;"
     "*.m3u8;*.pls"},
    {"Audio Files",
     "*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.aac;*.opus;*.aiff;*.aif;*.ape;"
     "*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx"},
    {"Video Files", "*.wmv;*.mp4"},
    {"Playlists", "*.m3u;*.m3u8;*.pls"},
    {"All Files (*.*)", "*.*"},
};

constexpr FileFilter kSaveFilters[] = {
    {"M3U Playlist (*.m3u)", "*.m3u"},
    {"M3U8 Playlist (*.m3u8)", "*.m3u8"},
    {"All Files (*.*)", "*.*"},
};

}  // namespace

bool IsAudioExtension(std::string_view extension) {
    // Called for every name a scan meets: no allocation.
    char lower[8];
    // The extension includes its dot, so a lone character, or anything longer than the 8-byte
    // buffer, is refused before copying. The longest listed extension has five characters, so no
    // listed one is lost.
    if (extension.size() < 2 || extension.size() > sizeof lower) return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        // Only ASCII A to Z are folded; other bytes, UTF-8 ones included, pass unchanged and
        // simply never match. Example: ".FLAC" becomes ".flac" and matches.
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lower, extension.size());
    // A linear scan over 17 short entries; the first equal one answers.
    for (std::string_view e : kAudioExtensions)
        if (e == key) return true;
    return false;
}

// The comparison lower-cases on its own, so this holds whatever case LowerExtension returns.
bool HasAudioExtension(const std::string& location) { return IsAudioExtension(LowerExtension(location)); }

// Each span views a constexpr array with static storage, so it stays valid for the program's life
// and costs no copy.
std::span<const SupportedType> SupportedTypes() { return kTypes; }
std::span<const FileFilter> OpenDialogFilters() { return kOpenFilters; }
std::span<const FileFilter> SaveDialogFilters() { return kSaveFilters; }

}  // namespace tav
