#pragma once
// A mimeapps.list file as text, changed line by line so that everything we do
// not touch (comments, other groups, other programs' entries, odd lines)
// stays exactly as it was.
#include <string>
#include <string_view>
#include <vector>

namespace tav {

class MimeAppsList {
public:
    explicit MimeAppsList(std::string_view text = {});

    // The desktop ids of type in [Default Applications], in order; the last
    // line of the type counts, as in GLib.
    std::vector<std::string> defaults(std::string_view type) const;
    // The first of them; empty when none.
    std::string defaultFor(std::string_view type) const;

    // Makes desktopId the default of type, keeping the others after it.
    void makeDefault(std::string_view type, std::string_view desktopId);
    // Takes desktopId out of type's defaults; the line goes when nothing is
    // left. Other programs' entries stay as they are.
    void removeDefault(std::string_view type, std::string_view desktopId);

    std::string text() const;

private:
    struct Line {
        std::string text;
        std::string group;  // the group it is in ("" before the first)
        std::string key;    // "" for headers, comments and other lines
    };
    void setValue(std::string_view type, const std::vector<std::string>& ids);
    std::vector<Line> lines_;
    bool endsWithNewline_ = true;
};

// A desktop-id list ("a.desktop;b.desktop;"), empty items dropped.
std::vector<std::string> SplitDesktopIds(std::string_view value);

}  // namespace tav
