// The embedded-object verdict over compound files and ZIP archives the tests build, with the faults planted
// where a crafted file would put them.
#include <gtest/gtest.h>

#include <functional>

#include "cfb_builder.h"
#include "quor/embed/cfb.h"
#include "quor/embed/check.h"
#include "quor/zip/sink.h"
#include "quor/zip/writer.h"

namespace {

using namespace quor::embed;
using cfbfix::Node;
using cfbfix::Spec;

std::string cfb(Spec spec) { return cfbfix::build(spec).bytes; }

std::string workbook(std::initializer_list<std::string> records) {
  std::string s = cfbfix::biff(0x0809, std::string(16, '\0'));  // BOF
  for (const auto& r : records) s += r;
  return s + cfbfix::biff(0x000A, "");  // EOF
}

std::string zip(const std::vector<std::string>& names) {
  quor::zip::StringSink sink;
  quor::zip::ZipWriter w(sink);
  for (const auto& n : names) EXPECT_TRUE(w.add(n, "<x/>", quor::zip::Compression::deflate()));
  EXPECT_TRUE(w.finish());
  return sink.take();
}

std::string long_text(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "0123456789abcdef";
  s.resize(n);
  return s;
}

struct Row {
  const char* what;
  std::function<std::string()> bytes;
  std::string content_type;
  Verdict want;
};

TEST(EmbedCheck, Verdicts) {
  const std::vector<Row> rows = {
      {"macro-enabled type, bytes unread", [] { return std::string("anything"); },
       "application/vnd.ms-excel.sheet.MacroEnabled.12", kMacros},
      {"three bytes", [] { return std::string("abc"); }, "", kAcceptable},
      {"eight other bytes", [] { return std::string("12345678"); }, "", kAcceptable},
      {"a ZIP header cut to three bytes", [] { return std::string("PK\x03", 3); }, "", kAcceptable},
      {"compound file of 511 bytes", [] { return cfb({}).substr(0, 511); }, "", kUnreadable},
      {"sector shift 10",
       [] {
         auto b = cfb({});
         cfbfix::set16(b, 30, 10);
         return b;
       },
       "", kUnreadable},
      {"byte order not FFFE",
       [] {
         auto b = cfb({});
         cfbfix::set16(b, 28, 0xFEFF);
         return b;
       },
       "", kUnreadable},
      {"more FAT sectors than the file holds",
       [] {
         auto b = cfb({});
         cfbfix::set32(b, 44, 1000);
         return b;
       },
       "", kUnreadable},
      {"empty compound file", [] { return cfb({}); }, "", kAcceptable},
      {"package class, even with macros",
       [] { return cfb({cfbfix::package_clsid(), {{"Macros", 1, ""}}}); }, "", kPackageObject},
      {"storage named Macros", [] { return cfb({{}, {{"Macros", 1, ""}}}); }, "", kMacros},
      {"stream _VBA_PROJECT_CUR", [] { return cfb({{}, {{"_VBA_PROJECT_CUR", 2, "x"}}}); }, "", kMacros},
      {"stream _vba_project_cur", [] { return cfb({{}, {{"_vba_project_cur", 1, ""}}}); }, "", kMacros},
      {"4096-byte sectors with macros", [] { return cfb({{}, {{"MACROS", 1, ""}}, 12}); }, "", kMacros},
      {"4096-byte sectors, clean", [] { return cfb({{}, {{"Contents", 2, "abc"}}, 12}); }, "", kAcceptable},
      {"workbook with a macro sheet",
       [] { return cfb({{}, {{"Workbook", 2, workbook({cfbfix::bound_sheet(0), cfbfix::bound_sheet(1)})}}}); }, "",
       kMacros},
      {"workbook with a module sheet",
       [] { return cfb({{}, {{"WORKBOOK", 2, workbook({cfbfix::bound_sheet(6)})}}}); }, "", kMacros},
      {"old Book stream with a macro sheet",
       [] { return cfb({{}, {{"Book", 2, workbook({cfbfix::bound_sheet(1)})}}}); }, "", kMacros},
      {"workbook encrypted before its sheets",
       [] {
         return cfb({{}, {{"Workbook", 2, workbook({cfbfix::biff(0x002F, "xx"), cfbfix::bound_sheet(1)})}}});
       },
       "", kUnreadable},
      {"workbook with plain sheets",
       [] { return cfb({{}, {{"Workbook", 2, workbook({cfbfix::bound_sheet(0), cfbfix::bound_sheet(0)})}}}); }, "",
       kAcceptable},
      {"sheet record too short to say its type",
       [] { return cfb({{}, {{"Workbook", 2, workbook({cfbfix::biff(0x0085, "\x01\x01\x01\x01\x01")})}}}); }, "",
       kAcceptable},
      {"long workbook in sectors of its own with a macro sheet",
       [] {
         std::string w = workbook({cfbfix::biff(0x00FC, long_text(5000)), cfbfix::bound_sheet(1)});
         return cfb({{}, {{"Workbook", 2, w}}});
       },
       "", kMacros},
      {"workbook whose sector chain loops",
       [] {
         auto b = cfbfix::build({{}, {{"Workbook", 2, workbook({cfbfix::biff(0x00FC, long_text(5000))})}}});
         const std::uint32_t first = b.starts[0];
         // The stream's second sector points back at its first.
         cfbfix::set32(b.bytes, b.fat_entry(first + 1), first);
         return b.bytes;
       },
       "", kUnreadable},
      {"workbook declared larger than its object",
       [] {
         auto b = cfbfix::build({{}, {{"Workbook", 2, workbook({})}}});
         cfbfix::set32(b.bytes, b.dir_offsets[0] + 120, static_cast<std::uint32_t>(b.bytes.size() + 1));
         return b.bytes;
       },
       "", kUnreadable},
      {"Ole10Native without CompObj",
       [] { return cfb({cfbfix::some_clsid(), {{"\x01Ole10Native", 2, "data"}}}); }, "", kPackageObject},
      {"CompObj naming the packager",
       [] {
         return cfb({cfbfix::some_clsid(),
                     {{"\x01Ole10Native", 2, "data"}, {"\x01" "CompObj", 2, cfbfix::comp_obj("Package", "Package")}}});
       },
       "", kPackageObject},
      {"CompObj naming the packager by program id only",
       [] {
         return cfb({cfbfix::some_clsid(), {{"\x01Ole10Native", 2, "data"},
                                            {"\x01" "CompObj", 2, cfbfix::comp_obj("Drawing", "  PACKAGE.1")}}});
       },
       "", kPackageObject},
      {"CompObj naming a drawing program",
       [] {
         return cfb({cfbfix::some_clsid(), {{"\x01Ole10Native", 2, "data"},
                                            {"\x01" "CompObj", 2, cfbfix::comp_obj("Visio Drawing", "Visio.Drawing.15")}}});
       },
       "", kAcceptable},
      {"drawing program but no root class",
       [] {
         return cfb({{}, {{"\x01Ole10Native", 2, "data"},
                          {"\x01" "CompObj", 2, cfbfix::comp_obj("Visio Drawing", "Visio.Drawing.15")}}});
       },
       "", kPackageObject},
      {"CompObj cut short",
       [] {
         return cfb({cfbfix::some_clsid(), {{"\x01Ole10Native", 2, "data"}, {"\x01" "CompObj", 2, std::string(30, 'x')}}});
       },
       "", kPackageObject},
      {"embedded document with an ActiveX control", [] { return zip({"[Content_Types].xml", "word/activeX/activeX1.xml"}); },
       "", kMacros},
      {"embedded workbook with a macro sheet", [] { return zip({"xl/workbook.xml", "xl/macrosheets/sheet1.xml"}); }, "",
       kMacros},
      {"embedded document with a VBA project", [] { return zip({"word/document.xml", "word/vbaProject.bin"}); }, "",
       kMacros},
      {"embedded document with VBA data", [] { return zip({"word/document.xml", "word/VBAData.xml"}); }, "", kMacros},
      {"plain embedded document", [] { return zip({"[Content_Types].xml", "word/document.xml"}); }, "", kAcceptable},
      {"embedded archive of 20,001 entries",
       [] {
         std::vector<std::string> names;
         for (int i = 0; i < 20'001; ++i) names.push_back("e" + std::to_string(i));
         return zip(names);
       },
       "", kUnreadable},
      {"embedded archive with a damaged end record",
       [] {
         auto b = zip({"word/document.xml"});
         b[b.size() - 22] = 'X';
         return b;
       },
       "", kUnreadable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(static_cast<int>(check(row.content_type, row.bytes(), Limits{})), static_cast<int>(row.want));
  }
}

TEST(EmbedCheck, ZipEntryLimitIsTheCallers) {
  EXPECT_EQ(check("", zip({"a", "b", "c"}), Limits{2}), kUnreadable);
  EXPECT_EQ(check("", zip({"a", "b"}), Limits{2}), kAcceptable);
}

TEST(Cfb, ReadsShortAndLongStreams) {
  const std::string small = "a short stream in the mini stream";
  const std::string large = long_text(9000);
  for (unsigned shift : {9u, 12u}) {
    SCOPED_TRACE(shift);
    const auto built = cfbfix::build({{}, {{"Small", 2, small}, {"Big", 2, large}, {"Dir", 1, ""}}, shift});
    const auto file = cfb::Cfb::read(built.bytes);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->entries().size(), 4u);
    EXPECT_EQ(file->entries()[0].name, "Root Entry");
    EXPECT_EQ(file->stream("small", 1 << 20), small);
    EXPECT_EQ(file->stream("BIG", 1 << 20), large);
    EXPECT_FALSE(file->stream("Big", large.size() - 1));  // larger than accepted
    EXPECT_FALSE(file->stream("Dir", 1 << 20));           // a storage is no stream
    EXPECT_FALSE(file->stream("Missing", 1 << 20));
  }
}

TEST(Cfb, CompObjNames) {
  EXPECT_EQ(cfb::comp_obj_names(cfbfix::comp_obj("Paint", "Paint.Picture")),
            std::make_pair(std::string("Paint"), std::string("Paint.Picture")));
  // Latin-1 bytes become their characters.
  EXPECT_EQ(cfb::comp_obj_names(cfbfix::comp_obj("Caf\xE9", ""))->first, "Caf\xC3\xA9");
  // Without a program id after the clipboard format.
  std::string no_prog = cfbfix::comp_obj("X", "");
  no_prog.resize(28 + 4 + 2 + 4);
  EXPECT_EQ(cfb::comp_obj_names(no_prog)->second, "");
  // A clipboard format number, then the program id.
  std::string numbered(28, '\0');
  cfbfix::put32(numbered, 2);
  numbered += "U";
  numbered.push_back('\0');
  cfbfix::put32(numbered, 0xFFFFFFFF);
  cfbfix::put32(numbered, 3);
  cfbfix::put32(numbered, 3);
  numbered += "P.1";
  EXPECT_EQ(cfb::comp_obj_names(numbered)->second, "P.1");
  // Lengths that run past the end.
  EXPECT_FALSE(cfb::comp_obj_names(std::string(31, '\0')));
  std::string cut = cfbfix::comp_obj("User", "Program");
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(cfb::comp_obj_names(cut));
}

}  // namespace
