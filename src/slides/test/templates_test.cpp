// The template storage in the application data folder: saving, listing newest first, deleting, the cached
// catalogue, files replaced atomically, and an unreadable user file kept aside rather than lost.
#include "quor/slides/settings_ops.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/theme.h"
#include "support.h"

namespace quor::slides {
namespace {

using namespace testing;

// Runs the template commands by name through a harness and checks both their text answers and the
// files they leave on disk. Each test builds its own fixture, whose application data folder lies
// inside a temporary directory, so no templates carry over between tests. A test can plant a file
// before a command or read one back after it, which is how stored bytes, backups and refused
// writes are checked. Commands answer JSON text, or a text starting with "error: ".
struct Templates {
  TempDir d;
  Harness h;
  fs::path dir;
  // The folder is only named here, not created, so a test starts as on a first run. The path is
  // built from d.path, so d must stay declared before dir: members are initialised in declaration
  // order.
  Templates() : dir(d.path / "data" / "dev.quorvine.viewer") { h.app.data_dir = dir; }
  fs::path user() const { return dir / "user_templates.json"; }
  // Directory iteration has no fixed order, so the names are sorted before they are compared. A
  // missing folder counts as an empty one.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(UserTemplates, SaveListAndDelete) {
  Templates t;
  EXPECT_EQ(t.h.text("list_user_templates"), "[]");
  // A name of spaces alone counts as empty, because names are trimmed before the check.
  EXPECT_EQ(t.h.text("save_user_template", R"({"name":"   ","html":"<p>x</p>"})"), "error: Template name cannot be empty");
  const std::string slide = apply_slide_css("<html><head><style>p{}</style></head><body><p>Hi</p></body></html>", "b{}",
                                            default_theme(), "/* fx */", "html{}");
  // The fields block goes in front of the last closing body tag, so the page now carries both the
  // applied CSS and the fields. The saved html expected below has neither, nor the newlines around
  // the block.
  const std::string with_fields = slide.substr(0, slide.rfind("</body>")) +
                                  "\n<!-- === QUORVINE FIELDS === -->\nx\n<!-- === END FIELDS === -->\n</body></html>";
  const auto first = t.h.call("save_user_template", R"({"name":"  Title slide  ","html":)" + js(with_fields) + "}");
  ASSERT_FALSE(first.is_error()) << first.body();
  const auto saved = *quor::json::parse(first.body());
  EXPECT_EQ(saved["name"], "Title slide");
  EXPECT_EQ(saved["html"], "<html><head><style>p{}</style></head><body><p>Hi</p></body></html>");
  EXPECT_EQ(saved["id"].get<std::string>().size(), 8u);
  ASSERT_FALSE(t.h.call("save_user_template", R"({"name":"Second","html":"<p>2</p>"})").is_error());

  const auto list = *quor::json::parse(t.h.text("list_user_templates"));
  // An assertion that stops the test, since the next lines index both entries.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "Second") << "newest first";
  EXPECT_EQ(list[1]["id"], saved["id"]);
  const std::string stored = slurp(t.user());
  EXPECT_TRUE(stored.starts_with("[\n  {\n    \"id\": \"")) << stored;
  // The search text begins at the quote closing the id and stops before the creation time, so it
  // pins key order and indentation without knowing either generated value.
  EXPECT_NE(stored.find("\",\n    \"name\": \"Second\",\n    \"html\": \"<p>2</p>\",\n    \"created\": \""), std::string::npos)
      << stored;
  EXPECT_EQ(t.files(), (std::vector<std::string>{"user_templates.json"})) << "no temporary file left";

  // This id has eight characters like a generated one, so the refusal comes from the lookup and
  // not from its length.
  EXPECT_EQ(t.h.text("delete_user_template", R"({"id":"nothere1"})"), "error: No template with id nothere1");
  EXPECT_EQ(t.h.text("delete_user_template", R"({"id":)" + saved["id"].dump() + "}"), "null");
  EXPECT_EQ(quor::json::parse(t.h.text("list_user_templates"))->size(), 1u);
}

TEST(UserTemplates, PicturesOfTheDeckAreRefused) {
  Templates t;
  const std::string refusal =
      "error: This slide references images from its presentation, which a template cannot carry. Remove the images, "
      "or inline them as data URIs, then save it as a template.";
  // The same folder is reached with and without "./", with double, single and no quotes, and
  // through url() in a style attribute or a style element. Each form must be caught.
  for (const char* html : {R"(<img src="./images/a.png">)", R"(<img src="images/a.png">)", "<img src='images/a.png'>",
                           "<img src=images/a.png>", "<div style=\"background:url(images/a.png)\">",
                           "<style>p{background:url('images/a.png')}</style>", "<i style='x:url(./images/a.png)'>"})
    EXPECT_EQ(t.h.text("save_user_template", R"({"name":"T","html":)" + js(html) + "}"), refusal) << html;
  EXPECT_FALSE(t.h.call("save_user_template", R"({"name":"T","html":"<img src=\"data:image/png;base64,AAAA\">"})").is_error());
}

TEST(UserTemplates, AnUnreadableFileIsKeptAsideNotLost) {
  Templates t;
  fs::create_directories(t.dir);
  // The last entries are valid JSON of the wrong shape, a byte that is not UTF-8, and a file with
  // no content.
  const std::vector<std::string> broken{
      "[{\"id\":\"a\",\"name\":\"n\",\"html\":\"h\"}]",                                              // a missing key
      "[{\"id\":\"a\",\"id\":\"b\",\"name\":\"n\",\"html\":\"h\",\"created\":\"c\"}]",               // a repeated key
      "[{\"id\":\"a\",\"name\":\"n\",\"html\":\"h\",\"created\":\"c\"}] x",                          // text after it
      "{\"templates\":[]}", std::string("[\xff]", 3), ""};
  int round = 0;
  for (const std::string& bytes : broken) {
    put(t.user(), bytes);
    // Listing only answers an empty list; the warning and the backup are expected from the save
    // that follows.
    EXPECT_EQ(t.h.text("list_user_templates"), "[]") << bytes;
    std::vector<std::string> warned;
    warned = warnings_of([&] {
      const auto a = t.h.call("save_user_template", R"({"name":"New","html":"<p>n</p>"})");
      EXPECT_FALSE(a.is_error()) << a.body();
    });
    ++round;
    // Backups from earlier rounds are still in the folder, so the name must move on: round 1 gives
    // .bak, round 2 gives .bak.2, round 3 gives .bak.3.
    const fs::path bak = t.dir / (round == 1 ? std::string("user_templates.json.bak") : "user_templates.json.bak." + std::to_string(round));
    EXPECT_EQ(slurp(bak), bytes) << "the bytes are kept";
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("its bytes are kept in " + bak.string()), std::string::npos) << warned[0];
    // Just the new template is listed: nothing from the unreadable file is merged in.
    EXPECT_EQ(quor::json::parse(t.h.text("list_user_templates"))->size(), 1u);
  }
  // Extra keys are no fault: the file is read, and nothing is set aside.
  put(t.user(), R"([{"id":"k","name":"Kept","html":"<p/>","created":"c","future":[1]}]   )" "\n");
  const auto listed = *quor::json::parse(t.h.text("list_user_templates"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Kept");
  // This list already holds the backups of the loop, so an equal list after the save shows that no
  // further one was made.
  const auto before = t.files();
  EXPECT_TRUE(warnings_of([&] { (void)t.h.call("save_user_template", R"({"name":"Two","html":"<p/>"})"); }).empty());
  EXPECT_EQ(t.files(), before);
}

TEST(UserTemplates, TheDataFolderMustBeFound) {
  Templates t;
  t.h.app.data_dir.reset();
  // Without a data folder the reading commands answer as if nothing were stored; only saving
  // reports the failure.
  EXPECT_EQ(t.h.text("list_user_templates"), "[]");
  EXPECT_EQ(t.h.text("cached_platform_templates"), "null");
  EXPECT_EQ(t.h.text("save_user_template", R"({"name":"T","html":"<p/>"})"),
            "error: Failed to resolve app data dir: no home folder");
  // A regular file stands where a parent folder is needed, so the folder cannot be created.
  put(t.d.path / "file", "x");
  t.h.app.data_dir = t.d.path / "file" / "sub";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(t.h.text("save_user_template", R"({"name":"T","html":"<p/>"})").rfind("error: Failed to create app data dir: ", 0), 0u);
}

TEST(PlatformTemplates, CachedAsSent) {
  Templates t;
  EXPECT_EQ(t.h.text("cached_platform_templates"), "null") << "a first run";
  EXPECT_EQ(t.h.text("cache_platform_templates", R"({"payload":"[]"})"), "null");
  // The payload comes back as a JSON string holding the text, not as a parsed array.
  EXPECT_EQ(t.h.text("cached_platform_templates"), R"("[]")");
  // The odd spacing and final newline would be lost if the catalogue were parsed and written out
  // again.
  const std::string catalogue = "{ \"templates\": [ {\"id\": 1} ] }\n";
  EXPECT_EQ(t.h.text("cache_platform_templates", R"({"payload":)" + js(catalogue) + "}"), "null");
  EXPECT_EQ(slurp(t.dir / "platform_templates.json"), catalogue);
  EXPECT_EQ(t.h.text("cache_platform_templates", R"({"payload":"<html><body>Sign in</body></html>"})")
                .rfind("error: That is not a template catalogue: ", 0),
            0u);
  EXPECT_EQ(slurp(t.dir / "platform_templates.json"), catalogue) << "a refused payload writes nothing";
  // Planted past the command, so the reading side must check the content itself.
  put(t.dir / "platform_templates.json", "not json");
  EXPECT_EQ(t.h.text("cached_platform_templates"), "null");
  // Past the bound a catalogue is neither kept nor read back.
  const std::string huge = "[\"" + std::string(kMaxCatalogueBytes, 'x') + "\"]";
  // The payload is valid JSON, four bytes over the bound with its brackets and quotes, so size
  // alone can refuse it.
  EXPECT_EQ(t.h.text("cache_platform_templates", R"({"payload":)" + js(huge) + "}"),
            "error: That is not a template catalogue: it is larger than 16 MB");
  put(t.dir / "platform_templates.json", huge);
  EXPECT_EQ(t.h.text("cached_platform_templates"), "null");
}

}  // namespace
}  // namespace quor::slides
