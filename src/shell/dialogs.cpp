// Native dialogs, always built and shown on the event-loop thread: the file and folder pickers that the
// program's commands wait for through their one-slot channel, and the pickers and questions of the page's
// dialog module.
#include "barrier.h"
#include "op_args.h"
#include "quor/json/writer.h"
#include "shell_impl.h"

namespace quor::shell {

namespace {

using quor::app::Answer;
using quor::json::Value;

// "*.[qQ][vV][nN][xX]": the picker matches names exactly, and files come in either case.
std::string any_case_pattern(const std::string& ext) {
  std::string p = "*.";
  for (char c : ext) {
    const char lo = g_ascii_tolower(c), up = g_ascii_toupper(c);
    // Only ASCII letters have two forms here. Digits, dots and the bytes of UTF-8 text come back
    // the same from both calls and go in as they are, so "mp3" becomes "*.[mM][pP]3".
    if (lo != up) {
      p += '[';
      p += lo;
      p += up;
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

// Gives null for an unknown label and for an offscreen window, which has nothing on screen to sit
// above. Callers pass the null on: the dialog then opens without a parent.
GtkWindow* parent_window(Shell::Impl& s, std::string_view label) {
  Window* w = s.find(label);
  if (!w || w->offscreen) return nullptr;
  return GTK_WINDOW(w->widget);
}

// State of one open picker. run_picker allocates it and hands it to the "response" signal, and
// on_picker_response frees it together with its reference to `native`.
struct Picker {
  GtkFileChooserNative* native = nullptr;
  bool multiple = false;
  std::function<void(std::optional<Value>)> done;  // a path, a list of paths, or none
};

// Must run while the dialog is still alive. Cancelling or closing gives none. With `multiple` the
// result is a list even for a single file, so the receiver can rely on its shape.
std::optional<Value> chosen_in(GtkNativeDialog* dialog, gint response, bool multiple) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (multiple) {
    Value list = Value::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
      list.push_back(engine_text(static_cast<const char*>(f->data)));
      // The caller owns both the names and the list's nodes, so each name is freed here and the
      // nodes after the loop.
      g_free(f->data);
    }
    g_slist_free(files);
    return list;
  }
  std::optional<Value> chosen;
  // Null when the selection has no local path. `chosen` then stays empty, as if the user had
  // cancelled.
  if (char* name = gtk_file_chooser_get_filename(chooser)) {
    chosen = Value(engine_text(name));
    g_free(name);
  }
  return chosen;
}

// Ends what run_picker began. The order matters: the callback and flag are taken out of `p`, the
// choice is read, the dialog and `p` are released, and `done` runs last, so nothing it does can
// touch a picker that is half gone.
void on_picker_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* p = static_cast<Picker*>(data);
  auto done = std::move(p->done);
  const bool multiple = p->multiple;
  // A choice that cannot be read counts as no choice: the waiting call still hears back.
  std::optional<Value> chosen = barrier("reading a file dialog's choice", [&] { return chosen_in(dialog, response, multiple); },
                                        [](const std::string&) { return std::optional<Value>(); });
  g_object_unref(p->native);
  delete p;
  barrier("answering a file dialog", [&] { done(std::move(chosen)); });
}

struct PickerOptions {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title;
  std::vector<quor::app::DialogFilter> filters;
  std::string default_path;  // a folder to start in, or a file name to propose
  std::string start_folder;  // where to open, when the caller worked it out
  bool multiple = false;
};

// Returns as soon as the picker is shown. The choice arrives later through `done`, which
// on_picker_response calls from the event loop, so `done` must own whatever it needs.
void run_picker(GtkWindow* parent, const PickerOptions& opts, std::function<void(std::optional<Value>)> done) {
  const bool saving = opts.action == GTK_FILE_CHOOSER_ACTION_SAVE;
  const bool folder = opts.action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  auto* p = new Picker;
  p->multiple = opts.multiple;
  p->done = std::move(done);
  p->native = gtk_file_chooser_native_new(opts.title.empty() ? nullptr : opts.title.c_str(), parent, opts.action,
                                          saving ? "_Save" : (folder ? "_Select" : "_Open"), "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(p->native);
  // Modality blocks the parent window's input, so it is asked for only when there is a parent.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(p->native), parent != nullptr);
  gtk_file_chooser_set_select_multiple(chooser, opts.multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& f : opts.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
  }
  // Applied before `default_path`, so a folder named there has the last word. A folder that no
  // longer exists is skipped and the picker opens at its own default.
  if (!opts.start_folder.empty() && g_file_test(opts.start_folder.c_str(), G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(chooser, opts.start_folder.c_str());
  if (!opts.default_path.empty()) {
    if (g_file_test(opts.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, opts.default_path.c_str());
    } else if (saving) {
      // Saving to "/home/u/deck.txt" opens "/home/u" and proposes "deck.txt". A bare "deck.txt"
      // has the directory ".", which would mean the process's working directory, so only an
      // absolute path sets the folder.
      gchar* dir = g_path_get_dirname(opts.default_path.c_str());
      gchar* base = g_path_get_basename(opts.default_path.c_str());
      if (g_path_is_absolute(opts.default_path.c_str())) gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    } else {
      // When opening, the path names an existing file to preselect. A proposed name would make no
      // sense here.
      gtk_file_chooser_set_filename(chooser, opts.default_path.c_str());
    }
  }
  g_signal_connect(p->native, "response", G_CALLBACK(on_picker_response), p);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(p->native));
}

// Missing or null `filters` means no filters, and a missing name or extension list is left empty.
// A wrong type at any depth refuses the whole argument with the same message, so no partly read
// list gets through.
quor::Result<std::vector<quor::app::DialogFilter>> filters_arg(const Value& args, const std::string& at) {
  std::vector<quor::app::DialogFilter> out;
  auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return out;
  const auto bad = [&] {
    return quor::err("invalid arguments for " + at + ": `filters` must be a list of {name, extensions}");
  };
  if (!it->is_array()) return bad();
  for (const Value& f : *it) {
    if (!f.is_object()) return bad();
    OpArgs fa(f, at);
    quor::app::DialogFilter d;
    d.name = fa.text("name").value_or("");
    if (!fa.ok()) return bad();
    if (auto e = f.find("extensions"); e != f.end() && !e->is_null()) {
      if (!e->is_array()) return bad();
      for (const Value& x : *e) {
        if (!x.is_string()) return bad();
        d.extensions.push_back(x.get<std::string>());
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Carries the reply from page_dialog to on_question_response, which deletes it. `kind` holds the
// operation's name, not the page's `kind` argument.
struct Question {
  std::function<void(Answer)> reply;
  std::string kind;
};

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* q = static_cast<Question*>(data);
  // Reply and kind are taken out first because `q` is deleted, and the dialog destroyed, before
  // the answer is sent.
  auto reply = std::move(q->reply);
  const std::string kind = q->kind;
  delete q;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  barrier("answering a question", [&] {
    if (kind == "message") return reply(Answer::null());
    // Any other response counts as no, including closing the window by its frame or with Escape,
    // which sends neither button's code.
    const bool yes = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    reply(Answer::json(yes ? "true" : "false"));
  });
}

}  // namespace

void Shell::Impl::show_dialog(const quor::app::DialogRequest& request, quor::app::DialogDone done) {
  PickerOptions opts;
  switch (request.kind) {
    case quor::app::DialogRequest::Kind::kOpenFile: opts.action = GTK_FILE_CHOOSER_ACTION_OPEN; break;
    case quor::app::DialogRequest::Kind::kOpenFolder: opts.action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER; break;
    case quor::app::DialogRequest::Kind::kSaveFile: opts.action = GTK_FILE_CHOOSER_ACTION_SAVE; break;
  }
  opts.title = request.title;
  opts.filters = request.filters;
  opts.default_path = request.default_name;
  opts.start_folder = request.start_folder;
  // `multiple` keeps its default of false, so a choice arrives as one string. Anything else is
  // reported as no choice.
  run_picker(parent_window(*this, request.parent), opts, [done = std::move(done)](std::optional<Value> chosen) {
    if (chosen && chosen->is_string()) done(chosen->get<std::string>());
    else done(std::nullopt);
  });
}

// Each path uses `call.reply` once: an early error answers through it directly, otherwise it is
// moved into the picker's callback or the Question and must not be used on `call` afterwards.
void Shell::Impl::page_dialog(OpCall& call) {
  GtkWindow* parent = parent_window(*this, call.caller->label);
  const std::string& op = call.name;
  const std::string at = "dialog." + op;
  OpArgs a(call.args, at);
  if (op == "open" || op == "save") {
    PickerOptions opts;
    const bool folder = a.flag("directory").value_or(false);
    // For "save" the flag is not even read, since a save has one target.
    opts.multiple = op == "open" && a.flag("multiple").value_or(false);
    opts.title = a.text("title").value_or("");
    opts.default_path = a.text("defaultPath").value_or("");
    // Reads fall back to defaults, so a badly typed argument shows only here. The check must come
    // before a dialog opens, or the user would be asked on behalf of a broken call.
    if (!a.ok()) return call.reply(Answer::error(a.error()));
    auto filters = filters_arg(call.args, at);
    if (!filters) return call.reply(Answer::error(filters.error()));
    opts.filters = std::move(*filters);
    // "save" wins over `directory`, which matters only to "open".
    opts.action = op == "save" ? GTK_FILE_CHOOSER_ACTION_SAVE
                               : (folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    run_picker(parent, opts, [reply = std::move(call.reply)](std::optional<Value> chosen) {
      // One path is answered as a JSON string, several as a JSON array, and a cancelled picker as
      // null.
      reply(chosen ? Answer::json(quor::json::to_compact(*chosen)) : Answer::null());
    });
    return;
  }
  if (op != "ask" && op != "confirm" && op != "message")
    return call.reply(Answer::error("dialog." + op + " is not available in this shell"));
  const std::string kind = a.text("kind").value_or("");
  const std::string message = a.text("message").value_or("");
  const std::string title = a.text("title").value_or("");
  const std::string ok = a.text("okLabel").value_or(""), cancel = a.text("cancelLabel").value_or("");
  if (!a.ok()) return call.reply(Answer::error(a.error()));
  // The page's `kind` outranks the operation: "ask" with "warning" shows the warning icon. An
  // unlisted kind such as "info" falls back to the operation's own icon.
  const GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                              : kind == "error" ? GTK_MESSAGE_ERROR
                              : op == "message" ? GTK_MESSAGE_INFO
                                                : GTK_MESSAGE_QUESTION;
  // The message goes in through "%s" because this parameter is a printf format: a page's "100%
  // done" would otherwise be parsed for arguments. GTK's stock buttons are left out so that the
  // labels can be replaced below.
  GtkWidget* d = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                        type, GTK_BUTTONS_NONE, "%s", engine_text(message).c_str());
  gtk_window_set_title(GTK_WINDOW(d), title.empty() ? std::string(config.identity.product_name).c_str()
                                                    : engine_text(title).c_str());
  if (op == "ask") {
    gtk_dialog_add_button(GTK_DIALOG(d), cancel.empty() ? "_No" : engine_text(cancel).c_str(), GTK_RESPONSE_NO);
    // The response codes must stay among those on_question_response counts as yes. The label is
    // free text, the code decides the answer.
    gtk_dialog_add_button(GTK_DIALOG(d), ok.empty() ? "_Yes" : engine_text(ok).c_str(), GTK_RESPONSE_YES);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_YES);
  } else if (op == "confirm") {
    gtk_dialog_add_button(GTK_DIALOG(d), cancel.empty() ? "_Cancel" : engine_text(cancel).c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(d), ok.empty() ? "_OK" : engine_text(ok).c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
  } else {
    // Acknowledging is all the user can do, and the answer is null whichever way the dialog
    // closes.
    gtk_dialog_add_button(GTK_DIALOG(d), ok.empty() ? "_OK" : engine_text(ok).c_str(), GTK_RESPONSE_OK);
  }
  if (icon) gtk_window_set_icon(GTK_WINDOW(d), icon);
  // `op` is copied because `call` belongs to the caller and may be gone when the user answers.
  auto* question = new Question{std::move(call.reply), op};
  g_signal_connect(d, "response", G_CALLBACK(on_question_response), question);
  gtk_widget_show_all(d);
}

}  // namespace quor::shell
