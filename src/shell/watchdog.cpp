// The watchdog over each window's page, which no page can switch off. Twice a second the shell asks every
// page of ours for a sign of life (the engine answers only from a page whose thread is free), without
// waiting for the person to click or type. A page that has not answered for a few seconds is ended
// and loaded afresh at once; it then takes back its deck and its unsaved state from the back end, which
// outlives it, and the slides that were running when it stopped come back with their scripts off. A page
// that stops again and again within a minute, or whose process ends, is put to the person: a native
// dialog offers to wait or to reload.
#include <algorithm>

#include "barrier.h"
#include "quor/base/warn.h"
#include "shell_impl.h"

namespace quor::shell {

namespace {

// How often each page is asked, and how long an answer may take before the page counts as stopped:
// together they bound how long a page holds the window without a sign of life. A slide's script is stopped
// by its guard within half a second, but the slides of one page share its thread: several busy slides
// shown at once (the slide list of a deck whose slides draw at length) may keep it for a couple of seconds
// together on a loaded machine, and that is no reason to end the page.
constexpr guint kPingIntervalMs = 500;
constexpr gint64 kStoppedAfterUs = 4'000'000;
// A page that has just been loaded reads its scripts and shows its deck's slides all at once: for the first
// seconds after each load it has longer.
constexpr gint64 kStartingStoppedAfterUs = 8'000'000;
constexpr gint64 kStartingSpanUs = 15'000'000;
// An export's slide may run its scripts for 2.5 s at a time (and a stopped run takes a moment to unwind),
// so while the page is drawing one for an export it has this long; each slide handed over for drawing
// keeps the longer time for the span after it.
constexpr gint64 kExportStoppedAfterUs = 6'000'000;
constexpr gint64 kExportSpanUs = 20'000'000;
// A page reloaded this many times within the window below is not reloaded again without asking: what
// stops it may not be a slide at all, and reloading for ever would help nobody.
constexpr std::size_t kAutomaticReloads = 2;
constexpr gint64 kReloadWindowUs = 60'000'000;
// After "Wait", the question comes back only when the page has not answered for this much longer.
constexpr gint64 kWaitUs = 15'000'000;
// A script evaluated in a world of its own, which the page's scripts cannot see or replace.
constexpr const char* kPingWorld = "quorvine-watchdog";

enum Response : gint { kWait = 1, kReload = 2 };

struct Asked {
  std::weak_ptr<Shell::Impl> impl;
  std::uint64_t serial;
  std::uint64_t ping = 0;
};

void on_answer(GtkDialog* dialog, gint response, gpointer data) {
  const Asked* asked = static_cast<const Asked*>(data);
  barrier("the stopped page's question", [&] {
    auto impl = asked->impl.lock();
    Window* w = impl ? impl->find_serial(asked->serial) : nullptr;
    if (w && w->stopped_dialog == GTK_WIDGET(dialog)) w->stopped_dialog = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (!w) return;
    // Closed any other way, the dialog means wait.
    if (response != kReload) {
      w->wait_until_us = g_get_monotonic_time() + kWaitUs;
      return;
    }
    impl->reload_stopped(*w);
  });
}

void on_ping_answered(GObject* view, GAsyncResult* result, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  barrier("a page's sign of life", [&] {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // An error is an answer too: a page between documents, say, whose thread is free.
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    auto impl = asked->impl.lock();
    if (Window* w = impl ? impl->find_serial(asked->serial) : nullptr) impl->page_answered(*w, asked->ping);
  });
  delete asked;
}

gboolean on_ping_tick(gpointer data) {
  auto* weak = static_cast<std::weak_ptr<Shell::Impl>*>(data);
  barrier("the watchdog's round", [&] {
    if (auto impl = weak->lock()) impl->watchdog_round();
  });
  return G_SOURCE_CONTINUE;
}

}  // namespace

void Shell::Impl::start_watchdog() {
  if (watchdog_timer) return;
  watchdog_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kPingIntervalMs, on_ping_tick,
                                      new std::weak_ptr<Impl>(weak_from_this()),
                                      [](gpointer p) { delete static_cast<std::weak_ptr<Impl>*>(p); });
}

void Shell::Impl::stop_watchdog() {
  if (watchdog_timer) g_source_remove(watchdog_timer);
  watchdog_timer = 0;
}

void Shell::Impl::watchdog_round() {
  if (quitting) return;
  const gint64 now = g_get_monotonic_time();
  // By serial: a reload or a dialog below may change the list of windows.
  std::vector<std::uint64_t> serials;
  for (const auto& w : windows) serials.push_back(w->serial);
  for (std::uint64_t serial : serials) {
    Window* w = find_serial(serial);
    if (!w || !w->view || !shows_our_page(*w) || now < w->wait_until_us) continue;
    if (w->ping_out) {
      gint64 allowed = now < w->export_until_us ? kExportStoppedAfterUs : kStoppedAfterUs;
      if (now - w->committed_us < kStartingSpanUs) allowed = std::max(allowed, kStartingStoppedAfterUs);
      if (now - w->ping_sent_us >= allowed && !w->stopped_dialog) page_stopped(*w);
      continue;
    }
    w->ping_out = true;
    w->ping_sent_us = now;
    w->ping += 1;
    webkit_web_view_evaluate_javascript(w->view, "0", -1, kPingWorld, nullptr, nullptr, on_ping_answered,
                                        new Asked{weak_from_this(), w->serial, w->ping});
  }
}

void Shell::Impl::page_answered(Window& w, std::uint64_t ping) {
  if (ping != w.ping) return;
  w.ping_out = false;
  // The page came back by itself: the question about it is moot, but not one about its end.
  if (w.stopped_dialog && !w.dead) {
    gtk_widget_destroy(w.stopped_dialog);
    w.stopped_dialog = nullptr;
  }
}

void Shell::Impl::drawing_for_export(Window& w) {
  w.export_until_us = g_get_monotonic_time() + kExportSpanUs;
}

void Shell::Impl::page_stopped(Window& w) {
  if (quitting) return;
  quor::warn("the page of window " + w.label + " stopped answering");
  note_running_slides(w);
  const gint64 now = g_get_monotonic_time();
  std::erase_if(w.automatic_reloads, [&](gint64 at) { return now - at > kReloadWindowUs; });
  // A window drawn off screen has nobody to ask (a conversion job): it is always reloaded.
  if (!w.offscreen && w.automatic_reloads.size() >= kAutomaticReloads) {
    ask_about_stopped_page(w, false);
    return;
  }
  w.automatic_reloads.push_back(now);
  reload_stopped(w);
}

void Shell::Impl::note_running_slides(Window& w) {
  std::vector<std::uint64_t> slides = slide_docs.suspects(w.serial);
  if (!slides.empty() && options.slides_stopped) options.slides_stopped(w.label, slides);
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
  w.ping_out = false;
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
