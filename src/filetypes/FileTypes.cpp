/*
 * Registers the player as the desktop's default handler for its supported extensions, per user,
 * following the XDG desktop rules. Each extension maps through a fixed table to one or more MIME
 * types. Registering first writes, only when the text differs, a desktop entry listing all those
 * types and a MIME package adding the globs the shared database lacks. It then sets the entry as
 * default for each type in mimeapps.list and reruns the desktop database tool. Unregistering
 * removes the entry only where it is the default, and writes nothing when the list text comes out
 * unchanged.
 */
#include "filetypes/FileTypes.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>

#include "filetypes/MimeApps.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "playlist/SupportedTypes.h"

// Passed to posix_spawnp so the tools run with the player's own environment, including its XDG
// variables.
extern char** environ;

namespace tav {

namespace {

// The MIME types of each supported extension, as the shared MIME database
// names them; the first is the one other programs mostly see.
struct MimeRow {
    const char* extension;
    const char* types;  // ";"-separated
};
// Keys are lowercase and include the dot, because MimeTypesOf compares them with the lowercased
// argument; if an extension appeared twice, the later row would win.
constexpr MimeRow kMime[] = {
    {".mp3", "audio/mpeg"},
    {".mp2", "audio/mp2"},
    {".mp1", "audio/mpeg"},
    {".wav", "audio/x-wav"},
    {".ogg", "audio/ogg;audio/x-vorbis+ogg"},
    {".oga", "audio/ogg;audio/x-vorbis+ogg;audio/x-flac+ogg"},
    {".aiff", "audio/x-aiff"},
    {".aif", "audio/x-aiff"},
    {".flac", "audio/flac"},
    {".aac", "audio/aac"},
    {".m4a", "audio/mp4"},
    {".m4b", "audio/x-m4b"},
    {".m4r", "audio/x-m4r"},
    {".mp4", "video/mp4"},
    {".wma", "audio/x-ms-wma"},
    {".wmv", "video/x-ms-wmv"},
    {".opus", "audio/x-opus+ogg"},
    {".wv", "audio/x-wavpack"},
    {".ape", "audio/x-ape"},
    {".alac", "audio/x-alac"},
    {".mid", "audio/midi"},
    {".midi", "audio/midi"},
    {".rmi", "audio/midi"},
    {".kar", "audio/midi"},
    {".dff", "audio/x-dff"},
    {".dsf", "audio/x-dsf"},
    {".cda", "application/x-cda"},
    {".mod", "audio/x-mod"},
    {".s3m", "audio/x-s3m"},
    {".xm", "audio/x-xm"},
    {".it", "audio/x-it"},
    {".mtm", "audio/x-mod"},
    {".umx", "audio/x-mod"},
    {".m3u", "audio/x-mpegurl;application/vnd.apple.mpegurl"},
    {".m3u8", "audio/x-mpegurl;application/vnd.apple.mpegurl"},
    {".pls", "audio/x-scpls"},
    {".mkv", "video/x-matroska"},
    {".avi", "video/x-msvideo"},
    {".mov", "video/quicktime"},
    {".webm", "video/webm"},
    {".flv", "video/x-flv"},
    {".ts", "video/mp2t"},
    {".m2ts", "video/mp2t"},
    {".vob", "video/mpeg"},
    {".ogv", "video/ogg"},
    {".3gp", "video/3gpp"},
    {".mpg", "video/mpeg"},
    {".mpeg", "video/mpeg"},
    {".m4v", "video/mp4"},
};

// Extensions the shared MIME database has no glob for: (extension, type,
// whether the type is ours to describe).
struct ExtraGlob {
    const char* extension;
    const char* type;
    bool newType;
};
// Every extension here with newType set must be in SupportedTypes(), since MimePackageText
// dereferences Find on it to get the comment text.
constexpr ExtraGlob kExtraGlobs[] = {
    {".mp1", "audio/mpeg", false},       {".alac", "audio/x-alac", true}, {".rmi", "audio/midi", false},
    {".cda", "application/x-cda", true}, {".umx", "audio/x-mod", false},
};

// Case-insensitive on the argument only: ".MP3" finds ".mp3", but a SupportedTypes entry is
// compared as stored, so it must be lowercase to match.
const SupportedType* Find(const std::string& extension) {
    const std::string ext = ToLowerAscii(extension);
    for (const SupportedType& t : SupportedTypes())
        if (ext == t.extension) return &t;
    return nullptr;
}

// A missing or unreadable file yields an empty string rather than an error, so a user with no
// mimeapps.list starts from an empty list.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// For a path with no '/', find_last_of gives npos and the whole path is returned.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// Returns false when the file already holds exactly this text, so unchanged content causes no
// write and no tool run. Otherwise it creates the parent folders and returns whether the atomic
// save succeeded.
bool WriteIfChanged(const std::string& path, const std::string& text) {
    if (PathExists(path) && ReadWhole(path) == text) return false;
    MakeFolders(FolderOf(path));
    return SaveFileAtomically(path, text);
}

// Runs a desktop database tool when it is installed; waits for it (they take
// a fraction of a second on a user's folder).
void RunTool(const char* tool, const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input, output and error all go to /dev/null, so the tool neither waits on input nor
    // prints into the player's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {tool, folder.c_str(), nullptr};
    pid_t pid = -1;
    // posix_spawnp searches PATH; a nonzero result means the tool could not be started, and there
    // is then no child to wait for.
    const int rc = posix_spawnp(&pid, tool, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;  // not installed
    int status = 0;
    // Retried on EINTR so a signal does not cut the wait short and leave the child unreaped; the
    // exit status is not used.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A path as one argument of the entry's Exec key: quoted, with the
// characters the format reserves escaped, then escaped again as a string value.
std::string ExecArgument(const std::string& path) {
    // A bare name with no '/' is written unquoted. A path is quoted: /opt/a b/x$ becomes "/opt/a
    // b/x\$" after the first pass, and the second pass doubles each backslash, giving "/opt/a
    // b/x\\$" in the file.
    if (path.find('/') == std::string::npos) return path;
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

std::string RunningExecutable() {
    char buf[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length; when it
    // fails, the bare program name is used instead.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("tavrolune");
}

// Returns true if either file was written. update-mime-database runs only when the package text
// changed, as only then do the user's globs differ.
bool EnsureDesktopFiles() {
    bool changed = WriteIfChanged(UserDesktopEntryPath(), DesktopEntryText(RunningExecutable()));
    if (WriteIfChanged(UserMimePackagePath(), MimePackageText())) {
        RunTool("update-mime-database", XdgDataHome() + "/mime");
        changed = true;
    }
    return changed;
}

MimeAppsList ReadMimeApps() { return MimeAppsList(ReadWhole(UserMimeAppsPath())); }

bool SaveMimeApps(const MimeAppsList& list) {
    // mimeapps.list sits directly in the config folder, which may not exist yet for a new user.
    MakeFolders(XdgConfigHome());
    return SaveFileAtomically(UserMimeAppsPath(), list.text());
}

// Rebuilds the cache of the user's applications folder so the new defaults and entry are picked
// up.
void AfterChange() { RunTool("update-desktop-database", XdgDataHome() + "/applications"); }

}  // namespace

// Splits the row's types at ';' in table order; ".OGA" gives audio/ogg, audio/x-vorbis+ogg and
// audio/x-flac+ogg. An unknown extension gives an empty list.
std::vector<std::string> MimeTypesOf(const std::string& extension) {
    const std::string ext = ToLowerAscii(extension);
    const MimeRow* row = nullptr;
    for (const MimeRow& r : kMime)
        if (ext == r.extension) row = &r;
    if (!row) return {};
    std::vector<std::string> out;
    std::string_view rest = row->types;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        out.emplace_back(rest.substr(0, semi));
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return out;
}

// Keeps first-seen order and drops repeats, so audio/mpeg, shared by .mp3 and .mp1, appears once.
// Only extensions listed in SupportedTypes contribute types.
std::vector<std::string> AllSupportedMimeTypes() {
    std::vector<std::string> all;
    for (const SupportedType& t : SupportedTypes())
        for (std::string& m : MimeTypesOf(t.extension))
            if (std::find(all.begin(), all.end(), m) == all.end()) all.push_back(std::move(m));
    return all;
}

std::string DesktopEntryText(const std::string& exec) {
    std::string mime;
    // Each type is followed by ';', the list form the entry format uses, as in Categories below.
    for (const std::string& m : AllSupportedMimeTypes()) mime += m + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tavrolune\n"
           "GenericName=Media Player\n"
           "Comment=Media player for screen reader users, every function on the keyboard\n"
           "Exec=" + ExecArgument(exec) + " %F\n"
           "Icon=tavrolune\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Player;\n"
           "Keywords=music;audio;player;podcast;radio;accessibility;screen reader;\n"
           "MimeType=" + mime + "\n";
}

std::string MimePackageText() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const ExtraGlob& g : kExtraGlobs) {
        xml += "  <mime-type type=\"" + std::string(g.type) + "\">\n";
        // Only types marked as new get a description; the others already exist in the shared
        // database and just gain a glob.
        if (g.newType) xml += "    <comment>" + std::string(Find(g.extension)->description) + "</comment>\n";
        xml += "    <glob pattern=\"*" + std::string(g.extension) + "\"/>\n  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

std::string UserDesktopEntryPath() { return XdgDataHome() + "/applications/" + kDesktopId; }
std::string UserMimeAppsPath() { return XdgConfigHome() + "/mimeapps.list"; }
std::string UserMimePackagePath() { return XdgDataHome() + "/mime/packages/tavrolune.xml"; }

// Also true for an extension with no MIME types, since the loop has nothing to reject, so
// RegisterAllFileTypes skips such an extension.
static bool OwnsAll(const MimeAppsList& list, const SupportedType& t) {
    for (const std::string& m : MimeTypesOf(t.extension))
        if (list.defaultFor(m) != kDesktopId) return false;
    return true;
}

// Takes our entry out of every type of t where it is the default.
static void RemoveOurs(MimeAppsList& list, const SupportedType& t) {
    for (const std::string& m : MimeTypesOf(t.extension))
        if (list.defaultFor(m) == kDesktopId) list.removeDefault(m, kDesktopId);
}

bool IsFileTypeRegistered(const std::string& extension) {
    const SupportedType* t = Find(extension);
    // Reads mimeapps.list from disk on each call, so it reflects changes made by other programs.
    return t && OwnsAll(ReadMimeApps(), *t);
}

void RegisterFileType(const std::string& extension) {
    const SupportedType* t = Find(extension);
    if (!t) return;
    // Written first so the entry named as the default in mimeapps.list exists. The list is then
    // saved and the tool rerun on every call, even when every type was already ours.
    EnsureDesktopFiles();
    MimeAppsList list = ReadMimeApps();
    for (const std::string& m : MimeTypesOf(t->extension))
        if (list.defaultFor(m) != kDesktopId) list.makeDefault(m, kDesktopId);
    SaveMimeApps(list);
    AfterChange();
}

void UnregisterFileType(const std::string& extension) {
    const SupportedType* t = Find(extension);
    if (!t) return;
    MimeAppsList list = ReadMimeApps();
    const std::string before = list.text();
    RemoveOurs(list, *t);
    // Comparing the whole text means nothing is written or rerun when the entry was not the
    // default for any of these types.
    if (list.text() != before) {
        SaveMimeApps(list);
        AfterChange();
    }
}

void RegisterAllFileTypes() {
    MimeAppsList list = ReadMimeApps();
    bool changed = false;
    for (const SupportedType& t : SupportedTypes()) {
        if (OwnsAll(list, t)) continue;
        // The desktop files are ensured once, on the first type not fully owned. When every type
        // is already owned, the function returns without touching any file.
        if (!changed) EnsureDesktopFiles();
        changed = true;
        for (const std::string& m : MimeTypesOf(t.extension))
            if (list.defaultFor(m) != kDesktopId) list.makeDefault(m, kDesktopId);
    }
    if (!changed) return;
    SaveMimeApps(list);
    AfterChange();
}

void UnregisterAllFileTypes() {
    MimeAppsList list = ReadMimeApps();
    const std::string before = list.text();
    for (const SupportedType& t : SupportedTypes()) RemoveOurs(list, t);
    // Same comparison as UnregisterFileType: with no default of ours anywhere, nothing is saved
    // and no tool runs.
    if (list.text() == before) return;
    SaveMimeApps(list);
    AfterChange();
}

}  // namespace tav
