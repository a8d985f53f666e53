// The command table against the interface's published lists: the 134 names in order, the 19 tasks, and
// what each group of commands is handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "quor/app/command_table.h"

namespace quor::app {
namespace {

// Walks the rows of command_table() and compares them with values written out here by hand. kNames
// fixes the order, kTasks fixes which rows run as tasks, and a set of totals fixes what the rows
// are handed. Adding, removing, renaming or moving a command therefore means editing these lists
// and the totals together. The tests share nothing but the two constant lists, so they can run in
// any order.
const std::vector<std::string> kNames = {
    "load_presentation", "open_presentation_dialog", "open_folder_dialog", "deck_file", "deck_origin",
    "create_scratch_presentation", "cleanup_scratch", "save_presentation", "save_as_qvlg",
    "prepare_origin_save", "update_manifest_metadata", "list_assets", "keep_unsaved", "unsaved_recovery", "get_initial_path", "launch_refusal",
    "about_info", "titlebar_install", "titlebar_default", "titlebar_max_hovered", "titlebar_set_max_button",
    "get_total_slides", "get_slide", "get_slide_raw", "get_slide_info", "get_slide_list", "get_slide_ids", "ensure_slide_id",
    "save_slide", "add_slide", "delete_slide", "duplicate_slide", "reorder_slides", "inline_slide_images",
    "get_global_css", "save_global_css", "get_theme_css", "get_slide_size", "set_slide_size",
    "get_deck_fields", "set_deck_fields", "get_slide_hide_fields", "set_slide_hide_fields", "get_show_setup",
    "set_show_setup", "set_slide_hidden", "set_slide_duration", "set_slide_advance", "set_slide_section",
    "get_comments", "add_comment", "update_comment", "list_data_files", "read_data_file", "write_data_file",
    "list_user_templates", "save_user_template", "delete_user_template", "cache_platform_templates",
    "cached_platform_templates", "create_facilitator_slide", "get_facilitator_slide",
    "get_facilitator_slide_raw", "save_facilitator_slide", "remove_facilitator_slide", "get_narration",
    "set_narration", "clear_narration", "set_narration_autoplay", "set_slide_cue", "set_slide_cue_end",
    "narration_slide_lengths", "save_recording", "read_narration_bytes", "export_narration",
    "list_model_library", "add_library_model", "add_pptx_transitions", "add_pptx_comments", "keep_pptx_source",
    "keeps_pptx_source", "kept_pptx_slide_size", "import_pptx", "import_source_bytes", "clear_import_source", "import_image",
    "import_asset", "import_csv", "save_export_file", "write_granted_export", "choose_export_folder",
    "export_to_folder", "pdf_text_font", "add_pdf_presentation_features", "pdf_pages_begin", "pdf_pages_add",
    "pdf_pages_save", "pdf_pages_write_granted", "pdf_pages_abort", "save_screenshot",
    "screenshot_sources", "screenshot_take", "convert_job", "convert_save_deck", "convert_done",
    "begin_sign_in", "await_sign_in", "cancel_sign_in", "account_exchange", "account_whoami",
    "account_destinations", "account_sign_out", "account_signed_in", "name_in_documents_get",
    "name_in_documents_set", "name_in_documents_preview", "get_setting", "set_setting", "open_in_browser",
    "get_recent_files", "add_recent_file", "remove_recent_file", "open_recent", "file_watch", "file_unwatch",
    "file_check", "file_keep", "can_update_in_place", "package_managed", "titlebar_appearance",
    "set_stay_awake", "reveal_in_folder", "open_external", "clear_macos_quarantine",
};

// These names must be spelled as in kNames, because the mode check looks up the expected name
// here. A name missing from this set makes its row count as synchronous.
const std::set<std::string> kTasks = {
    "open_presentation_dialog", "open_folder_dialog", "save_as_qvlg", "export_narration", "import_pptx",
    "import_image", "import_asset", "import_csv", "save_export_file", "pdf_pages_save", "choose_export_folder",
    "screenshot_sources", "screenshot_take", "begin_sign_in", "await_sign_in", "account_exchange",
    "account_whoami", "account_destinations", "account_sign_out"};

// Copies the handed values into a vector so that they can be compared with == and searched.
// begin() and end() come from two separate calls, so handed() must return a view of the same
// storage both times.
std::vector<Handed> handed_of(const CommandRow& r) { return {r.handed().begin(), r.handed().end()}; }

TEST(CommandTable, HoldsTheNamesInOrderWith115SyncAnd19Tasks) {
  // Checks the hand-written list first, so that a slip in kNames is not mistaken for a fault in
  // the table.
  ASSERT_EQ(kNames.size(), 134u);
  const auto table = command_table();
  // Stops the test on a mismatch, because the loop below indexes kNames with the table's row
  // numbers.
  ASSERT_EQ(table.size(), kNames.size());
  std::size_t tasks = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, kNames[i]) << "row " << i;
    const bool is_task = table[i].mode == Mode::kTask;
    // Compares both ways: a task missing from kTasks fails, and so does a listed command whose row
    // is synchronous.
    EXPECT_EQ(is_task, kTasks.contains(kNames[i])) << kNames[i];
    tasks += is_task;
    // Compares addresses, so the look-up must return the very row and not an equal copy. Two rows
    // with the same name would also fail, since one look-up cannot return both.
    EXPECT_EQ(find_command(kNames[i]), &table[i]);
  }
  EXPECT_EQ(tasks, 19u);
  // The two modes split the table: 134 rows less 19 tasks leaves 115.
  EXPECT_EQ(table.size() - tasks, 115u);
}

TEST(CommandTable, NamesMatchExactly) {
  // Near misses by case, trailing and leading space, hyphen, camel case, empty text and a cut-off
  // name. The look-up must neither trim, fold case nor accept a prefix.
  for (const char* name : {"Get_slide", "get_slide ", " get_slide", "get-slide", "getSlide", "", "get_slid"})
    EXPECT_EQ(find_command(name), nullptr) << name;
}

// Counts rows by what they are handed. The groups for nothing (20), kAppState (87) and kApp alone
// (19) cannot overlap and make 126 of the 134 rows, so eight rows are left for the other
// combinations.
TEST(CommandTable, HandedValuesMatchTheSummary) {
  std::size_t nothing = 0, app_state = 0, app_state_alone = 0, app_state_with_app = 0, app_alone = 0,
              sign_in = 0, stay_awake = 0, convert_with_app = 0, window = 0;
  std::set<std::string> with_convert_and_state;
  for (const CommandRow& r : command_table()) {
    const auto h = handed_of(r);
    const auto has = [&](Handed x) { return std::find(h.begin(), h.end(), x) != h.end(); };
    nothing += h.empty();
    if (has(Handed::kAppState)) {
      ++app_state;
      // Nested under kAppState: 72 rows have it alone and 13 have it with kApp, which leaves two
      // of the 87 with neither.
      app_state_alone += h.size() == 1;
      app_state_with_app += has(Handed::kApp);
      if (has(Handed::kConvertState)) with_convert_and_state.insert(std::string(r.name));
    }
    // Whole-vector equality, so a row that is handed kApp together with anything else is not
    // counted.
    app_alone += h == std::vector<Handed>{Handed::kApp};
    sign_in += has(Handed::kPendingSignIn);
    stay_awake += has(Handed::kStayAwake);
    convert_with_app += has(Handed::kConvertState) && has(Handed::kApp);
    // The || counts a row once even if it is handed both the window and the webview.
    window += has(Handed::kWindow) || has(Handed::kWebview);
  }
  EXPECT_EQ(nothing, 20u);
  EXPECT_EQ(app_state, 87u);
  EXPECT_EQ(app_state_alone, 72u);
  EXPECT_EQ(app_state_with_app, 13u);
  EXPECT_EQ(with_convert_and_state, (std::set<std::string>{"convert_job", "convert_save_deck"}));
  EXPECT_EQ(app_alone, 19u);
  EXPECT_EQ(sign_in, 3u);
  EXPECT_EQ(stay_awake, 1u);
  EXPECT_EQ(convert_with_app, 1u);
  EXPECT_EQ(window, 3u);
}

TEST(CommandTable, OnlyImportSourceBytesAnswersARawBody) {
  // Equality of two booleans checks both directions: the named command must answer raw, and no
  // other row may.
  for (const CommandRow& r : command_table()) EXPECT_EQ(r.raw_result(), r.name == "import_source_bytes") << r.name;
}

}  // namespace
}  // namespace quor::app
