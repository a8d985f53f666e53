// Each command reads its arguments as its row types them and calls the operation.
#include "quor/slides/commands.h"

#include "quor/slides/settings_ops.h"
#include "quor/slides/show_ops.h"
#include "quor/slides/slide_ops.h"

namespace quor::slides {

namespace {

using quor::app::Invocation;
using quor::app::json_answer;

// For commands whose slide position is required and unsigned. add_slide and inline_slide_images
// read theirs separately, because one takes a signed number and the other may have none.
std::uint64_t index_of(Invocation& inv) { return inv.arg<std::uint64_t>("index"); }

void register_reading(quor::app::Dispatcher& d) {
  (void)d.register_command("get_total_slides",
                           [](Invocation& inv) { return json_answer(get_total_slides(inv.app_state())); });
  (void)d.register_command("get_slide",
                           [](Invocation& inv) { return json_answer(get_slide(inv.app_state(), index_of(inv))); });
  (void)d.register_command("get_slide_raw", [](Invocation& inv) {
    return json_answer(get_slide_raw(inv.app_state(), index_of(inv)));
  });
  (void)d.register_command("get_slide_info", [](Invocation& inv) {
    return json_answer(get_slide_info(inv.app_state(), index_of(inv)));
  });
  (void)d.register_command("get_slide_list", [](Invocation& inv) {
    // A missing "thumbnails" counts as false, so a caller has to ask for them.
    return json_answer(get_slide_list(inv.app_state(), inv.arg<std::optional<bool>>("thumbnails").value_or(false)));
  });
  (void)d.register_command("get_slide_ids", [](Invocation& inv) { return json_answer(get_slide_ids(inv.app_state())); });
  (void)d.register_command("ensure_slide_id", [](Invocation& inv) {
    return json_answer(ensure_slide_id(inv.app_state(), index_of(inv)));
  });
  (void)d.register_command("inline_slide_images", [](Invocation& inv) {
    // The HTML is moved out of the invocation, so it cannot be read from there a second time. The
    // index stays optional on the way through, which keeps "no slide given" distinct from slide 0.
    return json_answer(inline_slide_images(inv.app_state(), std::move(inv.arg<std::string>("html")),
                                           inv.arg<std::optional<std::uint64_t>>("index")));
  });
  (void)d.register_command("get_theme_css", [](Invocation& inv) { return json_answer(get_theme_css(inv.app_state())); });
}

// Text arguments are moved out of the invocation where the operation can take them over, which
// spares a copy of a whole slide's HTML. Each handler therefore reads such an argument once; a
// second read would find a moved-from string.
void register_editing(quor::app::Dispatcher& d) {
  (void)d.register_command("save_slide", [](Invocation& inv) {
    // Filled by field name because a positional call with this many strings and optional strings
    // could be mixed up without the compiler noticing.
    SlideSave save;
    save.index = index_of(inv);
    save.html = std::move(inv.arg<std::string>("html"));
    save.title = std::move(inv.arg<std::string>("title"));
    // Notes, transition and effects stay optional so that absent and empty remain different
    // requests. For effects, apply_slide_css draws the same line: no value keeps the block a slide
    // has, while a blank one removes it.
    save.notes = std::move(inv.arg<std::optional<std::string>>("notes"));
    save.transition = std::move(inv.arg<std::optional<std::string>>("transition"));
    save.effects_css = std::move(inv.arg<std::optional<std::string>>("effectsCss"));
    // A caller that leaves the flag out is taken as not having edited the transition.
    save.transition_edited = inv.arg<std::optional<bool>>("transitionEdited").value_or(false);
    return json_answer(save_slide(inv.app_state(), std::move(save)));
  });
  (void)d.register_command("add_slide", [](Invocation& inv) {
    // The position is a signed 32-bit number here, unlike the unsigned index elsewhere, so a
    // negative value can reach add_slide. C++ leaves the order in which call arguments are
    // evaluated open; that is harmless because each move empties a different argument.
    return json_answer(add_slide(inv.app_state(), inv.arg<std::int32_t>("afterIndex"),
                                 std::move(inv.arg<std::string>("html")), std::move(inv.arg<std::string>("title"))));
  });
  (void)d.register_command("duplicate_slide", [](Invocation& inv) {
    return json_answer(duplicate_slide(inv.app_state(), index_of(inv)));
  });
  (void)d.register_command("delete_slide",
                           [](Invocation& inv) { return json_answer(delete_slide(inv.app_state(), index_of(inv))); });
  (void)d.register_command("reorder_slides", [](Invocation& inv) {
    return json_answer(reorder_slides(inv.app_state(), inv.arg<std::vector<std::uint64_t>>("newOrder")));
  });
  (void)d.register_command("set_slide_section", [](Invocation& inv) {
    // An absent name is passed on as no value, not turned into an empty string.
    return json_answer(
        set_slide_section(inv.app_state(), index_of(inv), std::move(inv.arg<std::optional<std::string>>("name"))));
  });
  (void)d.register_command("set_slide_hidden", [](Invocation& inv) {
    return json_answer(set_slide_hidden(inv.app_state(), index_of(inv), inv.arg<bool>("hidden")));
  });
  (void)d.register_command("set_slide_duration", [](Invocation& inv) {
    // The seconds are required, while set_slide_advance below accepts a call without them.
    return json_answer(set_slide_duration(inv.app_state(), index_of(inv), inv.arg<double>("seconds")));
  });
  (void)d.register_command("set_slide_advance", [](Invocation& inv) {
    // Mode and seconds are independent optionals. All four combinations are passed on as they
    // came, with no default filled in at this level.
    return json_answer(set_slide_advance(inv.app_state(), index_of(inv),
                                         std::move(inv.arg<std::optional<std::string>>("mode")),
                                         inv.arg<std::optional<double>>("seconds")));
  });
}

// The structured settings, DeckFields and SlideSize, are read as one typed argument each. A new
// member of either struct therefore needs no change in these handlers.
void register_settings(quor::app::Dispatcher& d) {
  (void)d.register_command("get_deck_fields", [](Invocation& inv) { return json_answer(get_deck_fields(inv.app_state())); });
  (void)d.register_command("set_deck_fields", [](Invocation& inv) {
    return json_answer(set_deck_fields(inv.app_state(), std::move(inv.arg<quor::deck::DeckFields>("fields"))));
  });
  (void)d.register_command("get_slide_hide_fields", [](Invocation& inv) {
    return json_answer(get_slide_hide_fields(inv.app_state(), index_of(inv)));
  });
  (void)d.register_command("set_slide_hide_fields", [](Invocation& inv) {
    return json_answer(set_slide_hide_fields(inv.app_state(), index_of(inv), inv.arg<bool>("hide")));
  });
  (void)d.register_command("get_slide_size", [](Invocation& inv) { return json_answer(get_slide_size(inv.app_state())); });
  (void)d.register_command("set_slide_size", [](Invocation& inv) {
    return json_answer(set_slide_size(inv.app_state(), std::move(inv.arg<quor::deck::SlideSize>("size"))));
  });
  (void)d.register_command("get_show_setup", [](Invocation& inv) { return json_answer(get_show_setup(inv.app_state())); });
  (void)d.register_command("set_show_setup", [](Invocation& inv) {
    // The advance text is required for the show, whereas the per-slide "mode" may be absent.
    // Argument keys are matched as text, so "loopShow" and "advanceSeconds" must keep the spelling
    // that callers send.
    return json_answer(set_show_setup(inv.app_state(), inv.arg<bool>("loopShow"), std::move(inv.arg<std::string>("advance")),
                                      inv.arg<std::optional<double>>("advanceSeconds")));
  });
  (void)d.register_command("get_global_css", [](Invocation& inv) { return json_answer(get_global_css(inv.app_state())); });
  (void)d.register_command("save_global_css", [](Invocation& inv) {
    return json_answer(save_global_css(inv.app_state(), std::move(inv.arg<std::string>("css"))));
  });
}

void register_review_and_data(quor::app::Dispatcher& d) {
  (void)d.register_command("get_comments",
                           [](Invocation& inv) { return json_answer(get_comments(inv.app_state(), index_of(inv))); });
  (void)d.register_command("add_comment", [](Invocation& inv) {
    // Author and text are both strings, so swapping them would still compile; their order has to
    // follow add_comment's parameters. Only "replyTo" may be left out.
    return json_answer(add_comment(inv.app_state(), index_of(inv), std::move(inv.arg<std::string>("author")),
                                   std::move(inv.arg<std::string>("text")),
                                   std::move(inv.arg<std::optional<std::string>>("replyTo"))));
  });
  (void)d.register_command("update_comment", [](Invocation& inv) {
    // Both flags have three states, absent, false and true, and are passed on without value_or so
    // that the operation can tell absent from false. They share one type, so only their order
    // separates resolving from deleting.
    return json_answer(update_comment(inv.app_state(), index_of(inv), inv.arg<std::string>("id"),
                                      inv.arg<std::optional<bool>>("resolved"), inv.arg<std::optional<bool>>("delete")));
  });
  (void)d.register_command("list_data_files", [](Invocation& inv) { return json_answer(list_data_files(inv.app_state())); });
  (void)d.register_command("read_data_file", [](Invocation& inv) {
    return json_answer(read_data_file(inv.app_state(), inv.arg<std::string>("name")));
  });
  (void)d.register_command("write_data_file", [](Invocation& inv) {
    // Writing accepts a call with no name, while reading above requires one.
    return json_answer(write_data_file(inv.app_state(), std::move(inv.arg<std::optional<std::string>>("name")),
                                       std::move(inv.arg<std::string>("text"))));
  });
}

// The template operations are given inv.app(), where the slide, settings and narration handlers
// pass inv.app_state(). A command added here should take whichever of the two its operation
// declares.
void register_templates(quor::app::Dispatcher& d) {
  (void)d.register_command("list_user_templates", [](Invocation& inv) { return json_answer(list_user_templates(inv.app())); });
  (void)d.register_command("save_user_template", [](Invocation& inv) {
    return json_answer(save_user_template(inv.app(), inv.arg<std::string>("name"), inv.arg<std::string>("html")));
  });
  (void)d.register_command("delete_user_template", [](Invocation& inv) {
    return json_answer(delete_user_template(inv.app(), inv.arg<std::string>("id")));
  });
  (void)d.register_command("cache_platform_templates", [](Invocation& inv) {
    // The payload is handed over as plain text; nothing is parsed at this level.
    return json_answer(cache_platform_templates(inv.app(), inv.arg<std::string>("payload")));
  });
  (void)d.register_command("cached_platform_templates",
                           [](Invocation& inv) { return json_answer(cached_platform_templates(inv.app())); });
}

// These five commands take the same "index" argument as the ordinary slide commands, and none of
// them has an optional argument.
void register_companions(quor::app::Dispatcher& d) {
  (void)d.register_command("create_facilitator_slide", [](Invocation& inv) {
    return json_answer(create_facilitator_slide(inv.app_state(), index_of(inv)));
  });
  (void)d.register_command("get_facilitator_slide", [](Invocation& inv) {
    return json_answer(get_facilitator_slide(inv.app_state(), index_of(inv)));
  });
  (void)d.register_command("get_facilitator_slide_raw", [](Invocation& inv) {
    return json_answer(get_facilitator_slide_raw(inv.app_state(), index_of(inv)));
  });
  (void)d.register_command("save_facilitator_slide", [](Invocation& inv) {
    return json_answer(save_facilitator_slide(inv.app_state(), index_of(inv), std::move(inv.arg<std::string>("html"))));
  });
  (void)d.register_command("remove_facilitator_slide", [](Invocation& inv) {
    return json_answer(remove_facilitator_slide(inv.app_state(), index_of(inv)));
  });
}

// For a new recording the calls build on each other: save_recording answers with a member name,
// set_narration takes that name as "file", and an end set with set_slide_cue_end needs a cue from
// set_slide_cue first.
void register_narration(quor::app::Dispatcher& d) {
  (void)d.register_command("get_narration", [](Invocation& inv) { return json_answer(get_narration(inv.app_state())); });
  (void)d.register_command("set_narration", [](Invocation& inv) {
    return json_answer(set_narration(inv.app_state(), inv.arg<std::string>("file"),
                                     inv.arg<std::optional<double>>("durationSeconds")));
  });
  (void)d.register_command("clear_narration", [](Invocation& inv) { return json_answer(clear_narration(inv.app_state())); });
  (void)d.register_command("set_narration_autoplay", [](Invocation& inv) {
    return json_answer(set_narration_autoplay(inv.app_state(), inv.arg<bool>("autoplay")));
  });
  (void)d.register_command("set_slide_cue", [](Invocation& inv) {
    // Leaving "seconds" out clears the cue; 0 is a real cue at the start of the track. The
    // optional type keeps the two apart.
    return json_answer(set_slide_cue(inv.app_state(), index_of(inv), inv.arg<std::optional<double>>("seconds")));
  });
  (void)d.register_command("set_slide_cue_end", [](Invocation& inv) {
    return json_answer(set_slide_cue_end(inv.app_state(), index_of(inv), inv.arg<std::optional<double>>("seconds")));
  });
  (void)d.register_command("narration_slide_lengths",
                           [](Invocation& inv) { return json_answer(narration_slide_lengths(inv.app_state())); });
  (void)d.register_command("save_recording", [](Invocation& inv) {
    // The recording is read through inv.bytes instead of inv.arg and moved, so a long take is not
    // copied. save_recording sees the extension as a view, and the string behind it lasts until
    // the call returns.
    return json_answer(save_recording(inv.app_state(), std::move(inv.bytes("bytes")), inv.arg<std::string>("ext")));
  });
  (void)d.register_command("read_narration_bytes", [](Invocation& inv) {
    // Spelled out rather than wrapped in json_answer, because success answers through json_bytes
    // and failure through an error that carries only the message text.
    auto bytes = read_narration_bytes(inv.app_state());
    if (!bytes) return quor::app::Answer::error(std::move(bytes).take_error().message);
    return quor::app::Answer::json_bytes(std::move(*bytes));
  });
  // The lock is held only while the track is read; the dialog waits without it.
  (void)d.register_task("export_narration", [](Invocation inv) {
    // The task owns its Invocation by value, while the command handlers borrow theirs by
    // reference. A failed read is not unpacked here: the whole Result goes to save_export_file,
    // error included.
    Result<ExportFile> file = narration_export(inv.app_state());
    return save_export_file(inv.runtime(), inv.app(), inv.window(), std::move(file));
  });
}

}  // namespace

// The register helpers are local to this source file, so this is the one way in, and a new group
// takes effect only once it is called here. The seven groups share no command name.
void register_slide_commands(quor::app::Dispatcher& d) {
  register_reading(d);
  register_editing(d);
  register_settings(d);
  register_review_and_data(d);
  register_templates(d);
  register_companions(d);
  register_narration(d);
}

}  // namespace quor::slides
