// The watchdog over each window's web process, which no page can switch off: when the process stops
// answering for a few seconds, or ends, a native dialog says so and offers to wait or to reload. A reload
// ends the process when it still runs and loads the window's page afresh; the page then takes back its
// unsaved state from the back end, which outlives it.
#include "barrier.h"
#include "quor/base/warn.h"
#include "shell_impl.h"

namespace quor::shell {

namespace {

// WebKit itself waits about three seconds for an answer before it calls a process unresponsive; a page
// that is only busy for a moment longer is not worth a question.
constexpr guint kUnresponsiveGraceMs = 2000;

enum Response : gint { kWait = 1, kReload = 2 };

struct Asked {
  std::weak_ptr<Shell::Impl> impl;
  std::uint64_t serial;
};

void on_answer(GtkDialog* dialog, gint response, gpointer data) {
  const Asked* asked = static_cast<const Asked*>(data);
  barrier("the stopped page's question", [&] {
    auto impl = asked->impl.lock();
    Window* w = impl ? impl->find_serial(asked->serial) : nullptr;
    if (w && w->stopped_dialog == GTK_WIDGET(dialog)) w->stopped_dialog = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (!w || response != kReload) return;
    impl->reload_stopped(*w);
  });
}

gboolean on_grace_over(gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  barrier("the unresponsive page's wait", [&] {
    auto impl = asked->impl.lock();
    Window* w = impl ? impl->find_serial(asked->serial) : nullptr;
    if (!w) return;
    w->unresponsive_timer = 0;
    if (w->view && !webkit_web_view_get_is_web_process_responsive(w->view)) impl->ask_about_stopped_page(*w, false);
  });
  return G_SOURCE_REMOVE;
}

}  // namespace

void Shell::Impl::responsiveness_changed(Window& w) {
  if (webkit_web_view_get_is_web_process_responsive(w.view)) {
    if (w.unresponsive_timer) g_source_remove(w.unresponsive_timer);
    w.unresponsive_timer = 0;
    // The page came back by itself: the question about it is moot, but not one about its end.
    if (w.stopped_dialog && !w.dead) {
      gtk_widget_destroy(w.stopped_dialog);
      w.stopped_dialog = nullptr;
    }
    return;
  }
  if (w.unresponsive_timer || w.stopped_dialog) return;
  w.unresponsive_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kUnresponsiveGraceMs, on_grace_over,
                                            new Asked{weak_from_this(), w.serial},
                                            [](gpointer p) { delete static_cast<Asked*>(p); });
}

void Shell::Impl::ask_about_stopped_page(Window& w, bool ended) {
  if (quitting) return;
  // A window drawn off screen has nobody to ask (a conversion job); its page only gets reloaded.
  if (w.offscreen) {
    quor::warn("the page of window " + w.label + (ended ? " ended" : " stopped answering") + "; it is reloaded");
    reload_stopped(w);
    return;
  }
  if (w.stopped_dialog) {
    if (!ended) return;
    // An end replaces the question of whether to wait: there is nothing left to wait for.
    gtk_widget_destroy(w.stopped_dialog);
    w.stopped_dialog = nullptr;
  }
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_WINDOW(w.widget), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", ended ? kPageEndedTitle : kPageStoppedTitle);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           ended ? kPageEndedText : kPageStoppedText);
  // Named after its question, so that it can be told from the window it belongs to.
  gtk_window_set_title(GTK_WINDOW(dialog), ended ? kPageEndedTitle : kPageStoppedTitle);
  if (!ended) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Wait", kWait);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Reload", kReload);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kReload);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_answer), new Asked{weak_from_this(), w.serial},
                        [](gpointer p, GClosure*) { delete static_cast<Asked*>(p); }, static_cast<GConnectFlags>(0));
  w.stopped_dialog = dialog;
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

void Shell::Impl::reload_stopped(Window& w) {
  if (w.unresponsive_timer) g_source_remove(w.unresponsive_timer);
  w.unresponsive_timer = 0;
  // Ending a process that still runs says so through web-process-terminated, which must not ask again.
  if (!w.dead) {
    w.ending_on_purpose = true;
    webkit_web_view_terminate_web_process(w.view);
    w.ending_on_purpose = false;
  }
  const std::string home = std::string(kPageOrigin) + "/" + w.record.url;
  webkit_web_view_load_uri(w.view, home.c_str());
}

}  // namespace quor::shell
