// Manifest, HTML, PDF date and PDF/XMP stamps.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdio>
#include <fstream>

#include "quor/container/meta.h"
#include "quor/container/pdf_meta.h"

namespace {

using namespace quor::container;
using nlohmann::json;

// The first two rows have no usable "modified", so they expect no lastSaved even though a saver is
// given. The last row shows the old lastSaved replaced rather than merged, and the saver's blanks
// kept.
TEST(ManifestStamp, GeneratorAndLastSaved) {
  struct Case {
    json in;
    std::optional<std::string_view> saver;
    json want;
  } cases[] = {
      {{{"title", "T"}}, "Ann", {{"title", "T"}, {"generator", "P"}}},
      {{{"modified", ""}, {"lastSaved", 1}}, "Ann", {{"modified", ""}, {"generator", "P"}}},
      {{{"modified", "2024-01-01"}}, std::nullopt,
       {{"modified", "2024-01-01"}, {"generator", "P"}, {"lastSaved", {{"at", "2024-01-01"}}}}},
      {{{"modified", "2024-01-01"}}, "   ",
       {{"modified", "2024-01-01"}, {"generator", "P"}, {"lastSaved", {{"at", "2024-01-01"}}}}},
      {{{"modified", "m"}, {"lastSaved", {{"x", 1}}}}, " Ann ",
       {{"modified", "m"}, {"generator", "P"}, {"lastSaved", {{"at", "m"}, {"by", " Ann "}}}}},
  };
  for (auto& c : cases) {
    json v = c.in;
    // Stamps a copy, so that a failure can still print the input. Comparing whole values also
    // catches keys that should have gone.
    meta::stamp_saved(v, "P", c.saver);
    EXPECT_EQ(v, c.want) << c.in.dump();
  }
  // An array has no place for the keys and must come back unchanged.
  json arr = json::array();
  meta::stamp_saved(arr, "P", "Ann");
  EXPECT_EQ(arr, json::array());
}

// Covers replacing, removing duplicates and inserting with or without a head. A generator element
// behind </head> stays, because the search ends there; "a>b" in quotes must not end the head tag,
// and "<header" must not pass for "<head".
TEST(HtmlGenerator, Placement) {
  const std::string m = "<meta name=\"generator\" content=\"G\">";
  struct Case {
    std::string page, want;
  } cases[] = {
      {"<html><head><title>x</title></head></html>", "<html><head>" + m + "<title>x</title></head></html>"},
      {"<head><META NAME=\"GENERATOR\" CONTENT=\"old\"><meta name=generator content=x></head>",
       "<head>" + m + "</head>"},
      {"<head></head><meta name=\"generator\" content=\"x\">",
       "<head>" + m + "</head><meta name=\"generator\" content=\"x\">"},
      {"<head data-x=\"a>b\"><p>", "<head data-x=\"a>b\">" + m + "<p>"},
      {"<header>x</header>", m + "<header>x</header>"},
      // Never in front of the doctype: that would switch the page to quirks mode.
      {"<!DOCTYPE html>\n<html lang=\"en\"><body><header>x</header></body></html>",
       "<!DOCTYPE html>\n<html lang=\"en\">" + m + "<body><header>x</header></body></html>"},
      {"<!doctype html><body>", "<!doctype html>" + m + "<body>"},
      {"<head><meta charset=\"utf-8\"><meta content=\"x\" name=\" Generator \"></head>",
       "<head><meta charset=\"utf-8\">" + m + "</head>"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_with_generator(c.page, "G"), c.want) << c.page;
  // An empty page becomes the element alone. The apostrophe stays as it is, since the attribute is
  // written in double quotes.
  EXPECT_EQ(html_with_generator("", "a&b\"c'd<"), "<meta name=\"generator\" content=\"a&amp;b&quot;c'd&lt;\">");
}

// The accepted rows show blanks trimmed, the fraction dropped and lower-case "t" and "z" allowed.
// The refused ones each break one rule: no zone, no seconds, wrong separators, a dot without
// digits, an offset without a colon.
TEST(PdfDate, Forms) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"2024-01-31", "D:20240131"},
      {"2024-01-31T12:30:05Z", "D:20240131123005Z"},
      {"  2024-01-31T12:30:05.123+01:00 ", "D:20240131123005+01'00'"},
      {"2024-01-31t12:30:05z", "D:20240131123005Z"},
      {"2024-01-31T12:30:05", std::nullopt},
      {"2024-01-31T12:30Z", std::nullopt},
      {"2024/01/31", std::nullopt},
      {"2024-01-31T12:30:05.Z", std::nullopt},
      {"2024-01-31T12:30:05+0100", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pdf_date(c.in), c.want) << c.in;
}

// A small PDF; qpdf rebuilds its cross-reference table on load.
std::string tiny_pdf(const std::string& info, const std::string& catalog_extra, const std::string& extra_objs = "") {
  // The arguments are spliced in as raw PDF syntax: info into the trailer, catalog_extra into the
  // catalog. Objects 1 to 3 are taken, so extra ones start at 4, and /Size 9 leaves room up to 8.
  return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R " + catalog_extra +
         " >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
         "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n" +
         extra_objs + "trailer\n<< /Root 1 0 R " + info + " /Size 9 >>\n%%EOF\n";
}

// Stamps a file that already has an Info dictionary and a metadata stream, to show which old
// entries are kept, replaced or removed.
TEST(PdfStamp, InfoAndXmp) {
  const std::string src = tiny_pdf(
      "/Info 4 0 R", "/Metadata 5 0 R",
      "4 0 obj\n<< /Title (Old) /Author (Bob) /Keywords (k) >>\nendobj\n"
      "5 0 obj\n<< /Type /Metadata /Subtype /XML /Length 3 >>\nstream\nold\nendstream\nendobj\n");
  PdfProps p;
  p.producer = "Quorstudio Vine";
  p.modified = "2024-01-31T12:30:05Z";
  p.title = "";  // keeps the old title
  p.author = "";  // removes the author
  p.saver = "Ann \xC3\xA9";
  auto out = pdf_meta::stamp_bytes(src, p);
  ASSERT_TRUE(out) << out.error();

  QPDF doc;
  // QPDF reads from this buffer without copying it, so the stamped bytes must outlive doc;
  // declaring them first ensures that.
  doc.processMemoryFile("out", out->data(), out->size());
  auto info = doc.getTrailer().getKey("/Info");
  EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "Quorstudio Vine");
  EXPECT_EQ(info.getKey("/ModDate").getUTF8Value(), "D:20240131123005Z");
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Old");
  // Keywords is not among the properties set above, so it must survive the stamping.
  EXPECT_EQ(info.getKey("/Keywords").getUTF8Value(), "k");
  EXPECT_FALSE(info.hasKey("/Author"));
  auto md = doc.getRoot().getKey("/Metadata");
  std::string xmp;
  {
    auto buf = md.getStreamData();
    xmp.assign(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
  }
  // The accented letter must appear as its UTF-8 bytes, not as a character reference.
  EXPECT_NE(xmp.find("<quor:lastSavedBy>Ann \xC3\xA9</quor:lastSavedBy>"), std::string::npos);
  EXPECT_FALSE(md.getDict().hasKey("/Filter"));  // kept readable as plain text

  // What a third-party reader sees.
  const std::string path = ::testing::TempDir() + "stamped.pdf";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // pdfinfo opens it.
  std::ofstream(path, std::ios::binary) << *out;
  std::string shown;
  // Needs pdfinfo on the path. Its error output is merged in, so a missing tool or an unreadable
  // file shows up in the failure message.
  if (FILE* f = ::popen(("pdfinfo -meta " + path + " 2>&1").c_str(), "r")) {
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) shown.append(b, n);
    ::pclose(f);
  }
  EXPECT_NE(shown.find("Quorstudio Vine"), std::string::npos) << shown;
  EXPECT_NE(shown.find("quor:lastSavedBy"), std::string::npos) << shown;
}

// Starts from a PDF with neither Info nor metadata, so the dictionary has to be created; Creator
// then takes the producer's name.
TEST(PdfStamp, NewInfoAndFailures) {
  PdfProps p;
  p.producer = "P";
  p.modified = "2024-01-31T12:30:05Z";
  p.title = "Caf\xC3\xA9";
  auto out = pdf_meta::stamp_bytes(tiny_pdf("", ""), p);
  ASSERT_TRUE(out) << out.error();
  QPDF doc;
  doc.processMemoryFile("out", out->data(), out->size());
  auto info = doc.getTrailer().getKey("/Info");
  EXPECT_EQ(info.getKey("/Creator").getUTF8Value(), "P");
  // A title beyond ASCII is stored as UTF-16BE, marked by the leading bytes FE FF.
  EXPECT_EQ(info.getKey("/Title").getStringValue().substr(0, 2), "\xFE\xFF");
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Caf\xC3\xA9");

  p.modified = "yesterday";
  // The message quotes the refused text, so changing its wording breaks this test.
  EXPECT_EQ(pdf_meta::stamp_bytes(tiny_pdf("", ""), p).error(), "yesterday is not a W3CDTF time");
  EXPECT_FALSE(pdf_meta::stamp_bytes("not a pdf", p));
}

// Plain ASCII stays one byte per character, but a line feed is enough to switch the whole string
// to UTF-16BE.
TEST(PdfStamp, TextStrings) {
  EXPECT_EQ(pdf_meta::text("Plain ~").getStringValue(), "Plain ~");
  // The explicit length is needed because the text contains zero bytes, at which a plain C string
  // would end: 2 bytes of mark and 3 characters of 2 bytes make 8.
  EXPECT_EQ(pdf_meta::text("a\nb").getStringValue(), std::string("\xFE\xFF\0a\0\n\0b", 8));
  // U+1F600 lies beyond 16 bits and becomes a surrogate pair: less 0x10000 it is 0xF600, whose
  // upper ten bits 0x3D give D83D and lower ten 0x200 give DE00.
  EXPECT_EQ(pdf_meta::text("\xF0\x9F\x98\x80").getStringValue(), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
}

}  // namespace
