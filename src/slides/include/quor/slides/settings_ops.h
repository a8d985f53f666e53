// The deck settings as functions over the application state: header and footer fields, slide size, show
// setup, global CSS, slide comments, chart data files, and the template storage beside the decks. A
// setting that reaches every slide builds every new member and the new manifest aside and installs them
// together (DeckChange), so a failure part-way leaves the deck, in memory and on disk, as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quor/app/results.h"
#include "quor/app/shell.h"
#include "quor/deck/records.h"
#include "quor/slides/slide_ops.h"

namespace quor::slides {

// ---- header and footer fields ----

// The deck's record, or the empty one (no deck, or a deck without fields).
Result<quor::deck::DeckFields> get_deck_fields(SharedState& state);
// Stored as sent when it shows anything (every slide's FIELDS block redrawn), else removed with every block.
Status set_deck_fields(SharedState& state, quor::deck::DeckFields fields);
// False for an index past the last slide.
Result<bool> get_slide_hide_fields(SharedState& state, std::uint64_t index);
Result<bool> set_slide_hide_fields(SharedState& state, std::uint64_t index, bool hide);

// ---- slide size ----

Result<std::optional<quor::deck::SlideSize>> get_slide_size(SharedState& state);
// Stored when fixed or naming a preset, else removed; every slide's style blocks regenerated with the
// record's size CSS (none removes every SIZE block).
Status set_slide_size(SharedState& state, quor::deck::SlideSize size);

// ---- show setup ----

Result<quor::app::ShowInfo> get_show_setup(SharedState& state);
Status set_show_setup(SharedState& state, bool loop_show, std::string advance, std::optional<double> advance_seconds);

// ---- global CSS ----

Result<std::string> get_global_css(SharedState& state);
// global.css written as given and copied into every slide's GLOBAL CSS block.
Status save_global_css(SharedState& state, std::string css);

// ---- comments ----

Result<std::vector<quor::deck::Comment>> get_comments(SharedState& state, std::uint64_t index);
Result<quor::deck::Comment> add_comment(SharedState& state, std::uint64_t index, std::string author, std::string text,
                                        std::optional<std::string> reply_to);
Status update_comment(SharedState& state, std::uint64_t index, const std::string& id, std::optional<bool> resolved,
                      std::optional<bool> remove);

// ---- chart data files ----

// Chart data written through the dialog: at most 2 MiB of text.
inline constexpr std::size_t kMaxChartDataBytes = 2'097'152;

Result<std::vector<std::string>> list_data_files(SharedState& state);
Result<std::string> read_data_file(SharedState& state, const std::string& name);
// The member name written; without a name the first "data/chart-{n}.csv" that neither the manifest lists
// nor the deck holds.
Result<std::string> write_data_file(SharedState& state, std::optional<std::string> name, std::string text);

// ---- template storage (no deck, no lock) ----

// The text of user_templates.json read strictly (an array of objects with the four string keys, each once,
// other keys passed over, nothing after it but white space), or why not.
Result<std::vector<quor::app::UserTemplate>> read_user_templates(std::string_view text);
// The list as stored: two-space indent, keys in the order id, name, html, created.
std::string user_templates_json(const std::vector<quor::app::UserTemplate>& list);

Result<std::vector<quor::app::UserTemplate>> list_user_templates(const quor::app::AppHandle& app);
Result<quor::app::UserTemplate> save_user_template(const quor::app::AppHandle& app, const std::string& name,
                                                   const std::string& html);
Status delete_user_template(const quor::app::AppHandle& app, const std::string& id);
// The most of a site's template catalogue kept and read back (the page reads no more from the site).
inline constexpr std::size_t kMaxCatalogueBytes = std::size_t{16} << 20;
Status cache_platform_templates(const quor::app::AppHandle& app, const std::string& payload);
// None for no cache, one that is not JSON, and one past kMaxCatalogueBytes (it is not read).
Result<std::optional<std::string>> cached_platform_templates(const quor::app::AppHandle& app);

}  // namespace quor::slides
