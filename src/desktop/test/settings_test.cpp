// Settings, name in documents and About through the commands, and the names saved decks are stamped with.
#include <sys/stat.h>

#include "quor/deck/archive.h"
#include "quor/deck/hooks.h"
#include "quor/json/reader.h"
#include "support.h"

namespace quor::desktop {
namespace {

using namespace testing;

// Runs the settings, name-in-documents, about and save commands and compares their answers with
// the files they write. The tests that store anything do so under a temporary Home. Values flow
// from one command to the next: accountName, set as an ordinary setting, feeds the preview and the
// saver's name in a saved deck, while the on/off switch is kept apart in prefs.json and decides
// whether that name is written.
TEST(SettingsCommands, WindowsGetOnlyTheirKeysAndTheFileStaysPrivate) {
  Home home;
  RecordingApp app;
  Harness h(app);
  EXPECT_EQ(h.shown("get_setting", R"({"key":"uiTheme"})"), "null");
  EXPECT_EQ(h.shown("set_setting", R"({"key":"uiTheme","value":"dark"})"), "null");
  EXPECT_EQ(h.shown("get_setting", R"({"key":"uiTheme"})"), "\"dark\"");
  EXPECT_EQ(h.shown("set_setting", R"({"key":"viewPrefs","value":"{\"grid\":true}"})"), "null");
  struct stat st {};
  ASSERT_EQ(::stat(home.settings_file().c_str(), &st), 0);
  // The mask leaves the permission bits: reading and writing for the owner, nothing for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // "ui." is refused although it begins like the permitted uiTheme.
  for (const char* refused : {R"({"key":"accountToken"})", R"({"key":"ui."})", R"({"key":"secret"})"})
    EXPECT_EQ(h.shown("get_setting", refused), "error: That setting is not available to the window.") << refused;
  EXPECT_EQ(h.shown("set_setting", R"({"key":"accountToken","value":"t"})"),
            "error: That setting is not available to the window.");
  // A null value removes the key, so the file below holds viewPrefs alone. That value stays a
  // string with its quotes escaped; it is not stored as a nested object.
  EXPECT_EQ(h.shown("set_setting", R"({"key":"uiTheme","value":null})"), "null");
  EXPECT_EQ(slurp(home.settings_file()), "{\n  \"viewPrefs\": \"{\\\"grid\\\":true}\"\n}");
}

TEST(NameInDocuments, TheSwitchAndThePreviewThroughTheCommands) {
  Home home;
  Env env;
  // With no accountName stored, the preview falls back to the user name, so it is fixed here.
  env.set("USER", "quor-test-nobody");
  RecordingApp app;
  Harness h(app);
  EXPECT_EQ(h.shown("name_in_documents_get"), "true");
  EXPECT_EQ(h.shown("name_in_documents_preview"), "\"quor-test-nobody\"");
  // Outer blanks go, and the run of space, line feed and space inside becomes one space.
  EXPECT_EQ(h.shown("set_setting", R"({"key":"accountName","value":"  Ada \n Lovelace "})"), "null");
  EXPECT_EQ(h.shown("name_in_documents_preview"), "\"Ada Lovelace\"");
  EXPECT_EQ(h.shown("name_in_documents_set", R"({"on":false})"), "null");
  EXPECT_EQ(h.shown("name_in_documents_get"), "false");
  // The preview shows the name whether or not the switch is on.
  EXPECT_EQ(h.shown("name_in_documents_preview"), "\"Ada Lovelace\"");
  EXPECT_EQ(slurp(home.dir.path / ".local/state/quorstudio/prefs.json"), "{\n  \"nameInDocuments\": false\n}");
}

TEST(AboutInfo, AnswersTheRecordInItsKeyOrder) {
  RecordingApp app;
  Harness h(app);
  auto answer = h.call("about_info");
  ASSERT_FALSE(answer.is_error()) << answer.body();
  const std::string& body = answer.body();
  EXPECT_EQ(body.rfind(R"({"app":"Vine","version":"0.8.1","suiteVersion":"0.8.1","release":"",)", 0), 0u) << body;
  // Each search starts where the last key was found, so a key out of order is not found and fails
  // the test.
  std::size_t at = 0;
  for (const char* key : {"\"build\"", "\"commit\"", "\"commitDate\"", "\"modified\"", "\"gitState\"", "\"built\"",
                          "\"target\"", "\"profile\"", "\"shellVersion\":\"2.50.6\"}"}) {
    const auto found = body.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in " << body;
    at = found;
  }
}

TEST(SaveIdentity, SavedDecksNameTheProducerAndTheSaver) {
  Home home;
  Env env;
  env.set("USER", "quor-test-nobody");
  // This handle is never destroyed, so whatever setup ties to it can outlast the test.
  RecordingApp& app = process_app();
  Harness h(app);
  setup(app);
  ASSERT_EQ(h.shown("set_setting", R"({"key":"accountName","value":"Ada"})"), "null");
  TempDir dir;
  const auto deck = make_archive_deck(dir.path / "Talk.qvnx");
  h.grant(deck);
  ASSERT_FALSE(h.call("load_presentation", R"({"folder":)" + q(deck.string()) + "}").is_error());
  // Only an error is ruled out here; the rest of the answer is not compared.
  ASSERT_EQ(h.shown("update_manifest_metadata", R"({"title":"Talk"})").rfind("error", 0), std::string::npos);
  ASSERT_EQ(h.shown("save_presentation"), "null");
  // Read back from disk, so the checks see what the save wrote and not the state in memory.
  auto files = quor::deck::load_zip(deck);
  ASSERT_TRUE(files);
  auto manifest = quor::json::parse(files->at("manifest.json").bytes());
  ASSERT_TRUE(manifest);
  EXPECT_EQ((*manifest)["generator"], "Quorstudio Vine 0.8.1");
  EXPECT_EQ((*manifest)["lastSaved"]["by"], "Ada");

  // Switched off: the producer still, no saver.
  ASSERT_EQ(h.shown("name_in_documents_set", R"({"on":false})"), "null");
  // Nothing was edited since the last save, yet the manifest is stamped anew: the "by" written
  // before has to be gone.
  ASSERT_EQ(h.shown("save_presentation"), "null");
  files = quor::deck::load_zip(deck);
  manifest = quor::json::parse(files->at("manifest.json").bytes());
  EXPECT_EQ((*manifest)["generator"], "Quorstudio Vine 0.8.1");
  EXPECT_FALSE((*manifest)["lastSaved"].contains("by"));
}

}  // namespace
}  // namespace quor::desktop
