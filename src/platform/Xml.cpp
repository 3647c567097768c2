/*
 * Parses XML with libxml2 under fixed options and a size limit, then reads it without recursion.
 * ForEachXmlElement walks elements with an explicit stack, and AppendText gathers text the same
 * way. The attribute and text readers share AppendText, which never expands entity references.
 * xmlInitParser runs once, before the first parse.
 */
#include "platform/Xml.h"

#include <libxml/parser.h>

#include <climits>
#include <mutex>
#include <vector>

namespace tav {

namespace {

void InitOnce() {
    static std::once_flag once;
    // call_once runs the initialization exactly once, even when several threads start parsing at
    // the same time.
    std::call_once(once, [] { xmlInitParser(); });
}

std::string_view View(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

const xmlAttr* FindAttribute(const xmlNode* element, std::string_view name) {
    // Only element nodes have attributes; any other node finds none.
    if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
    for (const xmlAttr* a = element->properties; a; a = a->next)
        if (View(a->name) == name) return a;
    return nullptr;
}

// Text pieces only: an entity reference node (an entity the document
// declared) contributes nothing, so nothing is ever expanded.
void AppendText(const xmlNode* first, std::string& out, bool descend) {
    std::vector<const xmlNode*> pending;
    // Each sibling from first onward is processed fully, depth first, before the next one.
    for (const xmlNode* n = first; n; n = n->next) {
        pending.push_back(n);
        while (!pending.empty()) {
            const xmlNode* c = pending.back();
            pending.pop_back();
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
                out += View(c->content);
            } else if (descend && c->type == XML_ELEMENT_NODE) {
                std::vector<const xmlNode*> kids;
                for (const xmlNode* k = c->children; k; k = k->next) kids.push_back(k);
                // Children are pushed in reverse so the stack pops them in document order:
                // <a>x<b>y</b>z</a> yields "xyz".
                for (size_t i = kids.size(); i-- > 0;) pending.push_back(kids[i]);
            }
        }
    }
}

}  // namespace

XmlDoc ParseXmlSafely(std::string_view text, bool recover) {
    InitOnce();
    // Empty text and anything over 64 MiB are refused without parsing; the limit also keeps the
    // size within the int that xmlReadMemory takes.
    if (text.empty() || text.size() > (64u << 20)) return nullptr;
    // Not XML_PARSE_NOENT (entities stay references), not DTDLOAD/DTDATTR/
    // DTDVALID (no external subset is read), not HUGE (libxml2 keeps its
    // depth and amplification limits). NONET: no fetch even if asked.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    if (recover) options |= XML_PARSE_RECOVER;
    // With RECOVER libxml2 may return a document from broken input. Errors and warnings are not
    // printed.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
    // A document without a root element is freed and treated as a failure, so a non-null result
    // always has a root.
    if (doc && !xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    return XmlDoc(doc);
}

void ForEachXmlElement(const xmlNode* node, const std::function<void(const xmlNode*)>& visit) {
    std::vector<const xmlNode*> pending;
    // A null node visits nothing. A starting node that is not an element is skipped, and so are
    // its children.
    if (node) pending.push_back(node);
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        if (n->type != XML_ELEMENT_NODE) continue;
        visit(n);
        std::vector<const xmlNode*> kids;
        for (const xmlNode* k = n->children; k; k = k->next)
            if (k->type == XML_ELEMENT_NODE) kids.push_back(k);
        // Reverse push gives pre-order in document order: the parent, then its first child's whole
        // subtree, then the next child.
        for (size_t i = kids.size(); i-- > 0;) pending.push_back(kids[i]);
    }
}

std::string_view XmlName(const xmlNode* element) { return element ? View(element->name) : std::string_view(); }

std::string XmlAttribute(const xmlNode* element, std::string_view name) {
    std::string out;
    // Attribute values are read without descending, from the attribute's own text children.
    if (const xmlAttr* a = FindAttribute(element, name)) AppendText(a->children, out, false);
    return out;
}

bool HasXmlAttribute(const xmlNode* element, std::string_view name) {
    return FindAttribute(element, name) != nullptr;
}

std::string XmlText(const xmlNode* node) {
    std::string out;
    // Collects the text of all descendant elements, not only that of direct children.
    if (node) AppendText(node->children, out, true);
    return out;
}

}  // namespace tav
