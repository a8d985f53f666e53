// What callers of the tokenizer see: event sequences with their exact bytes, error texts with offsets,
// decoded text, namespace maps and the walking helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quor/xml/namespaces.h"
#include "quor/xml/reader.h"

namespace quor::xml {
namespace {

// There is no default branch, so a compiler that checks enum switches can point out a missing
// kind. The return at the bottom serves values outside the enum.
const char* kind_name(EventKind k) {
  switch (k) {
    case EventKind::Bom: return "bom";
    case EventKind::Declaration: return "decl";
    case EventKind::StartTag: return "start";
    case EventKind::EndTag: return "end";
    case EventKind::Text: return "text";
    case EventKind::Reference: return "ref";
    case EventKind::CData: return "cdata";
    case EventKind::Comment: return "comment";
    case EventKind::ProcessingInstruction: return "pi";
    case EventKind::Doctype: return "doctype";
    case EventKind::End: return "eof";
  }
  return "?";
}

// All events up to End, or the error text.
struct Walk {
  std::vector<Event> events;
  std::string error;
};

// Stops at the first failure and keeps the events read before it. End is not stored, so the list
// holds just the events that cover input bytes.
Walk walk(std::string_view input, Options o = {}) {
  Walk w;
  Reader r(input, o);
  while (true) {
    auto ev = r.next();
    if (!ev.ok()) {
      w.error = ev.error();
      return w;
    }
    if (ev->kind == EventKind::End) return w;
    w.events.push_back(std::move(ev.value()));
  }
}

// "kind:raw" per event, joined by "|": short enough to read in a table.
std::string shape(const Walk& w) {
  std::string out;
  for (const auto& e : w.events) {
    if (!out.empty()) out += '|';
    out += kind_name(e.kind);
    out += ':';
    out += e.raw;
  }
  return out;
}

// Each sample has to parse without error, both with and without split references. Between them
// they cover markup characters inside quotes, comments and CDATA, mixed line ends and spacing, and
// text bytes that are not UTF-8.
const char* const kSamples[] = {
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:p="urn:p" xmlns:r="urn:r">
  <p:cSld><p:spTree>
    <p:sp><p:nvSpPr><p:cNvPr id="2" name='Title &amp; "quote"'/></p:nvSpPr>
      <p:txBody><a:p><a:r><a:rPr lang="en-US" sz="2400"/><a:t>x &lt; y &#x2264; z&#10;</a:t></a:r></a:p></p:txBody>
    </p:sp>
  </p:spTree></p:cSld>
  <!-- a comment with -- dashes and <tags> -->
  <?mso-application progid="PowerPoint.Slide"?>
  <a:t><![CDATA[a ]] b ]]]></a:t>
</p:sld>
)",
    "\xEF\xBB\xBF<?xml version='1.0'?><r a = \"1\"\tb='>'\n/>",
    "<!DOCTYPE r [<!ENTITY e \"]>\"> <!-- ] --> <?pi ]?>]><r>&amp;</r>",
    "<r>\r\n\xFF\xFE raw bytes kept\xC3</r>",
    "<a><b></b ><c/></a   >",
};

TEST(Reader, ConcatenatedRawSlicesGiveTheInput) {
  for (std::string_view s : kSamples) {
    // Splitting cuts text at each reference, so the events differ between the two runs while the
    // joined bytes must not.
    for (bool split : {false, true}) {
      Options o;
      o.split_references = split;
      Walk w = walk(s, o);
      ASSERT_EQ(w.error, "") << s;
      std::string joined;
      // Each event has to begin where the previous one ended, which rules out gaps and overlaps.
      // The joined text at the end also reveals bytes lost behind the last event.
      std::size_t expected_begin = 0;
      for (const auto& e : w.events) {
        EXPECT_EQ(e.begin, expected_begin) << s;
        EXPECT_EQ(s.substr(e.begin, e.end - e.begin), e.raw);
        expected_begin = e.end;
        joined += e.raw;
      }
      EXPECT_EQ(joined, s);
    }
  }
}

TEST(Reader, EventSequences) {
  struct Row {
    const char* input;
    const char* shape;
  };
  // The rows put a '>' in quotes, a lone "]]" in CDATA and a comment with no content, places where
  // a scanner could stop too early. References stay undecoded in raw.
  const Row rows[] = {
      {"<a/>", "start:<a/>"},
      {"<?xml version=\"1.0\"?>\n<a>t</a>", "decl:<?xml version=\"1.0\"?>|text:\n|start:<a>|text:t|end:</a>"},
      {"<a x='>' y=\"'\">&lt;</a>", "start:<a x='>' y=\"'\">|text:&lt;|end:</a>"},
      {"<a><![CDATA[x]]y]]]></a>", "start:<a>|cdata:<![CDATA[x]]y]]]>|end:</a>"},
      {"<!--c--><a><!----></a><?p d?>", "comment:<!--c-->|start:<a>|comment:<!---->|end:</a>|pi:<?p d?>"},
      {"<!DOCTYPE a SYSTEM \"http://x/y.dtd\"><a/>", "doctype:<!DOCTYPE a SYSTEM \"http://x/y.dtd\">|start:<a/>"},
      {"\xEF\xBB\xBF<a/>", "bom:\xEF\xBB\xBF|start:<a/>"},
  };
  for (const auto& row : rows) EXPECT_EQ(shape(walk(row.input)), row.shape) << row.input;
}

TEST(Reader, StartTagDetails) {
  // The double space, the single quotes, the '>' in a value and the space before the close each
  // have to survive without shifting an offset.
  Walk w = walk("<p:cNvPr  id=\"2\" r:embed='rId&amp;7' descr=\"a>b\" />");
  ASSERT_EQ(w.error, "");
  ASSERT_EQ(w.events.size(), 1u);
  const Event& e = w.events[0];
  EXPECT_EQ(e.name, "p:cNvPr");
  EXPECT_EQ(e.local(), "cNvPr");
  EXPECT_TRUE(e.self_closing);
  ASSERT_EQ(e.attributes.size(), 3u);
  EXPECT_EQ(e.attributes[1].name, "r:embed");
  EXPECT_EQ(e.attributes[1].value, "rId&amp;7");
  EXPECT_EQ(e.attributes[1].quote, '\'');
  EXPECT_EQ(e.attributes[2].value, "a>b");
  EXPECT_EQ(e.attr_local("embed"), "rId&amp;7");
  // attr wants the name with its prefix, while attr_local above finds the same attribute without
  // it.
  EXPECT_EQ(e.attr("embed"), std::nullopt);
  EXPECT_EQ(e.attr("r:embed"), "rId&amp;7");
  // An added attribute goes right after the last one, before the space in front of "/>".
  EXPECT_EQ(e.attributes_end, std::string_view("<p:cNvPr  id=\"2\" r:embed='rId&amp;7' descr=\"a>b\"").size());
}

TEST(Reader, Depths) {
  Walk w = walk("<r><a>t<b/></a></r>");
  std::vector<std::size_t> depths;
  for (const auto& e : w.events) depths.push_back(e.depth);
  // In order: r at 0, a at 1, the text at 2, b at 2, then the end tags of a at 1 and r at 0. Text
  // counts the element that holds it, and a tag does not count its own.
  EXPECT_EQ(depths, (std::vector<std::size_t>{0, 1, 2, 2, 1, 0}));
}

TEST(Reader, MalformedInputIsRefusedWithItsOffset) {
  struct Row {
    const char* input;
    const char* error;
  };
  // Two conventions for offsets show in these rows. A construct that is never finished is reported
  // where it begins, as the open tag "<a x='1" at byte 0. A wrong byte is reported where it
  // stands, as the unquoted 1 in "<a x=1/>" at byte 5. Elements left open and a missing root are
  // reported at the end of the input.
  const Row rows[] = {
      {"<a><b></a>", "XML error at byte 6: end tag </a> does not match <b> opened at byte 3"},
      {"<a>", "XML error at byte 3: unclosed element <a> opened at byte 0"},
      {"<a><b>", "XML error at byte 6: unclosed element <b> opened at byte 3"},
      {"</a>", "XML error at byte 0: end tag </a> without an open element"},
      {"", "XML error at byte 0: no root element"},
      {"  <!-- c -->", "XML error at byte 12: no root element"},
      {"<a/><b/>", "XML error at byte 4: a second root element <b>"},
      {"<a/>x", "XML error at byte 4: text outside the root element"},
      {"x<a/>", "XML error at byte 0: text outside the root element"},
      {"<a x=\"1\" x='2'/>", "XML error at byte 9: repeated attribute x in tag <a>"},
      {"<a x=1/>", "XML error at byte 5: value of attribute x not quoted"},
      {"<a x/>", "XML error at byte 4: attribute x has no value"},
      {"<a x='1'y='2'/>", "XML error at byte 8: no whitespace before an attribute in tag <a>"},
      {"<a x='<'/>", "XML error at byte 6: '<' in the value of attribute x"},
      {"<a x='&'/>", "XML error at byte 6: '&' not followed by a reference in attribute x"},
      {"<a x='1", "XML error at byte 0: start tag <a> not closed"},
      {"<a>&</a>", "XML error at byte 3: '&' not followed by a reference"},
      {"<a>&#;</a>", "XML error at byte 3: '&' not followed by a reference"},
      {"<a>&amp</a>", "XML error at byte 3: '&' not followed by a reference"},
      {"<1a/>", "XML error at byte 0: '<' not followed by a name"},
      {"< a/>", "XML error at byte 0: '<' not followed by a name"},
      {"<a / >", "XML error at byte 3: '/' not followed by '>' in tag <a>"},
      {"<a></a x>", "XML error at byte 7: unexpected 'x' in end tag </a>"},
      {"<a \x01/>", "XML error at byte 3: unexpected byte 0x01 in tag <a>"},
      {"<a\xC3/>", "XML error at byte 1: invalid UTF-8 in a name"},
      {"<a b\xFF='1'/>", "XML error at byte 3: invalid UTF-8 in a name"},
      {"<a><!-- x</a>", "XML error at byte 3: comment not closed"},
      {"<a><![CDATA[x]]</a>", "XML error at byte 3: CDATA section not closed"},
      {"<![CDATA[x]]><a/>", "XML error at byte 0: CDATA section outside the root element"},
      {"<a><!ELEMENT a ANY></a>", "XML error at byte 3: unknown markup declaration"},
      {" <?xml version='1.0'?><a/>", "XML error at byte 1: XML declaration not at the start of the input"},
      {"<a><?XML x?></a>", "XML error at byte 3: reserved processing instruction target XML"},
      {"<a><?pi</a>", "XML error at byte 3: processing instruction not closed"},
      {"<a/><!DOCTYPE a>", "XML error at byte 4: doctype after the root element"},
      {"<!DOCTYPE a><!DOCTYPE a><a/>", "XML error at byte 12: a second doctype"},
      {"<!DOCTYPE a [<!ENTITY x 'y'>", "XML error at byte 0: doctype not closed"},
      {"<!DOCTYPE a \"unclosed><a/>", "XML error at byte 0: doctype not closed"},
      {"<!DOCTYPE>", "XML error at byte 0: doctype without a root name"},
  };
  for (const auto& row : rows) {
    Walk w = walk(row.input);
    EXPECT_EQ(w.error, row.error) << row.input;
  }
}

TEST(Reader, RepeatedAttributeAmongMany) {
  std::string tag = "<a";
  // Forty attributes are more than the 16 that first_repeated compares pair by pair, so this test
  // goes through its set.
  for (int i = 0; i < 40; ++i) tag += " a" + std::to_string(i) + "=''";
  // The same tag without a repetition must pass, which shows that the set does not report distinct
  // names.
  EXPECT_EQ(walk(tag + "/>").error, "");
  // One more than the length, to step over the space in front of the repeated name.
  std::size_t at = tag.size() + 1;
  EXPECT_EQ(walk(tag + " a7='x'/>").error, "XML error at byte " + std::to_string(at) + ": repeated attribute a7 in tag <a>");
}

TEST(Reader, ErrorIsStickyAndCarriesItsOffset) {
  Reader r("<a><b></c></a>");
  // The two start tags are fine; the third call meets "</c>" at byte 6 while b is open.
  ASSERT_TRUE(r.next().ok());
  ASSERT_TRUE(r.next().ok());
  auto bad = r.next();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(r.error_offset(), 6u);
  // Asking again must give the same text and not go on to the "</a>" behind the bad tag.
  auto again = r.next();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), bad.error());
}

TEST(Reader, LongNamesAreShortenedInMessages) {
  std::string name(100000, 'n');
  Walk w = walk("<" + name + ">");
  // The input is 100000 letters plus the two angle brackets, which gives byte 100002. The message
  // shows 64 letters of the name.
  EXPECT_EQ(w.error, "XML error at byte 100002: unclosed element <" + std::string(64, 'n') +
                         "...> opened at byte 0");
}

TEST(Reader, Options) {
  struct Row {
    const char* input;
    Options options;
    const char* shape;  // events when the input is accepted
    const char* error;
  };
  Options fragment;
  fragment.fragment = true;
  Options loose_ends;
  loose_ends.check_end_tags = false;
  Options open_ok;
  open_ok.report_unclosed = false;
  Options split;
  split.split_references = true;
  // In the failing row "</b>" closes a because names are not compared, so the "</a>" at byte 7
  // finds nothing open. The fragment rows show that several roots, outer text and empty input are
  // all accepted.
  const Row rows[] = {
      {"x<a/><b/>y", fragment, "text:x|start:<a/>|start:<b/>|text:y", ""},
      {"", fragment, "", ""},
      {"<a><b></a></a>", loose_ends, "start:<a>|start:<b>|end:</a>|end:</a>", ""},
      {"<a></b></a>", loose_ends, "", "XML error at byte 7: end tag </a> without an open element"},
      {"<a><b>t", open_ok, "start:<a>|start:<b>|text:t", ""},
      {"<a>x&amp;&#65;y</a>", split, "start:<a>|text:x|ref:&amp;|ref:&#65;|text:y|end:</a>", ""},
  };
  for (const auto& row : rows) {
    Walk w = walk(row.input, row.options);
    EXPECT_EQ(w.error, row.error) << row.input;
    // A row that expects an error leaves its shape empty, so the events are compared for accepted
    // input alone.
    if (!*row.error) {
      EXPECT_EQ(shape(w), row.shape) << row.input;
    }
  }
  Reader r("<a><b>", open_ok);
  while (r.next()->kind != EventKind::End) {
  }
  // The End event does not clear the stack: a and b still count as open.
  EXPECT_EQ(r.depth(), 2u);
  Walk refs = walk("<a>&amp;&#x41;</a>", split);
  // The name of a reference event comes without the '&' and the ';', in the form that
  // resolve_reference takes.
  EXPECT_EQ(refs.events[1].name, "amp");
  EXPECT_EQ(refs.events[2].name, "#x41");
}

TEST(Reader, NestingLimit) {
  // Opening tags take three bytes each, so the first one past a limit of n begins at byte 3 * n.
  auto nested = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "<a>";
    for (std::size_t i = 0; i < n; ++i) s += "</a>";
    return s;
  };
  // A depth equal to the limit is still accepted.
  EXPECT_EQ(walk(nested(kDefaultMaxDepth)).error, "");
  // The limit is 256, and 256 * 3 = 768 is where the 257th tag begins.
  EXPECT_EQ(walk(nested(kDefaultMaxDepth + 1)).error,
            "XML error at byte 768: elements nested deeper than 256 levels");
  Options deep;
  deep.max_depth = 2;
  // c closes itself and would never be on the stack, yet it is refused at byte 6 because two
  // elements are already open.
  EXPECT_EQ(walk("<a><b><c/></b></a>", deep).error, "XML error at byte 6: elements nested deeper than 2 levels");

  // A hostile part of a million open tags fails without recursion (a recursive reader overflows the stack).
  std::string hostile;
  // The refusal comes at the first tag beyond the default limit, so nearly all of this input is
  // never scanned.
  for (int i = 0; i < 1000000; ++i) hostile += "<a>";
  EXPECT_NE(walk(hostile).error, "");
}

TEST(Reader, DoctypeEntitiesAreNeverExpanded) {
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
  // Each level names the one below it ten times, so full expansion of lol9 would give 10 to the
  // power of 9 copies of "lol".
  for (int i = 1; i <= 9; ++i) {
    laughs += " <!ENTITY lol" + std::to_string(i) + " \"";
    // The first level refers to the plain "lol" entity, which has no number.
    for (int j = 0; j < 10; ++j) laughs += "&lol" + std::string(i == 1 ? "" : std::to_string(i - 1)) + ";";
    laughs += "\">\n";
  }
  // The second entity points to an outside file. Both references must be treated as undefined, as
  // nothing from the doctype is stored.
  laughs += " <!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n<lolz>&lol9;&ext;</lolz>";

  Walk w = walk(laughs);
  ASSERT_EQ(w.error, "");
  // The line break behind the XML declaration is an event of its own, so the doctype is at index
  // 2. Another line break and the start tag follow, which puts the root's text at index 5.
  ASSERT_EQ(w.events[2].kind, EventKind::Doctype);
  EXPECT_EQ(w.events[2].name, "lolz");
  EXPECT_EQ(w.events[5].raw, "&lol9;&ext;");

  Reader strict(laughs);
  // Five events lead up to and include the start tag of the root, so read_text begins inside it.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(strict.next().ok());
  auto text = strict.read_text();
  ASSERT_FALSE(text.ok());
  // The strict call stops at the first undefined reference and does not get to the second.
  EXPECT_EQ(text.error(), "XML error at byte " + std::to_string(laughs.find("&lol9;")) + ": undefined entity &lol9;");

  Reader lossy(laughs);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(lossy.next().ok());
  auto dropped = lossy.read_text_lossy();
  ASSERT_TRUE(dropped.ok());
  // Both references are left out, and the element holds nothing else.
  EXPECT_EQ(*dropped, "");
}

TEST(Reader, RootPrefixesComeFromTheRootOnly) {
  // cp is declared twice in this tag, which makes it a repeated attribute.
  Reader r(
      "<cp:coreProperties xmlns=\"urn:default\" xmlns:cp=\"urn:cp\" xmlns:dc=\"urn:dc&amp;\" xmlns:cp=\"urn:x\">"
      "<dc:title xmlns:t=\"urn:t\">x</dc:title></cp:coreProperties>");
  // A repeated attribute is refused, so the later-wins rule is checked on distinct prefixes below.
  EXPECT_FALSE(r.next().ok());

  Reader ok("<r xmlns=\"urn:d\" xmlns:a=\"urn:a&amp;\" xmlns:b=\"urn:a&amp;\" XMLNS:c=\"urn:c\"><x xmlns:t=\"urn:t\"/></r>");
  ASSERT_TRUE(ok.next().ok());
  // Reads x, whose own declaration of t must not show up in the root's map.
  ASSERT_TRUE(ok.next().ok());
  // The default namespace is left out, and so is XMLNS:c, because the match is case-sensitive.
  // References in the values stay undecoded.
  const std::map<std::string, std::string> want = {{"a", "urn:a&amp;"}, {"b", "urn:a&amp;"}};
  EXPECT_EQ(ok.root_prefixes(), want);

  // Two prefixes share a URI, and one URI holds a byte that is not UTF-8. The map keeps the later
  // prefix b and has U+FFFD, the bytes EF BF BD, in place of the bad byte; the accented prefix is
  // valid and stays.
  auto tag = parse_start_tag("<r xmlns=\"urn:d\" xmlns:a=\"urn:1\" xmlns:b=\"urn:1\" xmlns:\xC3\xA9=\"urn:\xFF\"/>");
  ASSERT_TRUE(tag.ok());
  EXPECT_EQ(uri_map(tag->attributes),
            (std::map<std::string, std::string>{{"urn:1", "b"}, {"urn:\xEF\xBF\xBD", "\xC3\xA9"}}));
  EXPECT_EQ(default_namespace(tag->attributes), "urn:d");
}

TEST(Reader, SkipAndReadText) {
  const std::string_view doc =
      "<r><a:t>x &amp; <b>y<c/></b><![CDATA[<z>]]></a:t><skip><deep><deeper/></deep></skip><e/><f>&bogus;</f></r>";
  Reader r(doc);
  ASSERT_TRUE(r.next().ok());                      // <r>
  ASSERT_EQ(r.next()->name, "a:t");
  // The element is a:t, so this matches by local name, and the innermost element counts as well.
  EXPECT_TRUE(r.inside("t"));
  auto text = r.read_text();
  ASSERT_TRUE(text.ok()) << text.error();
  // The text of the nested b is included, the self-closing c neither adds text nor ends the
  // reading, and the CDATA part is taken literally.
  EXPECT_EQ(*text, "x & y<z>");
  // read_text has consumed the end tag of a:t, so just r is open and the next event is its
  // following child.
  EXPECT_EQ(r.depth(), 1u);
  ASSERT_EQ(r.next()->name, "skip");
  auto end = r.skip_element();
  ASSERT_TRUE(end.ok());
  // The deeper end tags are passed over; the one returned belongs to the element whose start tag
  // was read last.
  EXPECT_EQ(end->raw, "</skip>");
  EXPECT_EQ(doc.substr(end->end - 7, 7), "</skip>");
  auto e = r.next();
  ASSERT_TRUE(e->self_closing);
  auto same = r.skip_element();  // nothing to skip for <e/>: the parent stays open
  EXPECT_EQ(same->raw, "<e/>");
  EXPECT_EQ(r.depth(), 1u);
  ASSERT_EQ(r.next()->name, "f");
  // The offset counts from the start of the document, although the text is decoded piece by piece.
  EXPECT_EQ(r.read_text().error(), "XML error at byte " + std::to_string(doc.find("&bogus;")) +
                                       ": undefined entity &bogus;");
}

TEST(Reader, ParseStartTag) {
  struct Row {
    const char* tag;
    const char* error;
  };
  // A start tag is accepted whether or not it closes itself, and no end tag is asked for. Errors
  // inside the tag come from the reader, the other two kinds from parse_start_tag itself.
  const Row rows[] = {
      {"<a x='1'>", ""},
      {"<a/>", ""},
      {"<a x='1'>junk", "XML error at byte 9: bytes after the start tag"},
      {"</a>", "XML error at byte 0: not a start tag"},
      {"text", "XML error at byte 0: not a start tag"},
      {"<a x='1' x='2'>", "XML error at byte 9: repeated attribute x in tag <a>"},
      {"<a x='1'", "XML error at byte 0: start tag <a> not closed"},
  };
  for (const auto& row : rows) {
    auto r = parse_start_tag(row.tag);
    EXPECT_EQ(r.ok() ? std::string() : r.error(), row.error) << row.tag;
  }
}

TEST(Names, QualifiedNameParts) {
  struct Row {
    const char* q;
    const char* prefix;
    const char* local;
    const char* last;
  };
  // The three-part name is where the last two columns differ. ":b" has an empty prefix, just as
  // "b" has, but its local part still leaves the colon out.
  const Row rows[] = {
      {"a:b", "a", "b", "b"}, {"b", "", "b", "b"}, {"a:b:c", "a", "b:c", "c"}, {":b", "", "b", "b"}};
  for (const auto& row : rows) {
    EXPECT_EQ(prefix(row.q), row.prefix);
    EXPECT_EQ(local_name(row.q), row.local);
    EXPECT_EQ(local_name_after_last(row.q), row.last);
  }
}

TEST(Decode, References) {
  struct Row {
    const char* raw;
    const char* text;  // decode_text, or its error
    const char* lossy;
  };
  // "&#X43;" fails at byte 11, because the references before it take 5 and 6 bytes, and lossy
  // decoding drops just its '&'. 4294967361 is 2 to the power of 32 plus 65, so a 32-bit sum that
  // wrapped would wrongly give "A". D800 is a surrogate, and 110000 is one past the last code
  // point. Line ends become a single line feed, while bytes that are not UTF-8 pass through
  // unchanged.
  const Row rows[] = {
      {"a&lt;b&gt;c&amp;d&apos;e&quot;f", "a<b>c&d'e\"f", "a<b>c&d'e\"f"},
      {"&#65;&#x42;&#X43;", "XML error at byte 11: '&' not followed by a reference", "AB#X43;"},
      {"&#x1F600;&#233;", "\xF0\x9F\x98\x80\xC3\xA9", "\xF0\x9F\x98\x80\xC3\xA9"},
      {"&#0;", "XML error at byte 0: bad character reference &#0;", ""},
      {"&#xD800;", "XML error at byte 0: bad character reference &#xD800;", ""},
      {"&#x110000;", "XML error at byte 0: bad character reference &#x110000;", ""},
      {"&#4294967361;", "XML error at byte 0: bad character reference &#4294967361;", ""},
      {"x&nbsp;y", "XML error at byte 1: undefined entity &nbsp;", "xy"},
      {"a & b", "XML error at byte 2: '&' not followed by a reference", "a  b"},
      {"l1\r\nl2\rl3\n", "l1\nl2\nl3\n", "l1\nl2\nl3\n"},
      {"\xFF\xFE", "\xFF\xFE", "\xFF\xFE"},
  };
  for (const auto& row : rows) {
    auto d = decode_text(row.raw);
    EXPECT_EQ(d.ok() ? *d : d.error(), row.text) << row.raw;
    EXPECT_EQ(decode_text_lossy(row.raw), row.lossy) << row.raw;
  }
  // A literal tab or line break in an attribute becomes a space, with CR LF counted as one break.
  // The same characters written as references are kept.
  EXPECT_EQ(*decode_attr("a\tb\r\nc\nd&#10;&#9;"), "a b c d\n\t");
  // The undefined reference is dropped and the tab becomes a space.
  EXPECT_EQ(decode_attr_lossy("&x;\t"), " ");
  EXPECT_EQ(resolve_reference("#x9"), "\t");
  // A number sign without digits is no reference, with or without the x. Entity names are
  // case-sensitive, so AMP is unknown.
  EXPECT_EQ(resolve_reference("#"), std::nullopt);
  EXPECT_EQ(resolve_reference("#x"), std::nullopt);
  EXPECT_EQ(resolve_reference("AMP"), std::nullopt);
}

}  // namespace
}  // namespace quor::xml

namespace {

TEST(NamespaceScope, BindsPrefixesWhereTheyStand) {
  // b binds r anew and c inherits that. d follows the end of b, so it must see the outer binding
  // again.
  const std::string doc = R"(<a xmlns:r="urn:one" xmlns="urn:d"><b xmlns:r="urn:&amp;two"><c/></b><d/></a>)";
  quor::xml::Reader reader(doc);
  quor::xml::NamespaceScope scope;
  std::vector<std::string> seen;
  while (true) {
    auto ev = reader.next();
    ASSERT_TRUE(ev);
    if (ev->kind == quor::xml::EventKind::End) break;
    if (ev->is_start()) {
      scope.push(*ev);
      // Each entry holds the element name and then what r, the default namespace and the
      // undeclared q stand for, with "-" for no binding.
      seen.push_back(std::string(ev->name) + ":" + std::string(scope.uri("r").value_or("-")) + ":" +
                     std::string(scope.uri("").value_or("-")) + ":" + std::string(scope.uri("q").value_or("-")));
      // No end event follows a self-closing tag, so its scope has to be closed here to keep push
      // and pop paired.
      if (ev->self_closing) scope.pop();
    } else if (ev->is_end()) {
      scope.pop();
    }
  }
  // The value for b is decoded, "urn:&two", unlike those that prefix_map returns.
  EXPECT_EQ(seen, (std::vector<std::string>{"a:urn:one:urn:d:-", "b:urn:&two:urn:d:-", "c:urn:&two:urn:d:-",
                                            "d:urn:one:urn:d:-"}));
  // By now each scope has been popped, so the xml prefix resolves without a declaration.
  EXPECT_EQ(scope.uri("xml"), quor::xml::kXmlNamespace);
}

}  // namespace
