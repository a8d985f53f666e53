// Each command reads its arguments as its row types them and calls the operation.
#include "quor/slides/commands.h"

#include "quor/slides/slide_ops.h"

namespace quor::slides {

namespace {

using quor::app::Invocation;
using quor::app::json_answer;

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
  (void)d.register_command("get_slide_ids", [](Invocation& inv) { return json_answer(get_slide_ids(inv.app_state())); });
  (void)d.register_command("ensure_slide_id", [](Invocation& inv) {
    return json_answer(ensure_slide_id(inv.app_state(), index_of(inv)));
  });
  (void)d.register_command("inline_slide_images", [](Invocation& inv) {
    return json_answer(inline_slide_images(inv.app_state(), std::move(inv.arg<std::string>("html")),
                                           inv.arg<std::optional<std::uint64_t>>("index")));
  });
  (void)d.register_command("get_theme_css", [](Invocation& inv) { return json_answer(get_theme_css(inv.app_state())); });
}

void register_editing(quor::app::Dispatcher& d) {
  (void)d.register_command("save_slide", [](Invocation& inv) {
    SlideSave save;
    save.index = index_of(inv);
    save.html = std::move(inv.arg<std::string>("html"));
    save.title = std::move(inv.arg<std::string>("title"));
    save.notes = std::move(inv.arg<std::optional<std::string>>("notes"));
    save.transition = std::move(inv.arg<std::optional<std::string>>("transition"));
    save.effects_css = std::move(inv.arg<std::optional<std::string>>("effectsCss"));
    save.transition_edited = inv.arg<std::optional<bool>>("transitionEdited").value_or(false);
    return json_answer(save_slide(inv.app_state(), std::move(save)));
  });
  (void)d.register_command("add_slide", [](Invocation& inv) {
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
    return json_answer(
        set_slide_section(inv.app_state(), index_of(inv), std::move(inv.arg<std::optional<std::string>>("name"))));
  });
  (void)d.register_command("set_slide_hidden", [](Invocation& inv) {
    return json_answer(set_slide_hidden(inv.app_state(), index_of(inv), inv.arg<bool>("hidden")));
  });
  (void)d.register_command("set_slide_duration", [](Invocation& inv) {
    return json_answer(set_slide_duration(inv.app_state(), index_of(inv), inv.arg<double>("seconds")));
  });
  (void)d.register_command("set_slide_advance", [](Invocation& inv) {
    return json_answer(set_slide_advance(inv.app_state(), index_of(inv),
                                         std::move(inv.arg<std::optional<std::string>>("mode")),
                                         inv.arg<std::optional<double>>("seconds")));
  });
}

}  // namespace

void register_slide_commands(quor::app::Dispatcher& d) {
  register_reading(d);
  register_editing(d);
}

}  // namespace quor::slides
