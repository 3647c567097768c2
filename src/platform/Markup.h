#pragma once
// The text of feeds and OPML files as it comes from servers and other
// programs: made readable for the XML reader, and the HTML that feeds put in
// their texts made plain.
#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

// Repairs what real feeds get wrong so that the XML reader keeps their text
// instead of dropping it: a bare "&" (Tom & Jerry, a query string in an
// address) becomes "&#38;", a named entity (XML's own, and HTML's: &nbsp;,
// &eacute;, &rsquo;) becomes its character reference, a "<" that starts no
// tag becomes "&#60;", control characters XML forbids become spaces and the
// non-characters U+FFFE and U+FFFF are dropped. Invalid UTF-8 is
// replaced unless the text declares another encoding. CDATA sections,
// comments and the document type are copied as they are (only their control
// characters are replaced), and entities the document declares itself stay
// references, which are never expanded.
std::string PrepareXmlText(std::string_view text);

// The code point of an HTML named entity ("eacute" -> 0xE9); 0 when unknown.
uint32_t HtmlEntityCode(std::string_view name);

// Named entities and numeric references (decimal or hexadecimal, any code
// point of Unicode except zero and surrogates) decoded in one pass; &nbsp; is
// a plain space. Anything that is not a complete known reference stays.
std::string DecodeHtmlEntities(std::string_view text);

// Text taken from a document made fit for a list line and for speech:
// valid UTF-8, entities decoded, control characters and runs of blanks as
// one space, trimmed, at most maxBytes bytes.
std::string PlainText(std::string_view text, size_t maxBytes);

// text as it is when it is valid UTF-8, else repaired (the XML reader's
// own output is not trusted to be).
std::string ValidUtf8(std::string_view text);

// text cut to at most maxBytes bytes at a character boundary.
std::string_view CutUtf8(std::string_view text, size_t maxBytes);

}  // namespace tav
