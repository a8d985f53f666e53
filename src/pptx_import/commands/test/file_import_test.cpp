// CSV data, pictures, 3D models and audio brought into folder and archive decks: names, limits, refusals
// before any change, and the members and manifest found again after the deck is reopened.
#include "quor/pptx_import/file_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "../../../lifecycle/test/support.h"
#include "quor/slides/seams.h"

namespace quor::pptx_import {
namespace {

using namespace quor::lifecycle::testing;
namespace fs = std::filesystem;

// Adds the import commands to the shared harness's dispatcher, so tests call them by name with
// JSON arguments.
struct ImportHarness : Harness {
  ImportHarness() { register_import_commands(dispatcher); }

  // The command answered for a dialog that chose `file`.
  std::string pick(const std::string& command, const fs::path& file, const std::string& args = "{}") {
    // The answer stays set for later calls until a test changes it. The result comes back as text,
    // with failures starting "error: ", so one table can hold both outcomes.
    app.answer = file.native();
    return shown(call(command, args));
  }
  // Returns a copy made under the lock, so it can be compared after later commands have changed
  // the state. A deck must be loaded, because the manifest is dereferenced unchecked.
  quor::deck::Manifest manifest() {
    auto g = state().lock_even_if_poisoned();
    return *g->manifest;
  }
};

// A folder deck or an archive deck, opened.
enum class Kind { folder, archive };

// The path is granted before the load command sees it. Both kinds go through the same "folder"
// argument, the archive by the path of its file.
fs::path open_deck(ImportHarness& h, const TempDir& d, Kind kind) {
  const fs::path deck = kind == Kind::folder ? make_folder_deck(d.path / "deck") : make_archive_deck(d.path / "deck.qvnx");
  grant(h.state(), deck);
  EXPECT_FALSE(h.call("load_presentation", R"({"folder":)" + js(deck) + "}").is_error());
  return deck;
}

// The deck as it opens again from disk: its manifest and a member.
struct Reopened {
  quor::deck::Manifest manifest;
  quor::deck::PresentationSource source;
  // A missing member comes back as text with the reason, so a failed comparison prints why the
  // read did not work.
  std::string member(std::string_view name) const {
    auto b = quor::deck::read_file(source, name);
    return b ? *b : "(missing: " + b.error() + ")";
  }
};

// Reads from disk and never from the harness's state, so it shows what was really saved. An
// archive is unpacked into memory first, while a folder is read in place.
Reopened reopen(const fs::path& deck) {
  quor::deck::PresentationSource source = quor::deck::FolderSource{deck};
  if (quor::deck::is_qvlg_file(deck)) {
    auto files = quor::deck::load_zip(deck);
    EXPECT_TRUE(files.ok());
    source = quor::deck::ArchiveSource{deck, std::move(*files)};
  }
  auto text = quor::deck::read_file_string(source, "manifest.json");
  EXPECT_TRUE(text.ok());
  auto m = quor::deck::Manifest::from_json_text(*text);
  EXPECT_TRUE(m.ok());
  return Reopened{std::move(*m), std::move(source)};
}

TEST(FileImport, MemberNames) {
  // clean_stem drops the last extension and turns each character other than letters, digits, _ and
  // - into an underscore, counting characters and not bytes: three Greek letters give "___". The
  // image name also keeps inner dots, trims dots and underscores at both ends, and falls back to
  // "image" when nothing is left. So "My Photo (1).JPG" gives "My_Photo__1_" as a stem and
  // "My_Photo__1.png" as an image.
  struct Case {
    const char* name;
    const char* stem;
    const char* image;
  } cases[] = {
      {"Sales 2024.tsv", "Sales_2024", "Sales_2024.png"},
      {"My Photo (1).JPG", "My_Photo__1_", "My_Photo__1.png"},
      {".hidden_.png", "_hidden_", "hidden.png"},
      {".sales", "", "sales.png"},
      {"___.png", "___", "image.png"},
      {"\xCE\xB1\xCE\xB2\xCE\xB3.csv", "___", "image.png"},
      {"a.b-c.txt", "a_b-c", "a.b-c.png"},
      {"noext", "noext", "noext.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_stem(c.name), c.stem) << c.name;
    EXPECT_EQ(sanitize_image_filename(c.name, "png"), c.image) << c.name;
  }
}

TEST(FileImport, CsvData) {
  TempDir d;
  ImportHarness h;
  const fs::path deck = open_deck(h, d, Kind::folder);
  put(d.path / "in/Sales 2024.tsv", "a\tb\r\n1\t2\r\n");
  put(d.path / "in/\xCE\xB1\xCE\xB2.csv", "x\n");
  // The only dot comes first, so the stem is empty and the member takes the name "data".
  put(d.path / "in/.sales", "y\n");
  put(d.path / "in/bom.csv", "\xEF\xBB\xBFq\n");
  // The byte E9 followed by a newline is not valid UTF-8, so the file is refused and not
  // converted.
  put(d.path / "in/latin.csv", "caf\xE9\n");
  // The limit itself is accepted and one byte more is refused: 2097152 against 2097153 bytes.
  put(d.path / "in/fits.csv", std::string(kDataLargest, 'a'));
  put(d.path / "in/over.csv", std::string(kDataLargest + 1, 'a'));
  struct Case {
    const char* file;
    std::string want;
  } cases[] = {
      {"Sales 2024.tsv", R"("data/Sales_2024.csv")"},
      {"\xCE\xB1\xCE\xB2.csv", R"("data/__.csv")"},
      {".sales", R"("data/data.csv")"},
      {"bom.csv", R"("data/bom.csv")"},
      {"fits.csv", R"("data/fits.csv")"},
      {"latin.csv", "error: File is not valid UTF-8 text. Save the CSV as UTF-8 and try again."},
      {"over.csv", "error: Data file too large: 2097153 bytes (max 2 MB)"},
      {"missing.csv", "error: Failed to stat file: No such file or directory (os error 2)"},
  };
  // The cases share one deck and run in order, so the accepted files pile up in its data list,
  // which is checked after reopening.
  for (const auto& c : cases) EXPECT_EQ(h.pick("import_csv", d.path / "in" / c.file), c.want) << c.file;
  EXPECT_EQ(h.app.requests.back().title, "Import CSV");
  EXPECT_EQ(h.app.requests.back().filters[0].name, "Data");
  EXPECT_EQ(h.app.requests.back().filters[0].extensions, (std::vector<std::string>{"csv", "tsv", "txt"}));
  // No answer stands for a dialog closed without a choice, which gives null and not an error.
  h.app.answer = std::nullopt;
  EXPECT_EQ(shown(h.call("import_csv", "{}")), "null");

  const Reopened r = reopen(deck);
  // Only the name changes to .csv: the tabs, the line endings and, in the next check, the byte
  // order mark are stored as they were.
  EXPECT_EQ(r.member("data/Sales_2024.csv"), "a\tb\r\n1\t2\r\n");
  EXPECT_EQ(r.member("data/bom.csv"), "\xEF\xBB\xBFq\n");
  // The deck's own chart comes first, then the accepted files in the order they were imported; the
  // refused ones left no entry.
  EXPECT_EQ(r.manifest.data, (std::vector<std::string>{"data/chart-1.csv", "data/Sales_2024.csv", "data/__.csv",
                                                       "data/data.csv", "data/bom.csv", "data/fits.csv"}));
  EXPECT_NE(r.manifest.modified, std::optional<std::string>());
}

TEST(FileImport, AssetsByKind) {
  TempDir d;
  ImportHarness h;
  const fs::path deck = open_deck(h, d, Kind::archive);
  put(d.path / "in/Photo.AVIF", "avif");
  put(d.path / "in/Track 1.MP3", "mp3");
  put(d.path / "in/noext", "x");
  put(d.path / "in/clip.flac", "x");
  {
    // A 70 MiB model, sparse: only its size is ever looked at.
    std::ofstream(d.path / "in/huge.glb");
    fs::resize_file(d.path / "in/huge.glb", 70ull << 20);
  }
  put(d.path / "in/cube.glb", "glTF");
  // Extensions are compared and stored in lower case. The same AVIF file is accepted as an image
  // and refused as a model, so the allowed list depends on the kind. The sparse model is 70 *
  // 1048576 = 73400320 bytes, over the 64 MB limit.
  struct Case {
    const char* kind;
    const char* file;
    std::string want;
  } cases[] = {
      {"images", "Photo.AVIF", R"("images/Photo.avif")"},
      {"audio", "Track 1.MP3", R"("audio/Track_1.mp3")"},
      {"audio", "noext", "error: File has no extension"},
      {"audio", "clip.flac", "error: Unsupported audio format: .flac (allowed: mp3, m4a, aac, ogg, opus, wav, webm)"},
      {"models", "huge.glb", "error: File too large: 73400320 bytes (max 64 MB for 3d models)"},
      {"models", "Photo.AVIF", "error: Unsupported 3d models format: .avif (allowed: glb, gltf)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(h.pick("import_asset", d.path / "in" / c.file, std::string(R"({"kind":")") + c.kind + "\"}"), c.want)
        << c.kind << " " << c.file;
  // Unknown kinds are refused before any dialog.
  const std::size_t dialogs = h.app.requests.size();
  // Kinds are matched with their case, so "Images" is as unknown as "narration". The number of
  // dialogs must not grow.
  for (const char* kind : {"narration", "Images"})
    EXPECT_EQ(h.pick("import_asset", d.path / "in/Photo.AVIF", std::string(R"({"kind":")") + kind + "\"}"),
              std::string("error: Unknown asset kind: ") + kind);
  EXPECT_EQ(h.app.requests.size(), dialogs);
  EXPECT_EQ(h.app.requests[0].title, "Import Images");
  EXPECT_EQ(h.app.requests[0].filters[0].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "gif", "webp", "svg", "avif"}));

  // A model brings the deck's viewer and its own sidecar, when the program has a model viewer.
  quor::slides::ModelViewerHooks hooks;
  hooks.script = "/* viewer */";
  // The hook reads the model through the deck's source, so the model has to be stored before the
  // hook is called. It answers the sidecar's member name and its content, and hands on a read
  // error.
  hooks.model_sidecar = [](const quor::deck::PresentationSource& source, std::string_view model)
      -> Result<std::optional<std::pair<std::string, std::string>>> {
    auto bytes = quor::deck::read_file(source, model);
    if (!bytes) return std::move(bytes).take_error();
    return std::optional{std::pair{std::string(model) + ".js", "sidecar of " + *bytes}};
  };
  quor::slides::set_model_viewer_hooks(hooks);
  EXPECT_EQ(h.pick("import_asset", d.path / "in/cube.glb", R"({"kind":"models"})"), R"("models/cube.glb")");
  // The hooks are set by a free function and not on the harness, so they are cleared here to keep
  // them out of later tests.
  quor::slides::clear_model_viewer_hooks();

  const Reopened r = reopen(deck);
  EXPECT_EQ(r.member("images/Photo.avif"), "avif");
  EXPECT_EQ(r.member("audio/Track_1.mp3"), "mp3");
  EXPECT_EQ(r.member("models/cube.glb"), "glTF");
  EXPECT_EQ(r.member("models/cube.glb.js"), "sidecar of glTF");
  EXPECT_EQ(r.member("viewer/qv-model.js"), "/* viewer */");
  EXPECT_EQ(r.manifest.images, (std::vector<std::string>{"images/p.png", "images/Photo.avif"}));
  EXPECT_EQ(r.manifest.audio, (std::vector<std::string>{"audio/n.webm", "audio/Track_1.mp3"}));
  // The viewer script and the sidecar are stored as members, but the manifest lists only the
  // models themselves.
  EXPECT_EQ(r.manifest.models, (std::vector<std::string>{"models/m.glb", "models/cube.glb"}));
}

class ImageImport : public ::testing::TestWithParam<Kind> {};

TEST_P(ImageImport, StoredListedAndSavedEvenWhenReplaced) {
  TempDir d;
  ImportHarness h;
  const fs::path deck = open_deck(h, d, GetParam());
  // The stamp is taken before the first import, to show later that a successful one moves it.
  const std::optional<std::string> stamped = h.manifest().modified;
  put(d.path / "in/My Photo (1).JPG", "first");
  put(d.path / "in/Photo.AVIF", "avif");
  // One byte over the limit, which gives the 5242881 in the message below.
  put(d.path / "in/big.png", std::string(kImageLargest + 1, 'p'));
  put(d.path / "in/noext", "x");
  // The answer starts with "./", while the manifest lists the same member without it. The
  // extension is put in lower case and the underscore left by the closing bracket is trimmed.
  EXPECT_EQ(h.pick("import_image", d.path / "in/My Photo (1).JPG"), R"("./images/My_Photo__1.jpg")");
  // This command's list of formats is shorter than the one import_asset uses for images, which
  // takes AVIF.
  EXPECT_EQ(h.pick("import_image", d.path / "in/Photo.AVIF"),
            "error: Unsupported image format: .avif (allowed: png, jpg, jpeg, gif, webp, svg)");
  EXPECT_EQ(h.pick("import_image", d.path / "in/big.png"),
            "error: Image too large: 5242881 bytes (max 5242880 bytes / 5 MB)");
  EXPECT_EQ(h.pick("import_image", d.path / "in/noext"), "error: Image has no extension");
  EXPECT_EQ(h.app.requests.back().title, "Import Image");
  EXPECT_NE(h.manifest().modified, stamped);
  // The same picture again: the same name, its member replaced, one entry in the list.
  put(d.path / "in/My Photo (1).JPG", "second");
  EXPECT_EQ(h.pick("import_image", d.path / "in/My Photo (1).JPG"), R"("./images/My_Photo__1.jpg")");
  const Reopened r = reopen(deck);
  EXPECT_EQ(r.member("images/My_Photo__1.jpg"), "second");
  EXPECT_EQ(r.manifest.images, (std::vector<std::string>{"images/p.png", "images/My_Photo__1.jpg"}));
  // The stamp on disk equals the one in memory, so replacing a picture saved the manifest too,
  // although its image list did not change.
  EXPECT_EQ(r.manifest.modified, h.manifest().modified);
}

// The body runs once for each kind, since a folder and an archive are saved in different ways.
INSTANTIATE_TEST_SUITE_P(Decks, ImageImport, ::testing::Values(Kind::folder, Kind::archive));

TEST(FileImport, WithoutADeckTheFileIsCheckedFirst) {
  TempDir d;
  ImportHarness h;
  put(d.path / "in/a.png", "png");
  put(d.path / "in/a.avif", "avif");
  // No deck is opened in this test. A good file gets as far as the missing deck, while the AVIF
  // below is refused for its format first.
  EXPECT_EQ(h.pick("import_image", d.path / "in/a.png"), "error: No presentation loaded");
  EXPECT_EQ(h.pick("import_image", d.path / "in/a.avif"),
            "error: Unsupported image format: .avif (allowed: png, jpg, jpeg, gif, webp, svg)");
  // The path is the folder holding the files: it exists, so the failure is about its type and not
  // a missing file.
  EXPECT_EQ(h.pick("import_csv", d.path / "in"), "error: Failed to read file: not a regular file");
}

}  // namespace
}  // namespace quor::pptx_import
