// Export writes: which names are stamped and with what, the one write a grant allows, links, and a failed
// write that leaves the old file whole; the two dialog commands through the dispatcher.
#include "quor/exporter/writes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "../../app/test_harness.h"
#include "quor/container/office_props.h"
#include "quor/deck/archive.h"
#include "quor/exporter/commands.h"
#include "quor/exporter/folder_export.h"
#include "support.h"

namespace quor::exporter {
namespace {

namespace fs = std::filesystem;
using quor::app::AppState;
using quor::app::Managed;
using testing::open_deck;
using testing::slurp;
using testing::TempDir;

std::string core_xml(const std::string& creator, const std::string& created) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
         R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
         R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
         R"(<dc:title>Kept title</dc:title><dc:creator>)" + creator + R"(</dc:creator>)"
         R"(<dcterms:created xsi:type="dcterms:W3CDTF">)" + created + R"(</dcterms:created></cp:coreProperties>)";
}

// A small package holding the two property parts.
std::string pptx_with_core(const std::string& core) {
  TempDir dir;
  const fs::path file = dir.path / "p.pptx";
  quor::deck::ArchiveMap members = {
      {"docProps/core.xml", core},
      {"docProps/app.xml", R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Other</Application></Properties>)"},
      {"ppt/presentation.xml", "<p/>"}};
  EXPECT_TRUE(quor::deck::write_qvlg(file, members).ok());
  return slurp(file);
}

TEST(StampExport, ByTheNamesEnding) {
  const std::string pdf = testing::empty_pdf(1);
  const std::string pptx = pptx_with_core(core_xml("Orig", "2020-01-02T03:04:05Z"));
  const struct {
    const char* path;
    const std::string& bytes;
    bool stamped;
  } cases[] = {
      {"/x/out.pdf", pdf, true},        {"/x/OUT.PDF", pdf, true},         {"/x/Deck.PpTx", pptx, true},
      {"/x/out.pdf.txt", pdf, false},   {"/x/Deck.pptm", pptx, false},     {"/x/pdf", pdf, false},
      {"/x/notes.PDF/", pdf, false},
  };
  Managed<AppState> state;
  open_deck(state, R"({"title":"Talk","author":{"name":"Ann"},"slides":[]})");
  auto g = state.lock();
  ASSERT_TRUE(g.ok());
  for (const auto& c : cases) {
    const std::string out = stamp_export(**g, c.path, c.bytes);
    EXPECT_EQ(out != c.bytes, c.stamped) << c.path;
  }
}

TEST(StampExport, PdfWithoutADeckHasEmptyTitleAndOneTime) {
  Managed<AppState> state;
  TempDir dir;
  const fs::path file = dir.path / "out.pdf";
  {
    auto g = state.lock();
    ASSERT_TRUE(g.ok());
    testing::put(file, stamp_export(**g, file, testing::empty_pdf(1)));
  }
  const nlohmann::json report = testing::qpdf_json(file);
  const nlohmann::json& trailer = report.at("qpdf").at(1).at("trailer").at("value");
  const nlohmann::json& info = testing::object_of(report, trailer.at("/Info").get<std::string>());
  // The stamper leaves an empty text out altogether; either way no title or author shows.
  EXPECT_EQ(info.value("/Title", "u:"), "u:");
  EXPECT_EQ(info.value("/Author", "u:"), "u:");
  EXPECT_EQ(info.at("/Producer"), "u:Quorstudio Vine");
  EXPECT_EQ(info.at("/CreationDate"), info.at("/ModDate"));
}

TEST(StampExport, AnExportRebuiltOnTheKeptOriginalKeepsItsAuthor) {
  const std::string kept = core_xml("Orig", "2020-01-02T03:04:05Z");
  const struct {
    const char* what;
    std::string export_core;
    const char* creator;
    const char* created;
  } cases[] = {
      {"unchanged from the original", kept, "Orig", "2020-01-02T03:04:05Z"},
      {"changed", core_xml("Somebody", "2021-05-05T00:00:00Z"), "Ann", "2024-03-04T05:06:07Z"},
  };
  for (const auto& c : cases) {
    Managed<AppState> state;
    open_deck(state, R"({"title":" Talk ","author":{"name":" Ann "},"created":"2024-03-04T05:06:07Z","slides":[]})",
              {{"pptx/docProps/core.xml", kept}});
    auto g = state.lock();
    ASSERT_TRUE(g.ok());
    const std::string out = stamp_export(**g, "/x/Deck.pptx", pptx_with_core(c.export_core));
    const std::optional<std::string> core = quor::container::meta::package_part(out, "docProps/core.xml");
    ASSERT_TRUE(core.has_value()) << c.what;
    EXPECT_NE(core->find(std::string(">") + c.creator + "</dc:creator>"), std::string::npos) << c.what << "\n" << *core;
    EXPECT_NE(core->find(std::string(">") + c.created + "</dcterms:created>"), std::string::npos) << c.what << "\n" << *core;
    EXPECT_NE(core->find("Kept title"), std::string::npos) << c.what;
  }
}

TEST(WriteGrantedExport, OneWritePerGrantForTheSamePathOnly) {
  TempDir dir;
  const std::string granted = (dir.path / "out.bin").string();
  const struct {
    const char* what;
    std::string asked;
    bool written;
  } cases[] = {
      {"the path itself", granted, true},
      {"a single-dot part", (dir.path / "." / "out.bin").string(), true},
      {"a doubled separator", dir.path.string() + "//out.bin", true},
      {"through the parent folder", (dir.path / "sub" / ".." / "out.bin").string(), false},
      {"another file", (dir.path / "other.bin").string(), false},
      {"relative", "out.bin", false},
  };
  for (const auto& c : cases) {
    fs::create_directories(dir.path / "sub");
    fs::remove(dir.path / "out.bin");
    Managed<AppState> state;
    state.lock_even_if_poisoned()->grant_target(granted);
    auto first = write_granted_export(state, c.asked, "new bytes");
    if (!c.written) {
      EXPECT_EQ(first.error(), "That file was not chosen in a Save As dialog") << c.what;
      EXPECT_FALSE(fs::exists(dir.path / "out.bin")) << c.what;
      // The grant stays for the path it was given for.
      EXPECT_TRUE(write_granted_export(state, granted, "x").ok()) << c.what;
      continue;
    }
    ASSERT_TRUE(first.ok()) << c.what << ": " << first.error();
    EXPECT_EQ(*first, c.asked);
    EXPECT_EQ(slurp(dir.path / "out.bin"), "new bytes") << c.what;
    EXPECT_EQ(write_granted_export(state, c.asked, "again").error(), "That file was not chosen in a Save As dialog");
    EXPECT_EQ(slurp(dir.path / "out.bin"), "new bytes") << c.what;
  }
}

TEST(WriteGrantedExport, LinksAreWrittenThroughAndKept) {
  TempDir dir;
  const fs::path real = dir.path / "real.bin";
  const fs::path link = dir.path / "link.bin";
  testing::put(real, "old");
  ::chmod(real.c_str(), 0640);
  fs::create_symlink(real, link);
  Managed<AppState> state;
  state.lock_even_if_poisoned()->grant_target(link);
  ASSERT_TRUE(write_granted_export(state, link.string(), "new").ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));

  const fs::path dangling = dir.path / "dangling.bin";
  fs::create_symlink(dir.path / "gone" / "x.bin", dangling);
  state.lock_even_if_poisoned()->grant_target(dangling);
  auto r = write_granted_export(state, dangling.string(), "new");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("cannot write " + dangling.string() + ": the link points to nothing usable (", 0), 0u)
      << r.error();
  EXPECT_EQ(write_granted_export(state, dangling.string(), "new").error(),
            "That file was not chosen in a Save As dialog");
}

ssize_t failing_write(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}
int failing_fsync(int) {
  errno = EIO;
  return -1;
}
int failing_rename(int, const char*, int, const char*) {
  errno = EXDEV;
  return -1;
}

TEST(ExportWrites, AFailedWriteKeepsTheOldFile) {
  quor::container::ReplaceOps no_space, no_flush, no_move;
  no_space.write = failing_write;
  no_flush.fsync = failing_fsync;
  no_move.rename = failing_rename;
  const struct {
    const char* stage;
    const quor::container::ReplaceOps& ops;
  } stages[] = {{"write", no_space}, {"flush", no_flush}, {"move", no_move}};
  for (const auto& s : stages) {
    for (const bool granted : {false, true}) {
      SCOPED_TRACE(std::string(s.stage) + (granted ? " of write_granted_export" : " of save_export_file"));
      TempDir dir;
      const fs::path file = dir.path / "out.bin";
      testing::put(file, "the old export");
      Managed<AppState> state;
      Status done;
      if (granted) {
        state.lock_even_if_poisoned()->grant_target(file);
        auto r = write_granted_export(state, file.string(), "new", s.ops);
        if (!r) done = err(r.error());
      } else {
        auto r = finish_save_export(state, file.string(), "new", s.ops);
        if (!r) done = err(r.error());
      }
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().rfind("Failed to write file: ", 0), 0u) << done.error();
      EXPECT_EQ(slurp(file), "the old export");
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    }
  }
}

struct Commands : ::testing::Test {
  quor::app::testing::Harness h;
  TempDir dir;
  void SetUp() override { register_export_commands(h.dispatcher); }
};

TEST_F(Commands, SaveExportFileWritesWhereTheDialogSaysAndNothingWhenCancelled) {
  const std::string path = (dir.path / "deck.bin").string();
  const std::string args = R"({"data":[104,105],"defaultName":"Talk.pdf","filterName":"PDF Document","filterExt":["pdf"]})";
  h.app.dialog_answer = path;
  h.app.dialog_mode = quor::app::testing::FakeApp::DialogMode::kCancel;
  EXPECT_EQ(quor::app::testing::shown(h.call("save_export_file", args)), "null");
  EXPECT_FALSE(fs::exists(path));

  h.app.dialog_mode = quor::app::testing::FakeApp::DialogMode::kAnswer;
  EXPECT_EQ(quor::app::testing::shown(h.call("save_export_file", args)), "\"" + path + "\"");
  EXPECT_EQ(slurp(path), "hi");
  ASSERT_EQ(h.app.requests.size(), 2u);
  const quor::app::DialogRequest& asked = h.app.requests.back();
  EXPECT_EQ(asked.kind, quor::app::DialogRequest::Kind::kSaveFile);
  EXPECT_EQ(asked.title, "Export");
  EXPECT_EQ(asked.default_name, "Talk.pdf");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].name, "PDF Document");
  EXPECT_EQ(asked.filters[0].extensions, std::vector<std::string>{"pdf"});
}

TEST_F(Commands, ChooseExportFolderRecordsTheChosenFolder) {
  h.app.dialog_mode = quor::app::testing::FakeApp::DialogMode::kCancel;
  EXPECT_EQ(quor::app::testing::shown(h.call("choose_export_folder", "{}")), "null");
  EXPECT_TRUE(h.app_state().lock_even_if_poisoned()->export_dirs.empty());

  h.app.dialog_mode = quor::app::testing::FakeApp::DialogMode::kAnswer;
  h.app.dialog_answer = (dir.path / "." / "").string();
  EXPECT_EQ(quor::app::testing::shown(h.call("choose_export_folder", "{}")), "\"" + h.app.dialog_answer + "\"");
  EXPECT_EQ(h.app_state().lock_even_if_poisoned()->export_dirs, std::set<fs::path>{dir.path});
  EXPECT_EQ(h.app.requests.back().title, "Choose Export Folder");
  EXPECT_EQ(h.app.requests.back().kind, quor::app::DialogRequest::Kind::kOpenFolder);
}

}  // namespace
}  // namespace quor::exporter
