#pragma once
// Reading XML from servers and files (libxml2): never the network, never a
// DTD, never an entity of the document expanded, and in recover mode as much
// of a broken document as can be made out.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <libxml/tree.h>

namespace tav {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

// Null when nothing could be read (or the text is larger than 64 MB).
// recover: take what a broken document still holds, as a tolerant reader would.
XmlDoc ParseXmlSafely(std::string_view text, bool recover = true);

// Every element below node (node included) in document order, without
// recursion.
void ForEachXmlElement(const xmlNode* node, const std::function<void(const xmlNode*)>& visit);

// The element's name without any namespace prefix.
std::string_view XmlName(const xmlNode* element);

// The value of the attribute called exactly name (no namespace), with XML's
// own entities and character references decoded. A reference to an entity the
// document declares itself is left out, never expanded. Missing: empty.
std::string XmlAttribute(const xmlNode* element, std::string_view name);
bool HasXmlAttribute(const xmlNode* element, std::string_view name);

// The text and CDATA inside node, in order, without the document's own
// entities (as for attributes).
std::string XmlText(const xmlNode* node);

}  // namespace tav
