// An address read against the address of the document it came from (a feed's
// enclosure, a station list's entry, an xml:base): the first line is the
// document's address, the second the reference. Whatever the bytes, the
// result is empty or starts with a scheme in lower case, and the scheme of
// any text is lowered without touching the rest.
#include "FuzzSupport.h"
#include "platform/Url.h"

using tavfuzz::Require;

namespace {

bool LowerSchemeFirst(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool ok = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);
    const size_t cut = text.find('\n');
    const std::string_view base = text.substr(0, cut);
    const std::string_view reference = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    const std::string resolved = tav::ResolveUrl(base, reference);
    Require(resolved.empty() || LowerSchemeFirst(resolved), "a result starts with its scheme in lower case");
    Require(resolved.size() <= base.size() + reference.size() + 8, "no longer than its parts");
    const std::string lowered = tav::WithLowerScheme(text);
    Require(lowered.size() == text.size() && tav::WithLowerScheme(lowered) == lowered, "lowering changes case only");
    (void)tav::IsUrlReferenceText(reference);
    return 0;
}
