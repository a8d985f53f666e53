// Property stamping of PowerPoint packages: the core and extended-properties rewrites as tables of parts,
// the fresh texts, and whole packages made by python's zipfile or built here, read back by python.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quor/container/office_props.h"
#include "quor/container/zip_end.h"
#include "quor/container/zip_reader.h"
#include "quor/xml/reader.h"
#include "quor/zip/pack.h"
#include "quor/zip/reader.h"
#include "quor/zip/sink.h"
#include "quor/zip/writer.h"
#include "test/zip_builder.h"

namespace {

using namespace quor::container;
using namespace quor::container::meta;

// These are held as std::string so the texts below can be joined with +. They must stay above
// kRoot, because globals in one source file are initialised from top to bottom.
const std::string CP(kCorePropertiesNamespace);
const std::string DC(kDublinCoreNamespace);
const std::string DT(kDcTermsNamespace);
const std::string XSI(kSchemaInstanceNamespace);
const std::string EP(kExtendedPropertiesNamespace);
// The same time is spelled out in kMod and in many expected texts, so a new value here has to be
// changed there too.
constexpr std::string_view kNow = "2024-05-06T07:08:09Z";
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// The usual root with all four namespaces the rewrite needs.
const std::string kRoot = "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"" + DC + "\" xmlns:dcterms=\"" + DT +
                          "\" xmlns:xsi=\"" + XSI + "\">";
const std::string kEnd = "</cp:coreProperties>";
// The element exactly as the rewrite writes it for kNow. Used in an input, it is already up to
// date, so the case shows only the other changes.
const std::string kMod = "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-05-06T07:08:09Z</dcterms:modified>";
// With no saver given, the rewrite writes an open and a close tag with nothing between, not a
// self-closing tag. The comparisons are byte for byte, so the form matters.
const std::string kNoSaver = "<cp:lastModifiedBy></cp:lastModifiedBy>";

// Puts the body between the usual root tag and its end tag. With all four namespaces bound there,
// a rewrite has no declaration to add, and a case differs only in its children.
std::string core(const std::string& body) { return kRoot + body + kEnd; }

// Title, creator, created and saver are left unset. An unset title, creator or created leaves the
// document's own alone, but an unset saver still empties lastModifiedBy.
CoreProps now_only() { return CoreProps{.modified = kNow}; }

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
// The view borrows the string. A temporary passed in lives only to the end of the full expression,
// so the view must not be kept beyond it.
std::string_view view_of(const std::string& s) { return (s); }

// The raw entries of a whole package, found as every reader finds them: through the strict end check.
quor::Result<std::vector<quor::zip::RawEntry>> raw_entries(std::string_view package) {
  // An archive may have bytes in front of it. The bounds say where it starts and ends and where
  // its directory lies, and a failure here is handed on as the caller's error.
  auto bounds = quor::container::zip_end::bounds(package);
  if (!bounds) return std::move(bounds).take_error();
  // Only the slice from start to end is passed on, so anything in front of the archive is already
  // cut off when the entries are read.
  return quor::zip::read_raw_entries(package.substr(bounds->start, bounds->end - bounds->start), bounds->directory);
}

// The output must be a document the strict reader takes whole.
void expect_well_formed(const std::string& xml) {
  // The reader reports errors as it goes, so a fault near the end shows only if each event up to
  // End is pulled. A failed ASSERT leaves this helper, not the test that called it.
  quor::xml::Reader r(xml);
  for (;;) {
    auto ev = r.next();
    ASSERT_TRUE(ev.ok()) << ev.error() << "\n" << xml;
    if (ev->kind == quor::xml::EventKind::End) break;
  }
}

// The root binds only cp and dc, so the added modified element needs dcterms and xsi. Both
// declarations are appended to the root tag, while creator and lastModifiedBy are replaced where
// they stand. No created date is given, so none appears.
TEST(CoreXml, NewCreatorNoSaverNoCreated) {
  const std::string in = kDecl + "\n<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"" + DC +
                         "\"><dc:creator>Ann Old</dc:creator><cp:lastModifiedBy>Ann Old</cp:lastModifiedBy>" + kEnd;
  auto out = rewrite_core_xml(in, {.modified = kNow, .creator = "Bea New"});
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(*out, kDecl + "\n<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"" + DC + "\" xmlns:dcterms=\"" + DT +
                      "\" xmlns:xsi=\"" + XSI + "\"><dc:creator>Bea New</dc:creator>" + kNoSaver + kMod + kEnd);
}

// Fields already present are replaced in place. Missing ones go just before the root's end tag,
// with title first, then creator, lastModifiedBy and the date. An input holding only kMod that is
// given a title therefore ends as kMod, title, empty lastModifiedBy.
TEST(CoreXml, Rewrites) {
  // Binds the two date namespaces to t and i, so an added element has to be written as t:modified
  // with i:type. The type's value takes the prefix as well: t:W3CDTF.
  const std::string t_i_root = "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"" + DC + "\" xmlns:t=\"" + DT +
                               "\" xmlns:i=\"" + XSI + "\">";
  // Left without its closing bracket so that cases can append further attributes or a space before
  // it.
  const std::string cp_dc = "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"" + DC + "\"";
  const std::string dcterms_decl = " xmlns:dcterms=\"" + DT + "\"";
  const std::string created_old = "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2001-02-03T04:05:06Z</dcterms:created>";
  // Prefix clashes are settled one letter at a time. With dc, xsi and xsix bound to other
  // namespaces, dc becomes dcx, and xsi becomes xsixx because xsix is taken too. dcterms is free
  // and is used as it is.
  struct Case {
    const char* what;
    std::string in;
    CoreProps props;
    // The whole output byte for byte, so comments, whitespace and attribute quoting outside the
    // replaced fields are checked too.
    std::string want;
  } cases[] = {
      {"a saver absent empties lastModifiedBy", core("<cp:lastModifiedBy>Ann</cp:lastModifiedBy>" + kMod), now_only(),
       core(kNoSaver + kMod)},
      {"a saver given replaces the name", core("<cp:lastModifiedBy>Ann</cp:lastModifiedBy>" + kMod),
       {.modified = kNow, .last_modified_by = "Cy"}, core("<cp:lastModifiedBy>Cy</cp:lastModifiedBy>" + kMod)},
      {"added elements use the root's prefixes", t_i_root + kEnd, now_only(),
       t_i_root + kNoSaver + "<t:modified i:type=\"t:W3CDTF\">2024-05-06T07:08:09Z</t:modified>" + kEnd},
      {"xsi bound elsewhere gets x appended",
       cp_dc + dcterms_decl + " xmlns:xsi=\"urn:other\">" + kEnd, now_only(),
       cp_dc + dcterms_decl + " xmlns:xsi=\"urn:other\" xmlns:xsix=\"" + XSI + "\">" + kNoSaver +
           "<dcterms:modified xsix:type=\"dcterms:W3CDTF\">2024-05-06T07:08:09Z</dcterms:modified>" + kEnd},
      {"prefix clashes append x as often as needed",
       "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"urn:a\" xmlns:xsi=\"urn:b\" xmlns:xsix=\"urn:c\">" + kEnd,
       {.modified = kNow, .title = "T"},
       "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"urn:a\" xmlns:xsi=\"urn:b\" xmlns:xsix=\"urn:c\" xmlns:dcx=\"" +
           DC + "\" xmlns:dcterms=\"" + DT + "\" xmlns:xsixx=\"" + XSI + "\"><dcx:title>T</dcx:title>" + kNoSaver +
           "<dcterms:modified xsixx:type=\"dcterms:W3CDTF\">2024-05-06T07:08:09Z</dcterms:modified>" + kEnd},
      // The namespace urn:o is last declared as o, but dc is still declared: reusing it would repeat the attribute.
      {"a prefix whose namespace is redeclared is still taken",
       "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"urn:o\" xmlns:o=\"urn:o\"" + dcterms_decl + " xmlns:xsi=\"" +
           XSI + "\"><dc:title>other</dc:title>" + kEnd,
       {.modified = kNow, .title = "T"},
       "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"urn:o\" xmlns:o=\"urn:o\"" + dcterms_decl + " xmlns:xsi=\"" +
           XSI + "\" xmlns:dcx=\"" + DC + "\"><dc:title>other</dc:title><dcx:title>T</dcx:title>" + kNoSaver + kMod + kEnd},
      // Neither an empty prefix nor one that cannot start a name can be written on a new element.
      {"unusable prefixes are passed over",
       "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:=\"" + DC + "\" xmlns:-t=\"" + DT + "\" xmlns:xsi=\"" + XSI +
           "\">" + kEnd,
       {.modified = kNow, .title = "T"},
       "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:=\"" + DC + "\" xmlns:-t=\"" + DT + "\" xmlns:xsi=\"" + XSI +
           "\" xmlns:dc=\"" + DC + "\"" + dcterms_decl + "><dc:title>T</dc:title>" + kNoSaver + kMod + kEnd},
      {"declarations go after the last attribute, before the space", cp_dc + " >" + kEnd, now_only(),
       cp_dc + dcterms_decl + " xmlns:xsi=\"" + XSI + "\" >" + kNoSaver + kMod + kEnd},
      {"no created given: an existing one stays and none is added", core(created_old + kMod), now_only(),
       core(created_old + kMod + kNoSaver)},
      {"no created given and none there: none added", core(kMod), now_only(), core(kMod + kNoSaver)},
      {"a created date alone is kept as given", core(created_old + kMod), {.modified = kNow, .created = "2024-01-31"},
       core("<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-01-31</dcterms:created>" + kMod + kNoSaver)},
      {"a created that is no time becomes modified", core(kMod), {.modified = kNow, .created = "yesterday"},
       core(kMod + kNoSaver + "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-05-06T07:08:09Z</dcterms:created>")},
      {"a replaced element keeps its start tag",
       core("<dcterms:modified xsi:type=\"dcterms:W3CDTF\" data-x='1'>2000-01-01</dcterms:modified>"), now_only(),
       core("<dcterms:modified xsi:type=\"dcterms:W3CDTF\" data-x='1'>2024-05-06T07:08:09Z</dcterms:modified>" + kNoSaver)},
      {"an empty-element field opens", core("<dc:creator/><dc:title a=\"1\" />" + kMod),
       {.modified = kNow, .title = "T", .creator = "Bea"},
       core("<dc:creator>Bea</dc:creator><dc:title a=\"1\" >T</dc:title>" + kMod + kNoSaver)},
      {"of two creators only the first is replaced",
       core("<dc:creator>A</dc:creator><dc:creator>B</dc:creator>" + kMod), {.modified = kNow, .creator = "C"},
       core("<dc:creator>C</dc:creator><dc:creator>B</dc:creator>" + kMod + kNoSaver)},
      {"a field met twice without a wanted value stays twice",
       core("<dc:title>A</dc:title><dc:title/>" + kMod), now_only(),
       core("<dc:title>A</dc:title><dc:title/>" + kMod + kNoSaver)},
      {"a nested title is not the title",
       core("<cp:keywords><dc:title>inner</dc:title></cp:keywords>" + kMod), {.modified = kNow, .title = "T"},
       core("<cp:keywords><dc:title>inner</dc:title></cp:keywords>" + kMod + "<dc:title>T</dc:title>" + kNoSaver)},
      {"names outside the table or undeclared prefixes are no fields",
       core("<cp:title>x</cp:title><q:creator>y</q:creator><dc:subject>z</dc:subject>" + kMod),
       {.modified = kNow, .creator = "C"},
       core("<cp:title>x</cp:title><q:creator>y</q:creator><dc:subject>z</dc:subject>" + kMod +
            "<dc:creator>C</dc:creator>" + kNoSaver)},
      {"the old content goes, markup elsewhere stays",
       "\xEF\xBB\xBF" + kDecl + "<!--a-->" +
           core("\n  <!--b--><dc:creator>x<!--c--><b><i/>y</b><![CDATA[z]]></dc:creator><?pi d?>\n" + kMod + "\n") +
           "\n<!--e-->",
       {.modified = kNow, .creator = "C"},
       "\xEF\xBB\xBF" + kDecl + "<!--a-->" +
           core("\n  <!--b--><dc:creator>C</dc:creator><?pi d?>\n" + kMod + "\n" + kNoSaver) + "\n<!--e-->"},
      {"values are escaped", core(kMod), {.modified = kNow, .title = "", .creator = "O'Neil & <Co> \"x\""},
       core(kMod + "<dc:title></dc:title><dc:creator>O&apos;Neil &amp; &lt;Co&gt; &quot;x&quot;</dc:creator>" + kNoSaver)},
      {"a prefix on the root resolves even when its namespace is declared again",
       "<c:coreProperties xmlns:c=\"" + CP + "\" xmlns:c2=\"" + CP + "\"" + " xmlns:dc=\"" + DC + "\"" + dcterms_decl +
           " xmlns:xsi=\"" + XSI + "\"><c:lastModifiedBy>A</c:lastModifiedBy>" + kMod + "</c:coreProperties>",
       now_only(),
       "<c:coreProperties xmlns:c=\"" + CP + "\" xmlns:c2=\"" + CP + "\"" + " xmlns:dc=\"" + DC + "\"" + dcterms_decl +
           " xmlns:xsi=\"" + XSI + "\"><c:lastModifiedBy></c:lastModifiedBy>" + kMod + "</c:coreProperties>"},
  };
  for (const auto& c : cases) {
    auto out = rewrite_core_xml(c.in, c.props);
    ASSERT_TRUE(out.ok()) << c.what << ": " << out.error();
    EXPECT_EQ(*out, c.want) << c.what;
    // This checks syntax, such as matching tags and unrepeated attributes, but not that prefixes
    // are bound: the case with the undeclared q prefix has to pass here as well.
    expect_well_formed(*out);
    // Stamping again with the same values changes nothing.
    auto again = rewrite_core_xml(*out, c.props);
    // The second run must find what the first one added. A dcx declared by the first run has to be
    // reused for title, not answered with another declaration, and fields added at the end are now
    // replaced in place.
    ASSERT_TRUE(again.ok()) << c.what;
    EXPECT_EQ(*again, *out) << c.what;
  }
}

// Where a text breaks off decides the message. Inside lastModifiedBy, whose content is being
// replaced, it is "ends inside an element". Inside keywords, which is only passed over, the root's
// end tag is what is missing, so it is "has no root element".
TEST(CoreXml, Refusals) {
  const std::string cp_decl = "xmlns:cp=\"" + CP + "\"";
  struct Case {
    std::string in;
    std::string error;  // exact, or the start of the reader's own message
    // Set for errors that come from the XML reader, where only the start of the message is
    // compared. Rows that leave it out are compared in full.
    bool prefix_only = false;
  } cases[] = {
      {"<coreProperties xmlns=\"" + CP + "\" xmlns:dc=\"" + DC + "\"><dc:title/></coreProperties>",
       "core.xml is not cp:coreProperties"},
      {"<cp:coreProperties xmlns:cp=\"urn:x\"></cp:coreProperties>", "core.xml is not cp:coreProperties"},
      {"<cp:properties " + cp_decl + "></cp:properties>", "core.xml is not cp:coreProperties"},
      {"<cp:coreProperties xmlns:c=\"" + CP + "\"></cp:coreProperties>", "core.xml is not cp:coreProperties"},
      // An empty prefix names no namespace: elements written with it would not read back.
      {"<:coreProperties xmlns:=\"" + CP + "\"></:coreProperties>", "core.xml is not cp:coreProperties"},
      {"<cp:coreProperties " + cp_decl + "/>", "core.xml root is empty: cp:coreProperties"},
      {kDecl + "<!DOCTYPE cp:coreProperties [<!ENTITY a \"b\">]><cp:coreProperties " + cp_decl + "></cp:coreProperties>",
       "core.xml has a doctype"},
      {"<cp:coreProperties " + cp_decl + "><cp:lastModifiedBy>x", "core.xml ends inside an element"},
      {"<cp:coreProperties " + cp_decl + "><cp:keywords>", "core.xml has no root element"},
      {"<cp:coreProperties " + cp_decl + ">", "core.xml has no root element"},
      {"", "core.xml has no root element"},
      {kDecl + "\n<!--only a comment-->", "core.xml has no root element"},
      {"<cp:coreProperties " + cp_decl + "><dc:title></dc:creator></cp:coreProperties>", "XML error at byte", true},
      {"<cp:coreProperties " + cp_decl + " " + cp_decl + "></cp:coreProperties>", "XML error at byte", true},
      {"<cp:coreProperties " + cp_decl + "></cp:coreProperties><second/>", "XML error at byte", true},
  };
  for (const auto& c : cases) {
    auto out = rewrite_core_xml(c.in, {.modified = kNow, .title = "T"});
    // The value is read only when the assertion has failed, which is exactly when the result holds
    // one.
    ASSERT_FALSE(out.ok()) << c.in << "\n gave " << *out;
    // A backward search from position 0 can match only at index 0, so a result of 0 means the
    // message starts with the expected text.
    if (c.prefix_only)
      EXPECT_EQ(out.error().rfind(c.error, 0), 0u) << out.error();
    else
      EXPECT_EQ(out.error(), c.error) << c.in;
  }
}

// Company and AppVersion are dropped, the first Application directly under the root is replaced,
// and later ones go. If there is none, one is added right before the root's end tag with the
// root's own prefix. Only the text of dropped elements goes, so the line breaks around them
// remain.
TEST(AppXml, Rewrites) {
  // The vt declaration is used by none of the elements here. It has to survive because the root
  // tag is copied as it stands.
  const std::string root = "<Properties xmlns=\"" + EP + "\" xmlns:vt=\"" + std::string(kDocPropsVTypesNamespace) + "\">";
  const std::string app = "<Application>Quorstudio Vine</Application>";
  struct Case {
    const char* what;
    std::string in;
    // An Application with content keeps its start tag and attributes, but a self-closing one is
    // replaced whole. This differs from the core rewrite, where a self-closing title opens and
    // keeps its attributes.
    std::string want;
  } cases[] = {
      {"company and version go, the application is replaced",
       kDecl + "\n" + root + "<Template>x</Template><TotalTime>0</TotalTime><Application>Microsoft Office PowerPoint" +
           "</Application><Company>ACME <b>Inc</b></Company><AppVersion>16.0000</AppVersion></Properties>",
       kDecl + "\n" + root + "<Template>x</Template><TotalTime>0</TotalTime>" + app + "</Properties>"},
      {"a prefixed root without an application gets one with the prefix",
       "<ep:Properties xmlns:ep=\"" + EP + "\"><ep:Company>x</ep:Company></ep:Properties>",
       "<ep:Properties xmlns:ep=\"" + EP + "\"><ep:Application>Quorstudio Vine</ep:Application></ep:Properties>"},
      {"an empty application tag loses its attributes", root + "<Application a=\"1\"/></Properties>",
       root + app + "</Properties>"},
      {"a start tag keeps its attributes", root + "<Application a=\"1\">old<x/></Application></Properties>",
       root + "<Application a=\"1\">Quorstudio Vine</Application></Properties>"},
      {"a second application goes", root + "<Application>A</Application><Slides>3</Slides><Application/></Properties>",
       root + app + "<Slides>3</Slides></Properties>"},
      {"an application deeper down is not the application",
       root + "<HeadingPairs><Application>deep</Application></HeadingPairs><Company/></Properties>",
       root + "<HeadingPairs><Application>deep</Application></HeadingPairs>" + app + "</Properties>"},
      {"whitespace around dropped children stays",
       root + "\n  <Company>x</Company>\n  <Slides>1</Slides>\n</Properties>\n",
       root + "\n  \n  <Slides>1</Slides>\n" + app + "</Properties>\n"},
      {"any prefix and namespace will do", "<a:Properties xmlns:a=\"urn:x\"></a:Properties>",
       "<a:Properties xmlns:a=\"urn:x\"><a:Application>Quorstudio Vine</a:Application></a:Properties>"},
  };
  for (const auto& c : cases) {
    auto out = rewrite_app_xml(c.in, "Quorstudio Vine");
    ASSERT_TRUE(out.ok()) << c.what << ": " << out.error();
    EXPECT_EQ(*out, c.want) << c.what;
    expect_well_formed(*out);
  }
  // The application name is escaped on its way into the element, so & becomes &amp; and each
  // apostrophe becomes &apos;.
  auto amp = rewrite_app_xml(root + "</Properties>", "Vine & 'Co'");
  ASSERT_TRUE(amp.ok());
  EXPECT_EQ(*amp, root + "<Application>Vine &amp; &apos;Co&apos;</Application></Properties>");
}

// The root is known by its local name alone, so Properties without a namespace gets past that
// check, while a name with two colons does not. Text that breaks off inside Company or
// Application, whose content is being skipped, gives "ends inside an element"; inside Template it
// gives "has no root element".
TEST(AppXml, Refusals) {
  struct Case {
    std::string in;
    std::string error;
    bool prefix_only = false;
  } cases[] = {
      {"<Props></Props>", "app.xml is not Properties"},
      {"<a:b:Properties></a:b:Properties>", "app.xml is not Properties"},
      {"<Properties/>", "app.xml root is empty: Properties"},
      {"<!DOCTYPE Properties><Properties></Properties>", "app.xml has a doctype"},
      {"<Properties><Company>x", "app.xml ends inside an element"},
      {"<Properties><Application>x", "app.xml ends inside an element"},
      {"<Properties><Template>", "app.xml has no root element"},
      {"", "app.xml has no root element"},
      {"<Properties><Template></Slides></Properties>", "XML error at byte", true},
  };
  for (const auto& c : cases) {
    auto out = rewrite_app_xml(c.in, "P");
    ASSERT_FALSE(out.ok()) << c.in;
    if (c.prefix_only)
      EXPECT_EQ(out.error().rfind(c.error, 0), 0u) << out.error();
    else
      EXPECT_EQ(out.error(), c.error) << c.in;
  }
}

// Fresh core text has a fixed order: title, creator, lastModifiedBy, created, modified. An unset
// title or creator writes no element, whereas one set to the empty string writes an empty element.
TEST(FreshText, CoreAndApp) {
  // kRoot does not fit here, because a fresh root also declares dcmitype between dcterms and xsi.
  const std::string root = "<cp:coreProperties xmlns:cp=\"" + CP + "\" xmlns:dc=\"" + DC + "\" xmlns:dcterms=\"" + DT +
                           "\" xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"" + XSI + "\">";
  struct Case {
    CoreProps props;
    std::string body;
  } cases[] = {
      {now_only(), kNoSaver + kMod},
      {{.modified = kNow, .title = "A & B", .creator = "O'Neil", .created = "2020-01-02T03:04:05Z",
        .last_modified_by = "Cy"},
       "<dc:title>A &amp; B</dc:title><dc:creator>O&apos;Neil</dc:creator><cp:lastModifiedBy>Cy</cp:lastModifiedBy>"
       "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2020-01-02T03:04:05Z</dcterms:created>" + kMod},
      {{.modified = kNow, .title = "", .creator = "", .created = "not a time"},
       "<dc:title></dc:title><dc:creator></dc:creator>" + kNoSaver +
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-05-06T07:08:09Z</dcterms:created>" + kMod},
  };
  for (const auto& c : cases) {
    const std::string x = new_core_xml(c.props);
    // The root follows the declaration directly, with no line break between them.
    EXPECT_EQ(x, kDecl + root + c.body + kEnd);
    expect_well_formed(x);
    // Fresh text is already stamped.
    auto again = rewrite_core_xml(x, c.props);
    // For this to hold, both functions must agree on escaping, on the empty lastModifiedBy and on
    // the date that replaces an unreadable created. The third case gives "not a time" twice and
    // must get the modified time both times.
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, x);
  }
  EXPECT_EQ(new_app_xml("Vine <&>"),
            kDecl + "<Properties xmlns=\"" + EP + "\" xmlns:vt=\"" + std::string(kDocPropsVTypesNamespace) +
                "\"><Application>Vine &lt;&amp;&gt;</Application></Properties>");
}

// The map leads from namespace to prefix, so two prefixes for one namespace leave a single entry,
// the later one: p and q both bound to u give only q. A default xmlns is not listed, as it has no
// prefix. Namespace values stay escaped as written, so a&amp;b is the key, while a byte that is
// not UTF-8 becomes the replacement character.
TEST(Prefixes, OfTheRootTag) {
  struct Case {
    std::string tag;
    PrefixMap want;
  } cases[] = {
      {"<a xmlns:p=\"u1\" xmlns:q='u2' xmlns=\"d\" other=\"x\">", {{"u1", "p"}, {"u2", "q"}}},
      {"<a xmlns:p=\"u\" xmlns:q=\"u\"/>", {{"u", "q"}}},
      {"<a xmlns:p=\"a&amp;b\">", {{"a&amp;b", "p"}}},
      {"<a XMLNS:p=\"u\" xmlnsx:q=\"v\">", {}},
      {"<a xmlns:p=\"\xFF\">", {{"\xEF\xBF\xBD", "p"}}},
  };
  for (const auto& c : cases) {
    auto got = prefixes(c.tag);
    ASSERT_TRUE(got.ok()) << c.tag << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.tag;
  }
  // In turn: a repeated attribute, a value without quotes, a tag that never closes and a text that
  // is no tag. Each must give the reader's error and not an empty map.
  for (std::string bad : {"<a xmlns:p=\"u\" xmlns:p=\"v\">", "<a b=c>", "<a b=\"1\"", "a"}) {
    auto got = prefixes(bad);
    ASSERT_FALSE(got.ok()) << bad;
    EXPECT_EQ(got.error().rfind("XML error at byte", 0), 0u) << got.error();
  }
}

// ---- whole packages ----

class Scratch {
 public:
  // mkdtemp writes the final name into the buffer it is given, so this has to be a writable array
  // and not a pointer to a literal. A constructor cannot use ASSERT, hence the abort.
  Scratch() {
    char tmpl[] = "/tmp/quor-office-props-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    path_ = tmpl;
  }
  // Removes the directory with all that is in it. Hand the object on by reference, since the
  // destructor of a copy would remove the same directory.
  ~Scratch() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file that cannot be opened reads as empty text and not as an error, so a missing file shows up
// only in the checks that follow.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writing by size in binary mode keeps zero bytes. The stream closes when the function returns, so
// the bytes are on file before a script is started on them.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Parts may hold any bytes, but JSON strings must be valid UTF-8, so contents travel to and from
// python as hex.
std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The byte has to be unsigned: as a negative char, the shift would give an index in front of the
  // digit table. 0xC3 gives 12 and 3, hence "c3".
  for (unsigned char c : s) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

std::string unhex(const std::string& h) {
  std::string out;
  // Takes two digits at a time, so "c3" is read as 195 and becomes one byte. A single digit left
  // at the end is ignored, and std::stoi throws on text that is not hex.
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs a python script with arguments and answers what it printed; the test fails on a non-zero status.
std::string python(const Scratch& dir, const std::string& script, const std::string& args) {
  const std::string path = dir.file("script.py");
  write_file(path, script);
  // The command goes through the shell with nothing quoted, so paths and arguments must hold no
  // spaces or shell characters. Error output is joined to the normal output so that a traceback
  // appears in the failure message.
  FILE* pipe = ::popen(("python3 " + path + " " + args + " 2>&1").c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  // EXPECT records the failure but carries on, and ASSERT cannot be used in a function that
  // returns a value, so the null pipe needs its own way out.
  if (!pipe) return {};
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the script and gives its status, so it comes after the output has been read
  // to its end.
  const int st = ::pclose(pipe);
  // The exit code means something only if the process ended by itself, which is why WIFEXITED is
  // asked first.
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
  return out;
}

// Builds a package from (name, hex content, compression, level) rows, with an archive comment.
const char* kMakeZip = R"PY(
import sys, json, zipfile
layout = json.load(open(sys.argv[2]))
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.comment = layout["comment"].encode()
    for name, data, method, level in layout["entries"]:
        info = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
        info.compress_type = method
        info.external_attr = 0o100600 << 16
        z.writestr(info, bytes.fromhex(data), compresslevel=level)
)PY";

// What python's zipfile reads from an archive, after testzip() went over every entry.
const char* kReadZip = R"PY(
import sys, json, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    out = {"bad": z.testzip(), "comment": z.comment.hex(), "entries": [
        {"name": i.filename, "method": i.compress_type, "date": list(i.date_time), "data": z.read(i).hex()}
        for i in z.infolist()]}
print(json.dumps(out))
)PY";

// Method 8 is deflate and 0 is stored, as the ZIP format numbers them. The level is passed to
// python's zipfile, where it has no effect on a stored entry.
struct PackageEntry {
  std::string name;
  std::string data;
  int method = 8;
  int level = 6;
};

std::string python_package(const Scratch& dir, const std::vector<PackageEntry>& parts, const std::string& comment) {
  // A braced list whose items are all pairs starting with a string becomes a JSON object. The
  // four-value rows added below become arrays, which the script unpacks by position, so their
  // order must match its loop.
  nlohmann::json layout = {{"comment", comment}, {"entries", nlohmann::json::array()}};
  for (const auto& p : parts) layout["entries"].push_back({p.name, hex(p.data), p.method, p.level});
  write_file(dir.file("layout.json"), layout.dump());
  // The file names are fixed, so a second package made in the same directory overwrites the first.
  python(dir, kMakeZip, dir.file("in.zip") + " " + dir.file("layout.json"));
  return read_file(dir.file("in.zip"));
}

nlohmann::json python_read(const Scratch& dir, const std::string& archive) {
  write_file(dir.file("out.zip"), archive);
  // The output is parsed whole, so anything else the script prints, even a warning, makes the
  // parse fail.
  return nlohmann::json::parse(python(dir, kReadZip, dir.file("out.zip")));
}

std::string random_bytes(std::size_t n) {
  std::string s(n, '\0');
  // A fixed start value gives the same bytes on every run, so a failure can be repeated. It must
  // not be zero, because shifts and XORs of zero stay zero.
  std::uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// A package built here: names and contents, deflated.
std::string built_package(const std::vector<std::pair<std::string, std::string>>& parts) {
  quor::zip::StringSink sink;
  quor::zip::ZipWriter w(sink);
  for (const auto& [name, data] : parts) EXPECT_TRUE(w.add(name, data, quor::zip::Compression::deflate()).ok());
  // The archive's directory is written last, so finish() has to come before the bytes are taken
  // from the sink.
  EXPECT_TRUE(w.finish().ok());
  return sink.take();
}

// All three fields are there with old values, so stamping with kStamp replaces each where it
// stands and adds nothing. Being a global that calls core(), it has to stay below kRoot and kEnd.
const std::string kOldCore = kDecl + "\n" + core("<dc:creator>Ann</dc:creator><cp:lastModifiedBy>Ann</cp:lastModifiedBy>" +
                                                 std::string("<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2000</dcterms:modified>"));
const std::string kOldApp = kDecl + "\n<Properties xmlns=\"" + EP + "\"><Company>ACME</Company><Application>Other</Application></Properties>";
// Title and created are left unset, so stamping neither adds them nor touches existing ones.
const CoreProps kStamp{.modified = kNow, .creator = "Bea", .last_modified_by = "Cy"};

TEST(Package, StampsBothPartsAndCopiesTheRestRaw) {
  Scratch dir;
  // The mix is deliberate in its effects: entries packed at levels 1 and 9 may show if a copy was
  // unpacked and packed again, the stored app part must come out deflated, and the name starting
  // with a capital D must be copied untouched.
  const std::vector<PackageEntry> parts = {
      {"[Content_Types].xml", "<Types/>"},
      {"_rels/.rels", "<Relationships/>", 8, 9},
      {"docProps/core.xml", kOldCore, 8, 1},
      {"ppt/media/image1.png", random_bytes(70000), 0, 0},
      {"docProps/app.xml", kOldApp, 0, 0},
      {"ppt/slides/slide1.xml", std::string(5000, 'a') + "<p:sld/>", 8, 1},
      {"DocProps/core.xml", "not the managed part: names are matched exactly"},
  };
  const std::string in = python_package(dir, parts, "made by the test");
  auto out = rewrite_package_props(view_of(in), "Quorstudio Vine", kStamp);
  ASSERT_TRUE(out.ok()) << out.error();
  const std::string got = text_of(*out);

  // The expected texts come from the rewrites tested above, so this test is about the package
  // around them.
  const auto want_core = rewrite_core_xml(kOldCore, kStamp);
  const auto want_app = rewrite_app_xml(kOldApp, "Quorstudio Vine");
  ASSERT_TRUE(want_core.ok() && want_app.ok());
  // As the expected text is made by the code under test, this one check makes sure that it was
  // really stamped.
  EXPECT_NE(want_core->find("<dc:creator>Bea</dc:creator>"), std::string::npos);

  // Raw copies keep every header field and their compressed bytes; the stamped parts are new entries.
  auto before = raw_entries(in);
  auto after = raw_entries(got);
  ASSERT_TRUE(before.ok() && after.ok()) << (after.ok() ? before.error() : after.error());
  // Entries are then compared by index, so the output must keep their number and order, with
  // stamped parts in their old places.
  ASSERT_EQ(after->size(), before->size());
  for (std::size_t i = 0; i < before->size(); ++i) {
    const auto& b = (*before)[i];
    const auto& a = (*after)[i];
    EXPECT_EQ(a.name, b.name);
    if (a.name == kCorePartName || a.name == kAppPartName) {
      const std::string& text = a.name == kCorePartName ? *want_core : *want_app;
      // Packing the same text with the same settings gives the same bytes, so the compressed data
      // can be compared directly.
      auto packed = quor::zip::pack(text, quor::zip::Compression::deflate());
      ASSERT_TRUE(packed.ok());
      EXPECT_EQ(a.method, 8);
      EXPECT_EQ(a.data, packed->bytes) << a.name << " is deflated at the default level";
      // A DOS date holds the years since 1980, the month and the day in 7, 4 and 5 bits. 0x0021 is
      // year 0, month 1, day 1, so 1980-01-01. The input's 2021-03-04 would be 0x5264, so the old
      // date is not carried over.
      EXPECT_EQ(a.dos_date, 0x0021);
      EXPECT_EQ(a.dos_time, 0);
      // The input entries were written with file permissions in this field, so zero shows that a
      // stamped part does not inherit them.
      EXPECT_EQ(a.external_attributes, 0u);
      EXPECT_TRUE(a.local_extra.empty() && a.central_extra.empty());
    } else {
      // These are the bytes as packed, not the contents, so a copy that was unpacked and packed
      // again could differ here.
      EXPECT_EQ(a.data, b.data) << a.name;
      EXPECT_EQ(a.method, b.method);
      EXPECT_EQ(a.crc32, b.crc32);
      EXPECT_EQ(a.dos_date, b.dos_date);
      EXPECT_EQ(a.dos_time, b.dos_time);
      EXPECT_EQ(a.flags, b.flags);
      EXPECT_EQ(a.external_attributes, b.external_attributes);
      EXPECT_EQ(a.version_made_by, b.version_made_by);
      EXPECT_EQ(a.local_extra, b.local_extra);
    }
  }

  const auto listing = python_read(dir, got);
  // testzip() gives None when every entry unpacks with the right checksum, and None arrives here
  // as JSON null.
  EXPECT_TRUE(listing["bad"].is_null());
  EXPECT_EQ(listing["comment"], "") << "the archive comment is not carried over";
  ASSERT_EQ(listing["entries"].size(), parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& e = listing["entries"][i];
    EXPECT_EQ(e["name"], parts[i].name);
    const std::string data = unhex(e["data"].get<std::string>());
    if (parts[i].name == kCorePartName) {
      EXPECT_EQ(data, *want_core);
      // The script turns python's date tuple into a list, so it is compared with a JSON array.
      EXPECT_EQ(e["date"], nlohmann::json({1980, 1, 1, 0, 0, 0}));
    } else if (parts[i].name == kAppPartName) {
      EXPECT_EQ(data, *want_app);
      EXPECT_EQ(e["method"], 8);
    } else {
      EXPECT_EQ(data, parts[i].data) << parts[i].name;
      EXPECT_EQ(e["method"], parts[i].method);
    }
  }
}

TEST(Package, WithoutPropertyPartsComesBackAsItWas) {
  Scratch dir;
  // The archive comment has to be empty here. A rewrite drops it, and the output could then not
  // equal the input.
  const std::string in = python_package(
      dir, {{"[Content_Types].xml", "<Types/>"}, {"ppt/presentation.xml", "<p/>", 0, 0}, {"docProps/thumbnail.jpeg", "jpg"}},
      "");
  auto out = rewrite_package_props(view_of(in), "P", kStamp);
  ASSERT_TRUE(out.ok()) << out.error();
  // python's writer and ours lay out headers alike for these, so nothing at all changes.
  EXPECT_EQ(text_of(*out), in);
}

TEST(Package, PartsThatCannotBeRewrittenGetFreshText) {
  const std::string cp_decl = "xmlns:cp=\"" + CP + "\"";
  const std::string good_app = "<Properties><Application>x</Application></Properties>";
  // The two flags are separate because each part is judged by itself: a core part with a
  // default-namespace root gets fresh text while the app part beside it is rewritten as usual.
  struct Case {
    const char* what;
    std::string core, app;
    bool fresh_core, fresh_app;
  } cases[] = {
      {"a root in a default namespace", "<coreProperties xmlns=\"" + CP + "\"></coreProperties>", good_app, true, false},
      {"an empty root", "<cp:coreProperties " + cp_decl + "/>", "<Properties/>", true, true},
      {"a doctype", "<!DOCTYPE x><cp:coreProperties " + cp_decl + "></cp:coreProperties>",
       "<!DOCTYPE x><Properties></Properties>", true, true},
      {"a mismatched end tag", "<cp:coreProperties " + cp_decl + "></cp:x>", "<Properties></x>", true, true},
      {"no XML at all", "plain text", "", true, true},
      {"parts that rewrite", kOldCore, kOldApp, false, false},
      // Past the part limit nothing is read on, and a text cut there could end inside a character.
      {"parts larger than the limit",
       "<cp:coreProperties " + cp_decl + ">" + std::string(kPropsPartBytes, ' ') + "</cp:coreProperties>",
       good_app + std::string(kPropsPartBytes, '\n'), true, true},
  };
  for (const auto& c : cases) {
    // The property parts stand first and last with another entry between them, so the name checks
    // at the end also show that fresh text keeps the old position.
    const std::string in = built_package({{"docProps/app.xml", c.app}, {"a.xml", "<a/>"}, {"docProps/core.xml", c.core}});
    auto out = rewrite_package_props(view_of(in), "Vine", kStamp);
    ASSERT_TRUE(out.ok()) << c.what << ": " << out.error();
    const std::string got = text_of(*out);
    const auto app = package_part(view_of(got), kAppPartName);
    const auto core = package_part(view_of(got), kCorePartName);
    ASSERT_TRUE(app && core) << c.what;
    // The rewrite runs only when fresh text is not expected. In the other cases it may return an
    // error, and there would be no value to read.
    EXPECT_EQ(text_of(*core), c.fresh_core ? new_core_xml(kStamp) : *rewrite_core_xml(c.core, kStamp)) << c.what;
    EXPECT_EQ(text_of(*app), c.fresh_app ? new_app_xml("Vine") : *rewrite_app_xml(c.app, "Vine")) << c.what;
    auto entries = raw_entries(got);
    ASSERT_TRUE(entries.ok());
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "docProps/app.xml");
    EXPECT_EQ((*entries)[2].name, "docProps/core.xml");
  }
}

TEST(Package, ALargestPartIsStillRewritten) {
  const std::string cp_decl = "xmlns:cp=\"" + CP + "\"";
  std::string text = "<cp:coreProperties " + cp_decl + "></cp:coreProperties>";
  // Fills the gap in front of the end tag with spaces until the text is exactly the limit long.
  // The count is worked out from the size before the insertion, so the sum comes out right.
  text.insert(text.size() - std::string("</cp:coreProperties>").size(), kPropsPartBytes - text.size(), ' ');
  ASSERT_EQ(text.size(), kPropsPartBytes);
  // The package is a temporary that is gone after this statement, so the result has to own its
  // bytes.
  auto out = rewrite_package_props(view_of(built_package({{"docProps/core.xml", text}})), "Vine", kStamp);
  ASSERT_TRUE(out.ok()) << out.error();
  // The stamped part has grown past the limit, so it is read back without one.
  auto archive = ZipArchive::open_checked(*out);
  ASSERT_TRUE(archive.ok());
  // Entry 0 is the only one. Twice the limit leaves room for the elements and declarations that
  // stamping added.
  auto core = archive->read(0, 2 * kPropsPartBytes);
  ASSERT_TRUE(core.ok());
  EXPECT_EQ(text_of(*core), *rewrite_core_xml(text, kStamp));
}

// Broken XML in a part leads to fresh text, but a part that is not UTF-8 or fails to unpack fails
// the whole call, and so does input that is no archive.
TEST(Package, WholePackageFailures) {
  // The first byte, 0xFF, can never begin a UTF-8 sequence, so the error names index 0. In the app
  // case, <Properties> fills bytes 0 to 11, and the bad 0xC3, followed by a bracket and no
  // continuation byte, sits at index 12.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<cp:coreProperties/>")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  struct Case {
    const char* what;
    std::string package;
    std::string error;
    bool prefix_only = false;
  } cases[] = {
      {"a core part in UTF-16", built_package({{"docProps/core.xml", utf16}}),
       "invalid utf-8 sequence of 1 bytes from index 0"},
      {"an app part with a bad byte", built_package({{"docProps/app.xml", "<Properties>\xC3(</Properties>"}}),
       "invalid utf-8 sequence of 1 bytes from index 12"},
      {"no archive", "not a zip at all, only text", "i/o error: not a readable zip package: ", true},
      {"an empty input", "", "i/o error: not a readable zip package: ", true},
      {"a damaged core entry",
       zipfix::build({{.name = "docProps/core.xml", .data = kOldCore, .method = 8, .declared_crc = 1}}),
       "invalid Zip archive: ", true},
  };
  for (const auto& c : cases) {
    const std::string copy = c.package;
    auto out = rewrite_package_props(view_of(c.package), "Vine", kStamp);
    ASSERT_FALSE(out.ok()) << c.what;
    if (c.prefix_only)
      EXPECT_EQ(out.error().rfind(c.error, 0), 0u) << c.what << ": " << out.error();
    else
      EXPECT_EQ(out.error(), c.error) << c.what;
    // The package is handed over as a view of this string, so a failed call must leave its bytes
    // as they were.
    EXPECT_EQ(c.package, copy);
  }
}

TEST(Package, AStubInFrontIsLeftBehind) {
  zipfix::Options with_stub;
  // The stub makes the archive start some bytes into the input, so reading it depends on finding
  // the real start.
  with_stub.prefix = "#!/bin/sh\nexit 0\n";
  const std::string in = zipfix::build({{.name = "docProps/core.xml", .data = kOldCore, .method = 8}}, with_stub);
  auto out = rewrite_package_props(view_of(in), "Vine", kStamp);
  ASSERT_TRUE(out.ok()) << out.error();
  const std::string got = text_of(*out);
  // The output has to open with the signature of the first local header, which leaves no room for
  // the stub.
  EXPECT_EQ(got.rfind("PK\x03\x04", 0), 0u);
  const auto core = package_part(view_of(got), kCorePartName);
  ASSERT_TRUE(core.has_value());
  EXPECT_EQ(text_of(*core), *rewrite_core_xml(kOldCore, kStamp));
}

TEST(PackagePart, Limits) {
  // The limit itself is still allowed and one byte more is not, so these two sizes sit on either
  // side of the boundary.
  const std::string exact(kPropsPartBytes, 'a');
  const std::string over(kPropsPartBytes + 1, 'a');
  const std::string pkg = built_package({{"exact.xml", exact}, {"over.xml", over}, {"small.xml", "<a/>"}});
  // A header that claims a small size for a part that unpacks to more.
  const std::string lying = zipfix::build(
      {{.name = "core.xml", .data = std::string(2 * kPropsPartBytes, 'b'), .method = 8, .declared_size = 100}});
  struct Case {
    // A pointer keeps the rows from copying whole packages. Names are matched exactly, so another
    // case or a leading slash finds nothing.
    const std::string* package;
    std::string name;
    std::optional<std::string> want;
  } cases[] = {
      {&pkg, "exact.xml", exact},
      {&pkg, "over.xml", std::nullopt},
      {&pkg, "small.xml", "<a/>"},
      {&pkg, "Small.xml", std::nullopt},
      {&pkg, "/small.xml", std::nullopt},
      {&pkg, "missing.xml", std::nullopt},
      {&lying, "core.xml", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = package_part(view_of(*c.package), c.name);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.name;
    // The check above does not stop the test when the two disagree, so both sides are tested
    // before either is read.
    if (got && c.want) {
      EXPECT_EQ(text_of(*got), *c.want) << c.name;
    }
  }
  // Input that is no archive gives the same empty answer as a missing part, so a caller cannot
  // tell the two apart.
  EXPECT_FALSE(package_part(view_of("garbage"), "small.xml").has_value());
}

}  // namespace
