// Saving where the deck lives, save-as (deck names, PowerPoint names, the watcher's guard, scratch
// folders), the save dialog's preset, and the kept copy of an imported original.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "quor/deck/hooks.h"
#include "quor/lifecycle/save.h"
#include "quor/lifecycle/scratch.h"
#include "support.h"

namespace quor::lifecycle {
namespace {

using namespace testing;
using quor::deck::ArchiveSource;
using quor::deck::Told;

// Watcher hooks that record what the storage layer asked, for one test.
struct FakeWatcher {
  // Held by the hooks while they touch the fields below.
  std::mutex m;
  std::string changed_id;  // told answers Changed for this id
  // In call order, and noted before the write runs, so a write that fails is listed too.
  std::vector<std::string> saving_ids;
  int held_sent = 0;

  // The hooks are set for the whole process and hold a pointer to this object. Only one may
  // therefore exist at a time, and the destructor clears them before the pointer goes bad.
  FakeWatcher() {
    quor::deck::set_watch_hooks({
        [this](const std::string& id) {
          std::lock_guard lock(m);
          return id == changed_id ? Told::Changed : Told::Nothing;
        },
        [this](const std::string& id, const std::function<Status()>& write) {
          {
            // Let go before the write runs, so a hook called from inside the write can take the
            // mutex again.
            std::lock_guard lock(m);
            saving_ids.push_back(id);
          }
          // The write's own result is passed on, so the fake never turns a failure into a success.
          return write();
        },
        [this] {
          std::lock_guard lock(m);
          ++held_sent;
        },
    });
  }
  ~FakeWatcher() { quor::deck::clear_watch_hooks(); }
};

// Opens `path` (granted first) in a fresh state.
void open_deck(SharedState& state, const fs::path& path) {
  grant(state, path);
  auto info = load_presentation(state, path.native());
  // A fatal assertion leaves this helper only; the calling test goes on and fails at its next
  // check.
  ASSERT_TRUE(info.ok()) << info.error();
}

// Edits the open deck behind the commands' back. For an archive deck this changes the members in
// memory, and the file stays as it was until a save.
void set_member(SharedState& state, const std::string& name, const std::string& bytes) {
  auto g = state.lock();
  ASSERT_TRUE(quor::deck::write_file(*(**g).source, name, bytes).ok());
}

TEST(SavePresentation, FolderAndArchiveDecks) {
  TempDir d;
  SharedState folder_state;
  open_deck(folder_state, make_folder_deck(d.path / "deck"));
  ASSERT_TRUE(save_presentation(folder_state).ok());
  auto on_disk = quor::deck::Manifest::from_json_text(slurp(d.path / "deck/manifest.json"));
  ASSERT_TRUE(on_disk.ok());
  ASSERT_TRUE(on_disk->modified.has_value());
  {
    auto g = folder_state.lock();
    // The save must put its new stamp into memory as well as into the file, or the two would
    // differ from the first save on.
    EXPECT_EQ(on_disk->modified, (**g).manifest->modified);
  }

  const fs::path file = make_archive_deck(d.path / "talk.qvnx");
  SharedState archive_state;
  open_deck(archive_state, file);
  // The edit is in memory only, so finding it in the file below shows that the save carried it
  // there.
  set_member(archive_state, "b.html", "<p>edited</p>");
  ASSERT_TRUE(save_presentation(archive_state).ok());
  auto files = quor::deck::load_zip(file);
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(files->at("b.html"), "<p>edited</p>");
  EXPECT_TRUE(manifest_on_disk(file)->modified.has_value());

  SharedState empty;
  EXPECT_EQ(save_presentation(empty).error(), "No presentation loaded");
}

// Runs python3 on `script` with `args`; answers what it printed (standard output and error).
std::string python(const fs::path& dir, const std::string& script, const std::string& args) {
  // The script file is overwritten at each call. The arguments go through the shell as they are,
  // so callers quote their paths. Errors are joined to the output, which lets a caller find a
  // traceback in the answer.
  put(dir / "script.py", script);
  std::string out;
  if (FILE* f = ::popen(("python3 '" + (dir / "script.py").string() + "' " + args + " 2>&1").c_str(), "r")) {
    char b[4096];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
    ::pclose(f);
  }
  return out;
}

// A deck written by another producer (python's zipfile: level 9 and stored members mixed) and one we wrote
// are opened, one slide is changed and the deck saved. Unchanged Deflate members are copied as their
// producer made them, stored ones are deflated; an outside reader checks every CRC and gets every member
// back; our own archive comes out byte for byte as a full rewrite would make it.
TEST(SavePresentation, FirstSaveCopiesUnchangedMembersOfAnyProducer) {
  TempDir d;
  quor::deck::ArchiveMap members = deck_members();
  std::string picture;
  // The product wraps as an unsigned number, and the remainder gives digits that look random but
  // are the same in each run: 0 gives "0;", 1 gives "427799;". Such text deflates poorly, so the
  // member stays large when packed.
  for (int i = 0; picture.size() < 300'000; ++i) picture += std::to_string(i * 2654435761u % 1000003) + ";";
  members["images/p.png"] = picture;
  members["data/chart-1.csv"] = "x,y\n1,2\n";
  const fs::path from_python = d.path / "python.qvnx";
  const fs::path ours = d.path / "ours.qvnx";
  // Python writes the members it finds in a folder: mimetype and the data stored, the rest at level 9.
  for (const auto& [name, m] : members) put(d.path / "src" / name, m.bytes());
  put(d.path / "src/mimetype", std::string(quor::deck::kMimetype));
  // The script prints nothing when it works, so a traceback makes this fail and shows its text.
  ASSERT_EQ(python(d.path,
                   "import os, sys, zipfile\n"
                   "src, out = sys.argv[1], sys.argv[2]\n"
                   "with zipfile.ZipFile(out, 'w') as z:\n"
                   "    for root, _, files in sorted(os.walk(src)):\n"
                   "        for f in sorted(files):\n"
                   "            p = os.path.join(root, f)\n"
                   "            name = os.path.relpath(p, src)\n"
                   "            stored = name in ('mimetype', 'data/chart-1.csv')\n"
                   "            z.write(p, name, zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED, None if stored else 9)\n",
                   "'" + (d.path / "src").string() + "' '" + from_python.string() + "'"),
            "");
  ASSERT_TRUE(quor::deck::write_qvlg(ours, members).ok());

  // What an outside reader sees: every CRC checked, each member's method and packed size, the contents.
  const std::string listing =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist(): print(i.filename, i.compress_type, i.compress_size)\n"
      "z.extractall(sys.argv[2])\n";
  const auto packed_size = [](const std::string& listed, const std::string& name) {
    // Answers the part of the listing from the name to the end of its line: name, method and
    // packed size. The space after the name keeps a longer name that starts the same from
    // matching.
    const std::size_t at = listed.find(name + " ");
    return at == std::string::npos ? std::string("(absent)") : listed.substr(at, listed.find('\n', at) - at);
  };
  for (const fs::path& file : {from_python, ours}) {
    SCOPED_TRACE(file.filename().string());
    // Must run before the save, which replaces the file. Only the listing is used later; the
    // extracted files are not looked at.
    const std::string before = python(d.path, listing, "'" + file.string() + "' '" + (d.path / "before").string() + "'");
    SharedState state;
    open_deck(state, file);
    set_member(state, "b.html", "<p>changed</p>");
    ASSERT_TRUE(save_presentation(state).ok());

    // One folder for each archive, so files extracted from the first cannot pass for those of the
    // second.
    const fs::path out = d.path / ("after-" + file.stem().string());
    const std::string after = python(d.path, listing, "'" + file.string() + "' '" + out.string() + "'");
    // A wrong CRC trips the script's assert, and the word AssertionError in the output is found
    // here.
    ASSERT_EQ(after.find("Error"), std::string::npos) << after;
    for (const auto& [name, m] : members) {
      // Left out because each save puts a new modified stamp into it; its title is checked on its
      // own below.
      if (name == "manifest.json") continue;
      // Compared inside EXPECT_TRUE so that a mismatch prints the name and not 300,000 bytes of
      // content.
      EXPECT_TRUE(slurp(out / name) == (name == "b.html" ? std::string("<p>changed</p>") : m.bytes())) << name;
    }
    EXPECT_EQ(manifest_on_disk(file)->title, "Quarterly");
    // The unchanged level-9 slide kept its producer's stream; the stored data is deflated now.
    EXPECT_EQ(packed_size(after, "a.html"), packed_size(before, "a.html"));
    // The 8 is the ZIP method number for Deflate, not a size. 19 characters cover the name, the
    // method and the spaces after them, and leave the packed size open.
    EXPECT_EQ(packed_size(after, "data/chart-1.csv").substr(0, 19), "data/chart-1.csv 8 ");
    // Method 0 is stored: the mimetype member stays unpacked through a save.
    EXPECT_EQ(packed_size(after, "mimetype").substr(0, 11), "mimetype 0 ");

    // Only for our own archive, since the other one keeps streams made by a different packer and
    // cannot match a full rewrite.
    if (file == ours) {
      // A full rewrite of the same bytes, every member deflated anew.
      auto saved = quor::deck::load_zip(file);
      ASSERT_TRUE(saved.ok()) << saved.error();
      quor::deck::ArchiveMap fresh;
      for (const auto& [name, m] : *saved) fresh[name] = m.bytes();
      ASSERT_TRUE(quor::deck::write_qvlg(d.path / "full.qvnx", fresh).ok());
      // Equal bytes also need a writer that puts nothing of the moment into the archive, such as
      // the time of writing.
      EXPECT_TRUE(slurp(file) == slurp(d.path / "full.qvnx"));
    }
  }
}

TEST(SavePresentation, HeldWhileAnOutsideChangeIsUnanswered) {
  TempDir d;
  const fs::path file = make_archive_deck(d.path / "talk.qvnx");
  const std::string before = slurp(file);
  SharedState state;
  open_deck(state, file);
  FakeWatcher watcher;
  // The watcher knows a deck by its path text, the same text the deck was opened with.
  watcher.changed_id = file.native();
  set_member(state, "b.html", "<p>edited</p>");
  // A held save is no error for the caller; the held hook is the sign that nothing was written.
  EXPECT_TRUE(save_presentation(state).ok());
  EXPECT_EQ(slurp(file), before);
  // Sent once for the one save that was held back.
  EXPECT_EQ(watcher.held_sent, 1);
}

TEST(SavePresentation, ConversionRunWritesNothing) {
  TempDir d;
  make_folder_deck(d.path / "deck");
  const std::string before = slurp(d.path / "deck/manifest.json");
  // The flag is never cleared, so it is set in a child process of its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    mark_converting();
    // With no deck open, a save normally fails with "No presentation loaded". Here it must
    // succeed, so the flag has to be looked at before the deck is.
    SharedState empty;
    SharedState open;
    {
      // In a block of its own, because the load below takes the same lock.
      auto g = open.lock();
      (**g).authorize_open((d.path / "deck").native());
    }
    // The child's results are folded into its exit status, since a failed check in the child would
    // not reach the parent. It leaves through _exit, which runs no destructors, so the parent's
    // temporary folder is not removed under it.
    bool ok = save_presentation(empty).ok() && load_presentation(open, (d.path / "deck").native()).ok() &&
              save_presentation(open).ok();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED comes first: a child killed by a signal has no exit status to read and counts as
  // failed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(slurp(d.path / "deck/manifest.json"), before);
}

TEST(SaveAs, DeckAndPowerPointNames) {
  TempDir d;
  const std::string p = d.path.native();
  // A name that ends in a deck extension is kept with its case, as talk.QVLG is; another gets
  // .qvnx added after what it has, so talk.txt becomes talk.txt.qvnx. A trailing slash is dropped
  // first. Refused are "/", a path ending in "..", and bytes that are not UTF-8.
  const struct {
    std::string chosen;
    std::string want;     // the answer, or "error: ..."
    std::string written;  // the file that must now exist; empty: nothing written
  } cases[] = {
      {p + "/talk", p + "/talk.qvnx", p + "/talk.qvnx"},
      {p + "/talk.QVLG", p + "/talk.QVLG", p + "/talk.QVLG"},
      {p + "/talk.txt", p + "/talk.txt.qvnx", p + "/talk.txt.qvnx"},
      {p + "/sub/", p + "/sub.qvnx", p + "/sub.qvnx"},
      {p + "/talk.PPTX", p + "/talk.PPTX", ""},
      {"/", "error: That is not a file name", ""},
      {p + "/x/..", "error: That is not a file name", ""},
      {p + "/\xff\xfe", "error: That is not a file name", ""},
      {p + "/missing/folder/talk", "error: cannot write " + p + "/missing/folder/talk.qvnx: No such file or directory (os error 2)", ""},
  };
  for (const auto& c : cases) {
    // A fresh state for each case, so a grant or an archive left by one cannot answer for the
    // next.
    SharedState state;
    open_deck(state, make_folder_deck(d.path / "deck"));
    auto answer = finish_save_as(state, c.chosen);
    // The answer has two layers: the outer one is success or error, the inner one is empty when
    // nothing was chosen.
    const std::string got = answer ? (*answer ? **answer : "null") : "error: " + answer.error();
    EXPECT_EQ(got, c.want) << c.chosen;
    auto g = state.lock();
    if (!c.written.empty()) {
      EXPECT_TRUE(manifest_on_disk(c.written).ok()) << c.written;
      // After a save-as the open deck is the new archive and no longer the folder it came from.
      EXPECT_EQ(quor::deck::source_path(*(**g).source), fs::path(c.written));
      // The new file is granted in its resolved form, so it can be opened again without a dialog.
      EXPECT_TRUE((**g).opened.contains(fs::canonical(c.written)));
      // Removed so that a file from one case cannot satisfy a later one.
      fs::remove(c.written);
    } else {
      // A refused name, a failed write and a PowerPoint name all leave the folder deck open.
      EXPECT_FALSE(std::holds_alternative<ArchiveSource>(*(**g).source)) << c.chosen;
    }
    if (c.chosen.ends_with(".PPTX")) {
      // For a PowerPoint name save-as only records that this path may be written. It creates no
      // file itself, which the next check confirms.
      EXPECT_EQ((**g).granted_target, fs::path(c.chosen));
      EXPECT_FALSE(fs::exists(c.chosen));
    } else {
      // A grant left here would allow writing to a path nobody chose for a PowerPoint file.
      EXPECT_FALSE((**g).granted_target);
    }
  }
}

TEST(SaveAs, WithoutAnOpenDeck) {
  SharedState state;
  // A deck name needs a deck to write, and this is found out before the folder that does not exist
  // could matter.
  EXPECT_EQ(finish_save_as(state, std::string("/tmp/x/talk")).error(), "No presentation loaded");
  // A PowerPoint name only records a grant, so it works with nothing open.
  auto granted = finish_save_as(state, std::string("/tmp/x/talk.pptx"));
  ASSERT_TRUE(granted.ok());
  EXPECT_EQ(**granted, "/tmp/x/talk.pptx");
  // No chosen path is a cancelled dialog: a success with nothing in it.
  EXPECT_FALSE(finish_save_as(state, std::nullopt).value().has_value());
  auto g = state.lock();
  // The cancel in between did not take back the earlier grant.
  EXPECT_EQ((**g).granted_target, fs::path("/tmp/x/talk.pptx"));
}

TEST(SaveAs, ScratchDeckMovesIntoItsArchive) {
  TempDir d;
  ScratchRoot root;
  SharedState state;
  ASSERT_TRUE(create_scratch_presentation(state, std::string("Hello")).ok());
  fs::path scratch;
  std::string slide;
  {
    auto g = state.lock();
    // Kept now, because after the save-as the source is an archive and no longer knows this
    // folder.
    scratch = std::get<quor::deck::FolderSource>(*(**g).source).path;
    slide = (**g).manifest->slides[0].file;
    (**g).origin = d.path / "from.pptx";
  }
  auto answer = finish_save_as(state, (d.path / "new").native());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(**answer, (d.path / "new.qvnx").native());
  // In a direct call the scratch folder is gone by the time the answer comes; through the command
  // it is removed later, on a worker.
  EXPECT_FALSE(fs::exists(scratch));
  EXPECT_EQ(deck_file(state).value(), (d.path / "new.qvnx").native());
  // The saved deck now has a file of its own, so the link to the imported original is dropped.
  EXPECT_EQ(deck_origin(state).value(), std::nullopt);
  {
    // The new archive deck holds its members as the streams just written, so its first save copies them.
    auto g = state.lock();
    for (const auto& [name, member] : std::get<ArchiveSource>(*(**g).source).files)
      EXPECT_EQ(member.deflated() != nullptr, name != "mimetype") << name;
  }
  auto files = quor::deck::load_zip(d.path / "new.qvnx");
  ASSERT_TRUE(files.ok());
  // The title given at the start has come all the way from the scratch slide into the archive.
  EXPECT_NE(files->at(slide).bytes().find("<h1>Hello</h1>"), std::string::npos);
  EXPECT_EQ(files->at("mimetype"), quor::deck::kMimetype);

  // A scratch deck saved into its own folder keeps that folder: the new file lives there.
  ASSERT_TRUE(create_scratch_presentation(state, std::nullopt).ok());
  {
    auto g = state.lock();
    scratch = std::get<quor::deck::FolderSource>(*(**g).source).path;
  }
  // Removing the scratch folder here, as after other saves, would delete the archive just written.
  ASSERT_TRUE(finish_save_as(state, (scratch / "inside.qvnx").native()).ok());
  EXPECT_TRUE(manifest_on_disk(scratch / "inside.qvnx").ok());
}

TEST(SaveAs, NeverHeldAndKeepsTheUnsavedEdits) {
  TempDir d;
  const fs::path file = make_archive_deck(d.path / "talk.qvnx");
  SharedState state;
  open_deck(state, file);
  FakeWatcher watcher;
  // The file changed on disk and the person has not answered; the edits in memory are newer still.
  watcher.changed_id = file.native();
  set_member(state, "b.html", "<p>unsaved edit</p>");
  std::string map_manifest;
  {
    // Only the manifest object gets the new title; the bytes under manifest.json in the member map
    // still hold the old one. The save must therefore write from the object.
    auto g = state.lock();
    (**g).manifest->title = "Renamed in memory";
    map_manifest = std::get<ArchiveSource>(*(**g).source).files.at("manifest.json").bytes();
  }
  // A failed save-as leaves the open deck's members as they were.
  ASSERT_FALSE(finish_save_as(state, (d.path / "missing/x.qvnx").native()).ok());
  {
    auto g = state.lock();
    // The map's manifest may be replaced only once the write has worked, so after a failure it
    // still has its old bytes.
    EXPECT_EQ(std::get<ArchiveSource>(*(**g).source).files.at("manifest.json"), map_manifest);
  }
  // Saves onto the very file the watcher reports as changed. An ordinary save would be held here;
  // choosing the name in save-as counts as the person's decision.
  auto answer = finish_save_as(state, file.native());
  ASSERT_TRUE(answer.ok()) << answer.error();
  auto files = quor::deck::load_zip(file);
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(files->at("b.html"), "<p>unsaved edit</p>");
  EXPECT_EQ(manifest_on_disk(file)->title, "Renamed in memory");
  // Zero shows that the edits were written and not held back.
  EXPECT_EQ(watcher.held_sent, 0);
  // The failed attempt is listed as well, because the watcher is told before the outcome is known.
  EXPECT_EQ(watcher.saving_ids, (std::vector<std::string>{(d.path / "missing/x.qvnx").native(), file.native()}));
  auto g = state.lock();
  EXPECT_EQ(std::get<ArchiveSource>(*(**g).source).files.at("b.html"), "<p>unsaved edit</p>");
  EXPECT_EQ((**g).manifest->title, "Renamed in memory");
}

TEST(SaveAsDialog, SuggestedNames) {
  // Each character not allowed in a file name becomes one space, and then the ends are trimmed,
  // wide and no-break spaces included. Inner spaces are not joined: in "Plan: Q3" the colon and
  // the space after it leave two. A title with nothing left gives no suggestion.
  const struct {
    std::string title;
    std::optional<std::string> want;
  } cases[] = {
      {"A/B", "A B"},
      {"  Plan: Q3 <draft>?  ", "Plan  Q3  draft"},
      {"/\\:*?\"<>| ", std::nullopt},
      {"", std::nullopt},
      {"\u00a0Caf\u00e9\u3000", "Caf\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(suggested_file_name(c.title), c.want) << c.title;
}

// The save dialog as the window shell is asked to show it: the application handle records each request and
// answers as a person would.
class SaveAsCommand : public ::testing::Test {
 protected:
  // Answers a copy made under the lock, so tests can look through it without holding the mutex.
  std::vector<quor::app::DialogRequest> seen() {
    std::lock_guard lock(h.app.m);
    return h.app.requests;
  }
  Harness h;
};

TEST_F(SaveAsCommand, DialogPresetAndTheAnswer) {
  TempDir d;
  // The file is called A-B and the title is A/B, so the suggested "A B.qvnx" can only have come
  // from the title.
  const fs::path file = make_archive_deck(d.path / "A-B.qvnx", "A/B");
  grant(h.state(), file);
  ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + js(file) + "}").is_error());
  h.app.answer = (d.path / "copy").native();
  EXPECT_EQ(shown(h.call("save_as_qvlg", "{}")), js(d.path / "copy.qvnx"));
  EXPECT_EQ(manifest_on_disk(d.path / "copy.qvnx")->title, "A/B");
  // The second call is a cancel, which answers null but still counts as a request below.
  h.app.answer.reset();
  EXPECT_EQ(shown(h.call("save_as_qvlg", "{}")), "null");
  ASSERT_EQ(seen().size(), 2u);
  const auto r = seen()[0];
  EXPECT_EQ(r.kind, quor::app::DialogRequest::Kind::kSaveFile);
  EXPECT_EQ(r.title, "Save Presentation");
  EXPECT_EQ(r.default_name, "A B.qvnx");
  // The dialog starts in the folder where the open deck lives.
  EXPECT_EQ(r.start_folder, d.path.native());
  EXPECT_EQ(r.parent, "main");
  ASSERT_EQ(r.filters.size(), 3u);
  EXPECT_EQ(r.filters[0].name, "Quorvine presentation (.qvnx)");
  EXPECT_EQ(r.filters[0].extensions, std::vector<std::string>{"qvnx"});
  EXPECT_EQ(r.filters[1].name, "Quorvine presentation, older type (.qvlg)");
  EXPECT_EQ(r.filters[1].extensions, std::vector<std::string>{"qvlg"});
  EXPECT_EQ(r.filters[2].name, "PowerPoint presentation (.pptx)");
  EXPECT_EQ(r.filters[2].extensions, std::vector<std::string>{"pptx"});
}

TEST_F(SaveAsCommand, NoDeckStartsInTheDocumentsFolder) {
  TempDir d;
  // The path is written with $HOME, so the reader has to expand it to reach the Papers folder made
  // next.
  put(d.path / "config/user-dirs.dirs", "# made by a test\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  fs::create_directories(d.path / "Papers");
  // The environment belongs to the whole process, so HOME is kept and put back for the tests that
  // follow.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", d.path.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (d.path / "config").c_str(), 1);
  h.app.answer = (d.path / "talk").native();
  // The dialog is shown even with no deck open, since a PowerPoint name would be fine; the error
  // comes only after a deck name was chosen.
  EXPECT_EQ(shown(h.call("save_as_qvlg", "{}")), "error: No presentation loaded");
  h.app.answer = (d.path / "talk.pptx").native();
  EXPECT_EQ(shown(h.call("save_as_qvlg", "{}")), js(d.path / "talk.pptx"));
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  // The first fatal assertion comes after the environment is restored, as it would leave the test
  // at once.
  ASSERT_EQ(seen().size(), 2u);
  // With no deck there is no title to suggest a name from.
  EXPECT_EQ(seen()[0].default_name, "");
  EXPECT_EQ(seen()[0].start_folder, (d.path / "Papers").native());
  auto g = h.state().lock();
  EXPECT_EQ((**g).granted_target, d.path / "talk.pptx");
}

TEST_F(SaveAsCommand, AScratchDeckIsAnsweredAndItsFolderRemovedWithoutTheLock) {
  TempDir d;
  ScratchRoot root;
  ASSERT_FALSE(h.call("create_scratch_presentation", R"({"title":"Hello"})").is_error());
  fs::path scratch;
  {
    auto g = h.state().lock();
    scratch = std::get<quor::deck::FolderSource>(*(**g).source).path;
  }
  // A scratch deck of many files, as an import leaves one.
  for (int i = 0; i < 400; ++i) put(scratch / "images" / ("p" + std::to_string(i) + ".png"), "png");
  h.app.answer = (d.path / "new").native();
  EXPECT_EQ(shown(h.call("save_as_qvlg", "{}")), js(d.path / "new.qvnx"));
  // The state already points at the archive when the answer arrives, whether or not the folder is
  // gone yet.
  EXPECT_EQ(deck_file(h.state()).value(), (d.path / "new.qvnx").native());
  // The last of the 400 files is in the archive, so the removal did not overtake the reading.
  EXPECT_EQ(quor::deck::load_zip(d.path / "new.qvnx")->count("images/p399.png"), 1u);
  // The folder goes after the answer, on a worker; a slow, busy machine gets plenty of time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Ends as soon as the folder is gone, so the 60 seconds are used up only by a failure, which the
  // check below reports.
  while (fs::exists(scratch) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(fs::exists(scratch));
}

TEST(OriginSave, CopyKeptOnceThenOnlyTheGrant) {
  TempDir d;
  const fs::path original = d.path / "Talk.pptx";
  put(original, "original bytes");
  fs::permissions(original, fs::perms(0640));
  SharedState state;
  EXPECT_EQ(prepare_origin_save(state).error(), "This deck was not opened from a PowerPoint file");
  {
    auto g = state.lock();
    (**g).origin = original;
  }
  auto first = prepare_origin_save(state);
  ASSERT_TRUE(first.ok()) << first.error();
  std::string json;
  first->to_json_text(json);
  // The answer names the copy without its folder, since it lies beside the original.
  EXPECT_EQ(json, R"({"path":)" + js(original) + R"(,"copy":"Talk.original.pptx"})");
  EXPECT_EQ(slurp(d.path / "Talk.original.pptx"), "original bytes");
  // The copy takes over the original's permissions. 0640 was set on purpose, as a new file would
  // commonly get 0644.
  EXPECT_EQ(mode_of(d.path / "Talk.original.pptx"), 0640u);
  {
    auto g = state.lock();
    // Checked, then cleared, so the grant seen at the end cannot be the one from this first call.
    EXPECT_EQ((**g).granted_target, original);
    (**g).granted_target.reset();
  }
  // The export overwrote the original; the second save keeps the first copy as it was.
  put(original, "exported bytes");
  auto second = prepare_origin_save(state);
  ASSERT_TRUE(second.ok());
  // No copy is named, because none was made: the one already there is kept. A new one would
  // replace the original bytes with the exported ones.
  EXPECT_EQ(second->copy, std::nullopt);
  EXPECT_EQ(slurp(d.path / "Talk.original.pptx"), "original bytes");
  // A deleted original still grants its path.
  fs::remove(original);
  // There is nothing left to copy, and that is no failure; the path may still be written.
  auto gone = prepare_origin_save(state);
  ASSERT_TRUE(gone.ok());
  EXPECT_EQ(gone->copy, std::nullopt);
  auto g = state.lock();
  EXPECT_EQ((**g).granted_target, original);
}

TEST(OriginSave, ALinkAtTheCopyPathIsRefusedAndNothingGranted) {
  TempDir d;
  const fs::path original = d.path / "deck.pptx";
  put(original, "bytes");
  // The link's target does not exist, nor does the folder it would be in. It must not pass for a
  // copy already kept, and no file may be created through it.
  fs::create_symlink(d.path / "nowhere/target", d.path / "deck.original.pptx");
  SharedState state;
  {
    auto g = state.lock();
    (**g).origin = original;
  }
  EXPECT_EQ(prepare_origin_save(state).error(),
            "could not keep a copy of the original beside it, so nothing was written: cannot write " +
                (d.path / "deck.original.pptx").native() +
                ": the link points to nothing usable (No such file or directory (os error 2))");
  auto g = state.lock();
  // Without a kept copy an export would overwrite the only original, so the grant comes after the
  // copy and not before.
  EXPECT_FALSE((**g).granted_target);
  // Shows that the copy did not follow the link and make its folder.
  EXPECT_FALSE(fs::exists(d.path / "nowhere"));
}

TEST(OriginSave, KeptCopyNames) {
  // ".original" goes before the last extension, whose case is kept: a.b.PPTX gives
  // a.b.original.PPTX. A name with no extension gets it at the end, and a name such as .pptx
  // counts as having none. A path without a file name uses "presentation".
  const struct {
    const char* original;
    const char* want;
  } cases[] = {
      {"/d/Talk.pptx", "Talk.original.pptx"}, {"/d/a.b.PPTX", "a.b.original.PPTX"},
      {"/d/noext", "noext.original"},         {"/d/.pptx", ".pptx.original"},
      {"/", "presentation.original"},
  };
  for (const auto& c : cases) EXPECT_EQ(kept_copy_name(c.original), c.want) << c.original;
}

}  // namespace
}  // namespace quor::lifecycle
