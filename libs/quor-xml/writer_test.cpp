// Escaping and the rebuilt start tag, checked by reading the output back.
#include <gtest/gtest.h>

#include "quor/xml/reader.h"
#include "quor/xml/writer.h"

namespace quor::xml {
namespace {

TEST(Writer, Escaping) {
  // One input with what each of the three escapers should make of it. The middle row separates
  // them: CR stays raw from escape but becomes a reference from the other two, and only
  // escape_attr writes tab and LF as references.
  struct Row {
    const char* in;
    const char* five;
    const char* text;
    const char* attr;
  };
  const Row rows[] = {
      {"A & B's \"x\" <y>", "A &amp; B&apos;s &quot;x&quot; &lt;y&gt;", "A &amp; B's \"x\" &lt;y&gt;",
       "A &amp; B&apos;s &quot;x&quot; &lt;y&gt;"},
      {"t\tn\nr\r", "t\tn\nr\r", "t\tn\nr&#13;", "t&#9;n&#10;r&#13;"},
      {"\xFF\xC3\xA9", "\xFF\xC3\xA9", "\xFF\xC3\xA9", "\xFF\xC3\xA9"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(escape(row.in), row.five);
    EXPECT_EQ(escape_text(row.in), row.text);
    EXPECT_EQ(escape_attr(row.in), row.attr);
  }
  // XML cannot carry these at all, not even as references.
  const std::string_view controls("a\0b\x1F\x7F", 5);
  // The input's length is given explicitly because a NUL would end a plain C string. The expected
  // literal is split before "b", since b is a hex digit and would otherwise join the escape \xBD.
  // The byte 0x7F is not replaced.
  for (auto f : {escape, escape_text, escape_attr}) EXPECT_EQ(f(controls), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\x7F");
}

TEST(Writer, EscapedValuesReadBackUnchanged) {
  const std::string value = "x & <y> \"q\" 'a'\t\r\nz";
  // One escaped value must fit between either kind of quote, so both quote characters have to be
  // escaped.
  const std::string doc = "<r" + std::string(" v=\"") + escape_attr(value) + "\" w='" + escape_attr(value) + "'>" +
                          escape_text(value) + "</r>";
  // The first '>' found is the tag's own end, because those inside the values were written as
  // &gt;.
  const std::string first = doc.substr(0, doc.find('>') + 1);  // the event's views point into it
  auto tag = parse_start_tag(first);
  ASSERT_TRUE(tag.ok()) << tag.error();
  EXPECT_EQ(*decode_attr(*tag->attr("v")), value);
  EXPECT_EQ(*decode_attr(*tag->attr("w")), value);
  Reader r(doc);
  ASSERT_TRUE(r.next().ok());
  EXPECT_EQ(*r.read_text(), value);
}

TEST(Writer, WithAttributeKeepsEveryOtherByte) {
  struct Row {
    const char* tag;
    const char* out;
  };
  const Row rows[] = {
      {"<cp:coreProperties xmlns:cp='urn:cp'\n  xmlns:dc=\"urn:dc\">",
       "<cp:coreProperties xmlns:cp='urn:cp'\n  xmlns:dc=\"urn:dc\" xmlns:dcterms=\"urn:t&amp;\">"},
      {"<r>", "<r xmlns:dcterms=\"urn:t&amp;\">"},
      {"<r   />", "<r xmlns:dcterms=\"urn:t&amp;\"   />"},
      {"<r a=\"1\" >", "<r a=\"1\" xmlns:dcterms=\"urn:t&amp;\" >"},
  };
  for (const auto& row : rows) {
    // With two spaces in front, the tag starts at offset 2, so offsets counted from the tag itself
    // would cut the wrong bytes.
    const std::string doc = std::string("  ") + row.tag;  // offsets inside a larger text
    Reader r(doc, [] { Options o; o.fragment = true; o.report_unclosed = false; return o; }());
    // Takes the leading spaces, so that the next event is the start tag.
    r.next().value();
    auto start = r.next();
    ASSERT_TRUE(start.ok()) << start.error();
    // The attribute goes in at attributes_end, before any trailing space: "<r   />" keeps its
    // three spaces after the new attribute.
    EXPECT_EQ(with_attribute(doc, *start, "xmlns:dcterms", "urn:t&"), row.out);
    EXPECT_TRUE(parse_start_tag(with_attribute(doc, *start, "xmlns:dcterms", "urn:t&")).ok());
  }
}

TEST(Writer, FreshMarkup) {
  EXPECT_EQ(element("dcterms:modified", "2024-01-02T03:04:05Z", {{"xsi:type", "dcterms:W3CDTF"}}),
            "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-01-02T03:04:05Z</dcterms:modified>");
  // Element text goes through escape, not escape_text, so the apostrophe becomes a reference here.
  EXPECT_EQ(element("dc:creator", "O'Brien & Co"), "<dc:creator>O&apos;Brien &amp; Co</dc:creator>");
  EXPECT_EQ(start_tag("a", {{"x", "\"<"}}, true), "<a x=\"&quot;&lt;\"/>");
  EXPECT_EQ(end_tag("p:sp"), "</p:sp>");
}

}  // namespace
}  // namespace quor::xml
