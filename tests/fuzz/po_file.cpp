// The translators' .po file as the build reads it: whatever the bytes, every
// entry taken is UTF-8 and asks printf for no other arguments than its key,
// and the same input gives the same catalogue.
#include "FuzzSupport.h"
#include "i18n/PoFile.h"
#include "platform/Utf8.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);
    const tav::PoCatalogue po = tav::ParsePo(text);
    for (const tav::PoEntry& e : po.entries) {
        Require(!e.key.empty() && !e.text.empty(), "no empty key or text is taken");
        Require(tav::IsValidUtf8(e.key) && tav::IsValidUtf8(e.text), "taken texts are UTF-8");
        Require(tav::PrintfSafeTranslation(e.key, e.text), "a taken text is safe for printf");
        Require(e.key.find('\0') == std::string::npos && e.text.find('\0') == std::string::npos, "no NUL byte");
        Require(e.line >= 1, "entries have their line");
    }
    for (const tav::PoProblem& p : po.problems) Require(p.line >= 1 && !p.message.empty(), "problems say where and why");
    const tav::PoCatalogue again = tav::ParsePo(text);
    Require(again.entries.size() == po.entries.size() && again.problems.size() == po.problems.size(),
            "parsing is repeatable");
    return 0;
}
