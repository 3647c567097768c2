// ~/.config/mimeapps.list as other programs leave it: read, changed for our
// types and written back without disturbing anything else.
#include <algorithm>

#include "FuzzSupport.h"
#include "filetypes/MimeApps.h"

using tavfuzz::Require;

namespace {

// Order and duplicates in ids do not affect the result.
bool Has(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);
    // With no edits, writing must reproduce the input bytes exactly, including anything the parser
    // does not understand.
    const tav::MimeAppsList original(text);
    Require(original.text() == text, "an untouched file is written back byte for byte");

    const std::string ours = "tavrolune.desktop";
    const std::string other = "other.desktop";
    for (const char* type : {"audio/flac", "audio/mpeg", "video/mp4"}) {
        // Each type starts from a fresh parse of the input, so edits for one type never carry into
        // the next.
        tav::MimeAppsList list(text);
        const std::vector<std::string> before = list.defaults(type);
        // text/plain is never edited, so its defaults show whether changes leak into other types.
        const std::vector<std::string> untouched = list.defaults("text/plain");
        list.makeDefault(type, ours);
        // Making ours the default must put it first without dropping any id that was listed
        // before.
        Require(list.defaultFor(type) == ours, "we are the default after making ourselves so");
        for (const std::string& id : before) Require(Has(list.defaults(type), id), "others stay after us");
        Require(list.defaults("text/plain") == untouched, "other types stay");

        // What is written reads back the same.
        tav::MimeAppsList reread(list.text());
        Require(reread.defaults(type) == list.defaults(type), "a written default reads back");
        Require(reread.text() == list.text(), "writing is stable");

        // Removing ours must drop only that id, keep every earlier id and leave text/plain alone.
        reread.removeDefault(type, ours);
        Require(!Has(reread.defaults(type), ours), "our entry is gone");
        for (const std::string& id : before)
            if (id != ours) Require(Has(reread.defaults(type), id), "others survive our removal");
        Require(reread.defaults("text/plain") == untouched, "other types survive our removal");

        // Removal drops only the named id, so other must still be the default after ours is
        // removed.
        reread.makeDefault(type, other);
        reread.removeDefault(type, ours);
        Require(reread.defaultFor(type) == other, "another program's default is not ours to remove");
    }
    return 0;
}
