// The command table as one constant, with the counts it must hold checked when the program is compiled.
#include "quor/app/command_table.h"

#include <algorithm>

namespace quor::app {

namespace {

using T = ArgType;
using H = Handed;
using M = Mode;

// Holds every command as one row of a constant table: its name, argument keys and types, what it
// is handed, its mode, a description of its result and its subsystem. row packs the braced lists
// of each entry into a CommandRow while the program is compiled, and the static_asserts then check
// the finished table, so a broken rule stops the build and costs nothing at run time. Callers
// reach the table through command_table, which gives all rows in order, or find_command, which
// gives one row by exact name. Neither needs any setup call first.
constexpr CommandRow row(std::string_view name, std::initializer_list<ArgDef> args,
                         std::initializer_list<Handed> handed, Mode mode, std::string_view result, int subsystem) {
  // Built up field by field in a local and returned by value. Nothing here may do work that is
  // barred from constant evaluation, or kTable could no longer be constexpr.
  CommandRow r;
  r.name = name;
  // The entries are copied because the braced list lives only as long as the call. The count
  // doubles as the next free place, so parameter order is kept: load_presentation ends with a
  // count of 1, save_slide with 7. No bound is tested here, but a write past the end of the list
  // is not allowed in constant evaluation, so an entry with too many arguments fails to compile.
  for (const ArgDef& a : args) r.arg_list[r.arg_count++] = a;
  // Filled the same way, with the same limit at compile time. The order written in the entry is
  // the order kept: {kApp, kAppState} puts kApp at 0 and kAppState at 1, with a count of 2. An
  // empty list, as for launch_refusal, leaves the count where it started.
  for (Handed h : handed) r.handed_list[r.handed_count++] = h;
  r.mode = mode;
  // A description in words, such as "text or null". Nothing in this file parses it or checks it
  // against what the command returns, so it must be changed by hand when a command's result
  // changes.
  r.result = result;
  // The parameter is an int so that entries can use plain literals; the cast makes the narrowing
  // explicit. The table's numbers run no higher than 11, far below the 255 that fits. The number
  // is not checked against the group comment an entry stands under.
  r.subsystem = static_cast<std::uint8_t>(subsystem);
  return r;
}

// Grouped by the subsystem that gives each command's behaviour; arguments in parameter order.
constexpr std::array<CommandRow, kCommandCount> kTable = {{
    // Deck model and storage (subsystem 1), 14 commands.
    row("load_presentation", {{"folder", T::kText}}, {H::kAppState}, M::kSync, "`PresentationInfo`", 1),
    row("open_presentation_dialog", {}, {H::kApp, H::kAppState}, M::kTask, "text or null", 1),
    row("open_folder_dialog", {}, {H::kApp, H::kAppState}, M::kTask, "text or null", 1),
    row("deck_file", {}, {H::kAppState}, M::kSync, "text or null", 1),
    row("deck_origin", {}, {H::kAppState}, M::kSync, "text or null", 1),
    row("create_scratch_presentation", {{"title", T::kOptText}}, {H::kAppState}, M::kSync, "`PresentationInfo`", 1),
    row("cleanup_scratch", {}, {H::kAppState}, M::kSync, "null", 1),
    row("save_presentation", {}, {H::kAppState}, M::kSync, "null", 1),
    row("save_as_qvlg", {}, {H::kApp, H::kAppState}, M::kTask, "text or null", 1),
    row("prepare_origin_save", {}, {H::kAppState}, M::kSync, "`OriginSave`", 1),
    row("update_manifest_metadata",
        {{"title", T::kOptText},
         {"description", T::kOptText},
         {"authorName", T::kOptText},
         {"tags", T::kOptListText},
         {"theme", T::kOptTheme}},
        {H::kAppState}, M::kSync, "null", 1),
    row("list_assets", {{"kind", T::kText}}, {H::kAppState}, M::kSync, "list of text", 1),
    row("keep_unsaved", {{"state", T::kOptText}}, {H::kAppState}, M::kSync, "null", 1),
    row("unsaved_recovery", {}, {H::kAppState}, M::kSync, "`UnsavedRecovery` or null", 1),
    // Application shell (subsystem 2), 7 commands.
    row("get_initial_path", {}, {H::kAppState}, M::kSync, "text or null", 2),
    row("launch_refusal", {}, {}, M::kSync, "text or null", 2),
    row("about_info", {}, {H::kApp}, M::kSync, "`quor_about::About`", 2),
    row("titlebar_install", {}, {H::kWebview}, M::kSync, "null", 2),
    row("titlebar_default", {}, {}, M::kSync, "flag", 2),
    row("titlebar_max_hovered", {}, {}, M::kSync, "flag", 2),
    row("titlebar_set_max_button",
        {{"x", T::kNumber}, {"y", T::kNumber}, {"width", T::kNumber}, {"height", T::kNumber}}, {H::kWindow}, M::kSync,
        "null", 2),
    // Slide editing (subsystem 3), 39 commands.
    row("get_total_slides", {}, {H::kAppState}, M::kSync, "index", 3),
    row("get_slide", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "text", 3),
    row("get_slide_raw", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "`SlideRawInfo`", 3),
    row("get_slide_info", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "`SlideInfo`", 3),
    row("get_slide_list", {{"thumbnails", T::kOptFlag}}, {H::kAppState}, M::kSync, "list of `SlideListRow`", 3),
    row("get_slide_ids", {}, {H::kAppState}, M::kSync, "list of (text or null)", 3),
    row("ensure_slide_id", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "text", 3),
    row("save_slide",
        {{"index", T::kIndex},
         {"html", T::kText},
         {"title", T::kText},
         {"notes", T::kOptText},
         {"transition", T::kOptText},
         {"effectsCss", T::kOptText},
         {"transitionEdited", T::kOptFlag}},
        {H::kAppState}, M::kSync, "null", 3),
    row("add_slide", {{"afterIndex", T::kI32}, {"html", T::kText}, {"title", T::kText}}, {H::kAppState}, M::kSync,
        "index", 3),
    row("delete_slide", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "null", 3),
    row("duplicate_slide", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "index", 3),
    row("reorder_slides", {{"newOrder", T::kListIndex}}, {H::kAppState}, M::kSync, "null", 3),
    row("inline_slide_images", {{"html", T::kText}, {"index", T::kOptIndex}}, {H::kAppState}, M::kSync, "text", 3),
    row("get_global_css", {}, {H::kAppState}, M::kSync, "text", 3),
    row("save_global_css", {{"css", T::kText}}, {H::kAppState}, M::kSync, "null", 3),
    row("get_theme_css", {}, {H::kAppState}, M::kSync, "text", 3),
    row("get_slide_size", {}, {H::kAppState}, M::kSync, "`SlideSize` or null", 3),
    row("set_slide_size", {{"size", T::kSlideSize}}, {H::kAppState}, M::kSync, "null", 3),
    row("get_deck_fields", {}, {H::kAppState}, M::kSync, "`DeckFields`", 3),
    row("set_deck_fields", {{"fields", T::kDeckFields}}, {H::kAppState}, M::kSync, "null", 3),
    row("get_slide_hide_fields", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "flag", 3),
    row("set_slide_hide_fields", {{"index", T::kIndex}, {"hide", T::kFlag}}, {H::kAppState}, M::kSync, "flag", 3),
    row("get_show_setup", {}, {H::kAppState}, M::kSync, "`ShowInfo`", 3),
    row("set_show_setup", {{"loopShow", T::kFlag}, {"advance", T::kText}, {"advanceSeconds", T::kOptNumber}},
        {H::kAppState}, M::kSync, "null", 3),
    row("set_slide_hidden", {{"index", T::kIndex}, {"hidden", T::kFlag}}, {H::kAppState}, M::kSync, "flag", 3),
    row("set_slide_duration", {{"index", T::kIndex}, {"seconds", T::kNumber}}, {H::kAppState}, M::kSync, "null", 3),
    row("set_slide_advance", {{"index", T::kIndex}, {"mode", T::kOptText}, {"seconds", T::kOptNumber}}, {H::kAppState},
        M::kSync, "null", 3),
    row("set_slide_section", {{"index", T::kIndex}, {"name", T::kOptText}}, {H::kAppState}, M::kSync, "text or null",
        3),
    row("get_comments", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "list of `Comment`", 3),
    row("add_comment", {{"index", T::kIndex}, {"author", T::kText}, {"text", T::kText}, {"replyTo", T::kOptText}},
        {H::kAppState}, M::kSync, "`Comment`", 3),
    row("update_comment", {{"index", T::kIndex}, {"id", T::kText}, {"resolved", T::kOptFlag}, {"delete", T::kOptFlag}},
        {H::kAppState}, M::kSync, "null", 3),
    row("list_data_files", {}, {H::kAppState}, M::kSync, "list of text", 3),
    row("read_data_file", {{"name", T::kText}}, {H::kAppState}, M::kSync, "text", 3),
    row("write_data_file", {{"name", T::kOptText}, {"text", T::kText}}, {H::kAppState}, M::kSync, "text", 3),
    row("list_user_templates", {}, {H::kApp}, M::kSync, "list of `UserTemplate`", 3),
    row("save_user_template", {{"name", T::kText}, {"html", T::kText}}, {H::kApp}, M::kSync, "`UserTemplate`", 3),
    row("delete_user_template", {{"id", T::kText}}, {H::kApp}, M::kSync, "null", 3),
    row("cache_platform_templates", {{"payload", T::kText}}, {H::kApp}, M::kSync, "null", 3),
    row("cached_platform_templates", {}, {H::kApp}, M::kSync, "text or null", 3),
    // Slide show, presenter and streaming (subsystem 4), 15 commands.
    row("create_facilitator_slide", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "text", 4),
    row("get_facilitator_slide", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "text or null", 4),
    row("get_facilitator_slide_raw", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "`SlideRawInfo` or null", 4),
    row("save_facilitator_slide", {{"index", T::kIndex}, {"html", T::kText}}, {H::kAppState}, M::kSync, "null", 4),
    row("remove_facilitator_slide", {{"index", T::kIndex}}, {H::kAppState}, M::kSync, "null", 4),
    row("get_narration", {}, {H::kAppState}, M::kSync, "`NarrationInfo`", 4),
    row("set_narration", {{"file", T::kText}, {"durationSeconds", T::kOptNumber}}, {H::kAppState}, M::kSync, "null", 4),
    row("clear_narration", {}, {H::kAppState}, M::kSync, "null", 4),
    row("set_narration_autoplay", {{"autoplay", T::kFlag}}, {H::kAppState}, M::kSync, "null", 4),
    row("set_slide_cue", {{"index", T::kIndex}, {"seconds", T::kOptNumber}}, {H::kAppState}, M::kSync, "null", 4),
    row("set_slide_cue_end", {{"index", T::kIndex}, {"seconds", T::kOptNumber}}, {H::kAppState}, M::kSync, "null", 4),
    row("narration_slide_lengths", {}, {H::kAppState}, M::kSync, "list of (integer or null)", 4),
    row("save_recording", {{"bytes", T::kBytes}, {"ext", T::kText}}, {H::kAppState}, M::kSync, "text", 4),
    row("read_narration_bytes", {}, {H::kAppState}, M::kSync, "bytes, as a JSON array", 4),
    row("export_narration", {}, {H::kApp, H::kAppState}, M::kTask, "text or null", 4),
    // Slide content: charts, equations, 3D models and libraries (subsystem 5), 2 commands.
    row("list_model_library", {}, {}, M::kSync, "list of `LibraryModelInfo`", 5),
    row("add_library_model", {{"id", T::kText}}, {H::kAppState}, M::kSync, "text", 5),
    // PowerPoint round trip (subsystem 7), 5 commands.
    row("add_pptx_transitions", {{"data", T::kBytes}, {"transitions", T::kListOptText}, {"advanceMs", T::kListOptU32}},
        {}, M::kSync, "bytes, as a JSON array", 7),
    row("add_pptx_comments", {{"data", T::kBytes}, {"comments", T::kCommentsBySlide}}, {}, M::kSync,
        "bytes, as a JSON array", 7),
    row("keep_pptx_source", {{"data", T::kBytes}, {"slides", T::kListIndex}}, {H::kAppState}, M::kSync, "`KeptExport`",
        7),
    row("keeps_pptx_source", {}, {H::kAppState}, M::kSync, "flag", 7),
    row("kept_pptx_slide_size", {}, {H::kAppState}, M::kSync, "`KeptSlideSize` or null", 7),
    // PowerPoint import (subsystem 8), 6 commands.
    row("import_pptx", {{"path", T::kOptText}}, {H::kApp, H::kAppState}, M::kTask, "`ImportReport` or null", 8),
    row("import_source_bytes", {}, {H::kAppState}, M::kSync, "raw binary body", 8),
    row("clear_import_source", {}, {H::kAppState}, M::kSync, "null", 8),
    row("import_image", {}, {H::kApp, H::kAppState}, M::kTask, "text or null", 8),
    row("import_asset", {{"kind", T::kText}}, {H::kApp, H::kAppState}, M::kTask, "text or null", 8),
    row("import_csv", {}, {H::kApp, H::kAppState}, M::kTask, "text or null", 8),
    // Export and conversion (subsystem 9), 17 commands.
    row("save_export_file",
        {{"data", T::kBytes}, {"defaultName", T::kText}, {"filterName", T::kText}, {"filterExt", T::kListText}},
        {H::kApp}, M::kTask, "text or null", 9),
    row("write_granted_export", {{"path", T::kText}, {"data", T::kBytes}}, {H::kAppState}, M::kSync, "text", 9),
    row("choose_export_folder", {}, {H::kApp, H::kAppState}, M::kTask, "text or null", 9),
    row("export_to_folder", {{"destination", T::kText}}, {H::kAppState}, M::kSync, "null", 9),
    row("pdf_text_font", {}, {}, M::kSync, "text or null", 9),
    // deckIndices: the deck slide each page shows, so that a slide left out of the file shifts no page.
    row("add_pdf_presentation_features",
        {{"data", T::kBytes}, {"autoAdvanceSeconds", T::kOptF32}, {"deckIndices", T::kOptListIndex}}, {H::kAppState},
        M::kSync, "bytes, as a JSON array", 9),
    // A PDF written page by page: the pictures travel as bytes, one page a call, and none is held.
    row("pdf_pages_begin", {{"autoAdvanceSeconds", T::kOptF32}}, {H::kApp, H::kAppState}, M::kSync, "`PdfPagesBegun`", 9),
    row("pdf_pages_add", {{"session", T::kIndex}, {"deckIndex", T::kOptIndex}, {"page", T::kAny}, {"jpeg", T::kBytes}}, {},
        M::kSync, "`PdfPageResult`", 9),
    row("pdf_pages_save",
        {{"session", T::kIndex}, {"defaultName", T::kText}, {"filterName", T::kText}, {"filterExt", T::kListText}},
        {H::kApp}, M::kTask, "text or null", 9),
    row("pdf_pages_write_granted", {{"session", T::kIndex}, {"path", T::kText}}, {H::kAppState}, M::kSync, "text", 9),
    row("pdf_pages_abort", {{"session", T::kIndex}}, {}, M::kSync, "null", 9),
    row("save_screenshot", {{"dataUrl", T::kText}}, {H::kApp, H::kAppState}, M::kSync, "text", 9),
    row("screenshot_sources", {}, {}, M::kTask, "`screenshot::Sources`", 9),
    row("screenshot_take", {{"kind", T::kText}, {"id", T::kU32}}, {H::kWindow}, M::kTask, "text or null", 9),
    row("convert_job", {}, {H::kConvertState, H::kAppState}, M::kSync, "`quor_convert::Job` or null", 9),
    row("convert_save_deck", {}, {H::kConvertState, H::kAppState}, M::kSync, "text or null", 9),
    row("convert_done", {{"outcome", T::kOutcome}}, {H::kApp, H::kConvertState}, M::kSync, "null", 9),
    // Desktop services (subsystem 10), 24 commands.
    row("begin_sign_in", {}, {H::kPendingSignIn}, M::kTask, "unsigned 16-bit integer", 10),
    row("await_sign_in", {}, {H::kPendingSignIn}, M::kTask, "`quor_signin::Callback`", 10),
    row("cancel_sign_in", {}, {H::kPendingSignIn}, M::kSync, "null", 10),
    row("account_exchange", {{"code", T::kText}, {"verifier", T::kText}}, {H::kApp}, M::kTask, "null", 10),
    row("account_whoami", {}, {H::kApp}, M::kTask, "`quor_signin::account::Reply`", 10),
    row("account_destinations", {}, {H::kApp}, M::kTask, "`quor_signin::account::Reply`", 10),
    row("account_sign_out", {}, {H::kApp}, M::kTask, "null", 10),
    row("account_signed_in", {}, {H::kApp}, M::kSync, "flag", 10),
    row("name_in_documents_get", {}, {}, M::kSync, "flag", 10),
    row("name_in_documents_set", {{"on", T::kFlag}}, {}, M::kSync, "null", 10),
    row("name_in_documents_preview", {}, {H::kApp}, M::kSync, "text or null", 10),
    row("get_setting", {{"key", T::kText}}, {H::kApp}, M::kSync, "any JSON value", 10),
    row("set_setting", {{"key", T::kText}, {"value", T::kAny}}, {H::kApp}, M::kSync, "null", 10),
    row("open_in_browser", {{"url", T::kText}}, {}, M::kSync, "null", 10),
    row("get_recent_files", {}, {H::kApp}, M::kSync, "list of `RecentEntry`", 10),
    row("add_recent_file", {{"path", T::kText}, {"title", T::kText}}, {H::kApp, H::kAppState}, M::kSync, "null", 10),
    row("remove_recent_file", {{"path", T::kText}}, {H::kApp}, M::kSync, "null", 10),
    row("open_recent", {{"path", T::kText}}, {H::kApp, H::kAppState}, M::kSync, "null", 10),
    row("file_watch", {{"id", T::kText}}, {H::kAppState}, M::kSync, "null", 10),
    row("file_unwatch", {{"id", T::kText}}, {}, M::kSync, "null", 10),
    row("file_check", {{"id", T::kText}}, {}, M::kSync, "null", 10),
    row("file_keep", {{"id", T::kText}}, {}, M::kSync, "null", 10),
    row("can_update_in_place", {}, {}, M::kSync, "flag", 10),
    row("package_managed", {}, {}, M::kSync, "flag", 10),
    // Window chrome and the shared page controls (subsystem 11), 5 commands.
    row("titlebar_appearance", {}, {}, M::kSync, "`quor::platform::caption::Appearance`", 11),
    row("set_stay_awake", {{"on", T::kFlag}}, {H::kStayAwake}, M::kSync, "flag", 11),
    row("reveal_in_folder", {}, {H::kAppState}, M::kSync, "null", 11),
    row("open_external", {{"url", T::kText}}, {}, M::kSync, "null", 11),
    row("clear_macos_quarantine", {}, {H::kApp}, M::kSync, "text", 11),
}};

// Counts the rows of one mode for the assertions below. It is constexpr and reads only kTable, so
// the compiler can work out the answer, and no call is left for run time.
constexpr std::size_t count_mode(Mode m) {
  std::size_t n = 0;
  // The comparison gives true or false, which adds 1 or 0.
  for (const CommandRow& r : kTable) n += r.mode == m;
  return n;
}

// Checks the length of each name, then compares it with the names after it. Both ends of the range
// are in use: deck_file has 9 bytes and add_pdf_presentation_features has 29. A new command with a
// shorter or longer name stops the build here, and the range should not be widened without looking
// at the matching rule that depends on it.
constexpr bool names_are_distinct_and_sized() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    // The matching rule relies on every name being 9 to 29 bytes long.
    if (kTable[i].name.size() < 9 || kTable[i].name.size() > 29) return false;
    // Starting at i + 1 compares each pair once and never a name with itself. For 134 rows that is
    // 134 * 133 / 2 = 8911 comparisons, all made by the compiler.
    for (std::size_t j = i + 1; j < kTable.size(); ++j)
      if (kTable[i].name == kTable[j].name) return false;
  }
  return true;
}

// The test is that every character of every key is an ASCII letter. afterIndex passes; after_index
// fails on the underscore, and a key with a digit fails too. Where the capitals stand is not
// tested. Keys must be spelled exactly as the caller sends them, since read_arg repeats the key in
// its missing-key error.
constexpr bool keys_are_camel_case() {
  for (const CommandRow& r : kTable)
    for (const ArgDef& a : r.args())
      for (char c : a.key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// This count and the next add up to 134, the number of rows. Adding a kSync command means raising
// this to 116 along with kCommandCount. With the array size left alone, an extra row is one
// initializer too many and does not compile.
static_assert(count_mode(Mode::kSync) == 115);
// Moving a command from one mode to the other changes both counts, by one down and one up, so a
// mode changed by accident does not go unnoticed.
static_assert(count_mode(Mode::kTask) == 19);
// find_command returns the first row that matches; this is what makes the first match the only
// one.
static_assert(names_are_distinct_and_sized());
static_assert(keys_are_camel_case());

}  // namespace

// Several kinds share the name "state", so the kind cannot be told from the name alone. Within a
// row the names still differ, because no entry is handed two of the kinds that map to "state":
// convert_job, for example, gets "convert" and "state". An entry that broke this would have two
// parameters of the same name, and no assertion above looks for it.
std::string_view parameter_name(Handed h) {
  switch (h) {
    case Handed::kAppState:
    case Handed::kPendingSignIn:
    case Handed::kStayAwake:
      return "state";
    case Handed::kConvertState:
      return "convert";
    case Handed::kApp:
      return "app";
    case Handed::kWindow:
      return "window";
    case Handed::kWebview:
      return "webview";
  }
  // Every enumerator named above returns inside the switch. This line answers for a value outside
  // them and gives the function a return on every path. Leaving out a default lets compilers that
  // check switches warn when a new kind has no case.
  return "state";
}

// A read-only view of the constant table, not a copy. It stays valid for the whole run and can be
// read from several threads at once, since nothing writes to the table. Rows come in the order
// written above, grouped by subsystem and not sorted by name, so a binary search over them would
// fail.
std::span<const CommandRow> command_table() { return kTable; }

// The match is exact, byte for byte and case-sensitive: get_slide finds its own row and not
// get_slide_raw, and Get_Slide finds none. The pointer leads into the constant table, so the
// caller must not free it and may keep it for as long as the program runs.
const CommandRow* find_command(std::string_view name) {
  // 134 rows, names at most 29 bytes: a scan is as quick as a hash and keeps the table the only truth.
  for (const CommandRow& r : kTable)
    if (r.name == name) return &r;
  // An unknown name is an ordinary answer here, not an error, so callers must test for null before
  // using the row. An empty name ends here too, as no row has a name shorter than 9 bytes.
  return nullptr;
}

}  // namespace quor::app
