// The JSON and XML readers under the directory searches: what they take from
// good, cut-off and hostile text, and the field rules as tables.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "WebServer.h"
#include "platform/Json.h"
#include "platform/Xml.h"
#include "platform/Scanners.h"

namespace {

using tav::Json;
using tav::ParseJsonTolerant;

std::vector<std::string> Names(const Json& value, const char* key = "name") {
    std::vector<std::string> names;
    tav::ForEachJsonObject(value, [&](const Json& o) { names.push_back(tav::JsonStringField(o, key)); });
    return names;
}

TEST(JsonReader, VisitsTopLevelObjectsOnly) {
    // A brace inside a string is text; a nested object belongs to its parent.
    const Json v = ParseJsonTolerant(R"([{"a":{"b":1},"name":"one"},{"c":"}","name":"two"}])");
    EXPECT_EQ(Names(v), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Names(ParseJsonTolerant(R"({"name":"single"})")), std::vector<std::string>{"single"});
    EXPECT_EQ(Names(ParseJsonTolerant(R"([[{"name":"deep"}],7,"x",{"name":"flat"}])")),
              (std::vector<std::string>{"deep", "flat"}));
}

TEST(JsonReader, CutOffAnswerKeepsWhatWasComplete) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"([{"name":"a"},{"name":"b"},{"name":"c","url":"htt)", {"a", "b"}},
        {R"([{"name":"a"},{"name":"b","tags":["x",)", {"a"}},
        {R"([{"name":"a"},)", {"a"}},
        {R"([{"name":"a"} garbage {"name":"b"}])", {"a"}},
        {R"(<html><body>Bad Gateway</body></html>)", {}},
        {"", {}},
        {"\xEF\xBB\xBF[{\"name\":\"bom\"}]", {"bom"}},
        {R"([{"name":"a"}] and then some text)", {"a"}},
    };
    for (const auto& [text, names] : cases) EXPECT_EQ(Names(ParseJsonTolerant(text)), names) << text;

    // Open objects above the list keep the list reachable.
    const Json cut = ParseJsonTolerant(R"({"results":{"stations":[{"name":"a"},{"name":"b"},{"na)");
    const Json* stations = tav::FindJsonMember(cut, "stations");
    ASSERT_NE(stations, nullptr);
    EXPECT_EQ(Names(*stations), (std::vector<std::string>{"a", "b"}));
}

TEST(JsonReader, ABadValueOrRecordCostsOnlyItself) {
    using V = std::vector<std::string>;
    const std::pair<std::string, V> cases[] = {
        // Values the parser cannot take: the value goes (or is repaired), the station stays.
        {R"([{"name":"a"},{"name":"lone \ud800 high"},{"name":"c"}])", {"a", "lone \xEF\xBF\xBD high", "c"}},
        {R"([{"name":"a"},{"name":"lone \udc00 low"},{"name":"c"}])", {"a", "lone \xEF\xBF\xBD low", "c"}},
        {R"([{"name":"\ud800\ud800\udc00"},{"name":"c"}])", {"\xEF\xBF\xBD\xF0\x90\x80\x80", "c"}},
        {R"([{"name":"a","bitrate":1e999},{"name":"b","bitrate":-1e999},{"name":"c"}])", {"a", "b", "c"}},
        {R"([{"name":"a","votes":NaN},{"name":"b","votes":-Infinity,"x":undefined},{"name":"c"}])", {"a", "b", "c"}},
        {R"([{"name":"a","n":01},{"name":"b","n":1.},{"name":"c","n":.5}])", {"a", "b", "c"}},
        {R"([{"name":"bad \x escape"},{"name":"short \u12"},{"name":"c"}])", {"bad x escape", "short \xEF\xBF\xBD" "12", "c"}},
        {"[{\"name\":\"raw\ttab and\nline\"},{\"name\":\"c\"}]", {"raw\ttab and\nline", "c"}},
        {"[{\"name\":\"bad \xFF byte\"},{\"name\":\"c\"}]", {"bad \xEF\xBF\xBD byte", "c"}},
        // A record broken in its shape: that record goes, the ones after it stay.
        {R"([{"name":"a"},{"name":"b" "url":"x"},{"name":"c"}])", {"a", "c"}},
        {R"([{"name":"a"},{"name":"b",,},{"name":"c"},{"name":"d"}])", {"a", "c", "d"}},
        {R"([{"name":"a"},{"name":"b",},{"name":"c"}])", {"a", "c"}},
        {R"([{"name":"a"},{name:"b"},{"name":"c"}])", {"a", "c"}},
        {R"([{"name":"a"},{"name":"b"}{"name":"c"},{"name":"d"}])", {"a", "b", "d"}},
        {R"([{"name":"a"},{"name":"b","tags":["x" "y"]},{"name":"c"}])", {"a", "b", "c"}},
        {R"([{"name":"a"},{"name":"last" oops}])", {"a"}},
    };
    for (const auto& [text, names] : cases) EXPECT_EQ(Names(ParseJsonTolerant(text)), names) << text;

    // Inside an answer's own object: the list inside it keeps its good entries.
    const Json answer = ParseJsonTolerant(R"({"results":[{"collectionName":"a"},{"collectionName":"b\ud800"},)"
                                          R"({"collectionName":"c","trackCount":1e400},{"collectionName":"d"}]})");
    const Json* results = tav::FindJsonMember(answer, "results");
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(Names(*results, "collectionName"), (V{"a", "b\xEF\xBF\xBD", "c", "d"}));
    EXPECT_EQ(tav::JsonIntField((*results)[2], "trackCount"), 0);

    // Many broken records: a bounded number are cut out, in bounded time;
    // the good ones before the first that is not cut out stay.
    std::string many = R"([{"name":"first"},)";
    for (int i = 0; i < 5000; ++i) many += R"({"name":"n)" + std::to_string(i) + R"(" "x":1},)";
    many += R"({"name":"end"}])";
    const auto start = std::chrono::steady_clock::now();
    const V got = Names(ParseJsonTolerant(many));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
    EXPECT_EQ(got, V{"first"});
}

TEST(JsonReader, DeepNestingIsRefusedWithoutHarm) {
    for (const char* open : {"[", "{\"a\":"}) {
        std::string text;
        for (int i = 0; i < 100000; ++i) text += open;
        const auto start = std::chrono::steady_clock::now();
        const Json v = ParseJsonTolerant(text);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
        size_t depth = 0;
        for (const Json* p = &v; p->is_structured() && !p->empty(); p = p->is_array() ? &(*p)[0] : &p->front())
            ++depth;
        EXPECT_LT(depth, 100u) << open;
    }
    // Deep, but after a complete first station: that one stays.
    std::string text = R"([{"name":"kept"},)";
    for (int i = 0; i < 100000; ++i) text += "[";
    EXPECT_EQ(Names(ParseJsonTolerant(text)), std::vector<std::string>{"kept"});
}

TEST(JsonReader, ManyKeysInOneObjectStayLinear) {
    std::string text = "{";
    for (int i = 0; i < 200000; ++i) text += "\"k" + std::to_string(i) + "\":1,";
    text += "\"name\":\"last\"}";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tav::JsonStringField(ParseJsonTolerant(text), "name"), "last");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
}

struct FieldCase {
    const char* json;
    const char* key;
    const char* string;   // JsonStringField
    const char* value;    // JsonValueField
    int32_t number;       // JsonIntField
};

TEST(JsonFields, Table) {
    const FieldCase cases[] = {
        // Escapes are decoded: the parser's reading of the text.
        {R"({"name":"A \"B\" C"})", "name", "A \"B\" C", "A \"B\" C", 0},
        {R"({"name":"caf\u00e9 AC\/DC"})", "name", "caf\xC3\xA9 AC/DC", "caf\xC3\xA9 AC/DC", 0},
        {R"({"name":"\ud83c\udfb5 note"})", "name", "\xF0\x9F\x8E\xB5 note", "\xF0\x9F\x8E\xB5 note", 0},
        // Blanks around the colon are JSON too.
        {R"({"name" : "x"})", "name", "x", "x", 0},
        {R"({"id": 42})", "id", "", "42", 42},
        {R"({"id":"s1"})", "id", "s1", "s1", 0},
        {R"({"bitrate":"128"})", "bitrate", "128", "128", 128},
        {R"({"bitrate":128.9})", "bitrate", "", "128.9", 128},
        {R"({"bitrate":-5})", "bitrate", "", "-5", -5},
        {R"({"bitrate":99999999999})", "bitrate", "", "99999999999", INT32_MAX},
        {R"({"ok":true,"none":null})", "ok", "", "true", 0},
        {R"({"none":null})", "none", "", "", 0},
        {R"({"obj":{"x":1}})", "obj", "", "", 0},
        {R"({"other":1})", "name", "", "", 0},
        // A key inside a string value is no key.
        {R"({"note":"\"name\":\"fake\"","name":"real"})", "name", "real", "real", 0},
        // The object's own member before one of a nested value; nested when it has none.
        {R"({"market":{"name":"Market"},"name":"Station"})", "name", "Station", "Station", 0},
        {R"({"market":{"city":"Springfield"}})", "city", "Springfield", "Springfield", 0},
        // A key given twice: the first.
        {R"({"name":"first","name":"second"})", "name", "first", "first", 0},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.json);
        const Json v = ParseJsonTolerant(c.json);
        EXPECT_EQ(tav::JsonStringField(v, c.key), c.string);
        EXPECT_EQ(tav::JsonValueField(v, c.key), c.value);
        EXPECT_EQ(tav::JsonIntField(v, c.key), c.number);
    }
}

TEST(StationText, ControlCharactersLengthAndBlanks) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Jazz\tFM\r\n ", "Jazz FM"},
        {std::string("Bad\0Name\x1b[31m", 14), "Bad Name [31m"},
        {"C1\xC2\x85here", "C1 here"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"", ""},
        // Non-characters, which XML forbids, go; their neighbours stay.
        {"Non\xEF\xBF\xBF char\xEF\xBF\xBE\xEF\xBF\xBD", "Non char\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tav::CleanStationText(in), out);
    // Nor does an address keep one: it is no address to play or keep.
    EXPECT_TRUE(tav::UsableStationUrl("http://h/caf\xC3\xA9?a=b"));
    EXPECT_FALSE(tav::UsableStationUrl("http://h/x?\xEF\xBF\xBF"));
    EXPECT_FALSE(tav::UsableStationUrl("http://h/\xEF\xBF\xBEx"));
    // 100 KB names are cut, on a character boundary.
    std::string longName;
    for (int i = 0; i < 50000; ++i) longName += "\xC3\xA9";
    const std::string cut = tav::CleanStationText(longName, 301);
    EXPECT_EQ(cut.size(), 300u);
    EXPECT_EQ(cut.substr(0, 2), "\xC3\xA9");
}

// ---- XML ----

std::vector<std::string> Attributes(const std::string& xml, const char* element, const char* name) {
    std::vector<std::string> out;
    tav::XmlDoc doc = tav::ParseXmlSafely(xml);
    if (!doc) return out;
    tav::ForEachXmlElement(xmlDocGetRootElement(doc.get()), [&](const xmlNode* e) {
        if (tav::XmlName(e) == element) out.push_back(tav::XmlAttribute(e, name));
    });
    return out;
}

TEST(XmlReader, AttributesByExactNameWithEntitiesDecoded) {
    const std::string xml = R"(<opml><body>
        <outline type="audio" subtext="x" text="y"/>
        <outline type="audio" text="Rock &amp; Roll &apos;n&apos; &quot;Blues&quot; &lt;3 caf&#233;" URL="http://h/Tune.ashx?id=1&amp;fmt=pls"/>
      </body></opml>)";
    EXPECT_EQ(Attributes(xml, "outline", "text"),
              (std::vector<std::string>{"y", "Rock & Roll 'n' \"Blues\" <3 caf\xC3\xA9"}));
    EXPECT_EQ(Attributes(xml, "outline", "URL"), (std::vector<std::string>{"", "http://h/Tune.ashx?id=1&fmt=pls"}));
    EXPECT_EQ(Attributes(xml, "outline", "url"), (std::vector<std::string>{"", ""}));  // names are exact
}

TEST(XmlReader, BrokenDocumentsGiveWhatTheyHold) {
    // Recover mode: unclosed elements, a stray ampersand, text cut off.
    EXPECT_EQ(Attributes(R"(<opml><body><outline text="a"/><outline text="b & c"/><outline text="d">)", "outline",
                         "text"),
              (std::vector<std::string>{"a", "b  c", "d"}));
    const auto cut = Attributes(R"(<opml><outline text="a"/><outline text="tru)", "outline", "text");
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut[0], "a");
    EXPECT_TRUE(Attributes("{\"json\": true}", "outline", "text").empty());
    EXPECT_TRUE(Attributes("", "outline", "text").empty());
    // Nesting far past any real document ends in the parser's depth limit.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<o>";
    tav::XmlDoc doc = tav::ParseXmlSafely(deep);
    size_t depth = 0;
    if (doc)
        for (const xmlNode* n = xmlDocGetRootElement(doc.get()); n; n = n->children) ++depth;
    EXPECT_LT(depth, 5000u);
}

TEST(XmlReader, EntitiesOfTheDocumentAreNeverExpandedOrFetched) {
    tavtest::WebServer server;
    ASSERT_TRUE(server.ready());
    // A billion laughs and two external entities, one on the network, one a local file.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE opml [\n<!ENTITY l0 \"laugh\">\n";
    for (int i = 1; i <= 10; ++i) {
        bomb += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) bomb += "&l" + std::to_string(i - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "<!ENTITY net SYSTEM \"" + server.url("/entity") + "\">\n";
    bomb += "<!ENTITY local SYSTEM \"file:///etc/hostname\">\n";
    bomb += "]>\n<opml><body><outline type=\"audio\" text=\"A&l10;B\" URL=\"http://x/&net;\"/>"
            "<outline text=\"&local;\">&l10;&net;&local;</outline></body></opml>";
    const auto start = std::chrono::steady_clock::now();
    tav::XmlDoc doc = tav::ParseXmlSafely(bomb);
    std::vector<std::string> texts, bodies;
    if (doc)
        tav::ForEachXmlElement(xmlDocGetRootElement(doc.get()), [&](const xmlNode* e) {
            if (tav::XmlName(e) != "outline") return;
            texts.push_back(tav::XmlAttribute(e, "text") + "|" + tav::XmlAttribute(e, "URL"));
            bodies.push_back(tav::XmlText(e));
        });
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
    for (const std::string& t : texts) EXPECT_EQ(t.find("laugh"), std::string::npos) << t.substr(0, 80);
    for (const std::string& t : bodies) EXPECT_LT(t.size(), 100u) << t.substr(0, 80);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "AB|http://x/");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
