/*
 * Finds the installed font family behind GTK's interface font and writes it as a CSS custom
 * property. The setting is read on the calling thread, fontconfig then matches it on a detached
 * thread, and the caller gets a shared future. An empty string stands for failure at every step
 * and ends as an empty sheet.
 */
#include "system_font.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>

#include <thread>

namespace quor::shell {

namespace {

std::string gtk_font_family() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return {};
  gchar* name = nullptr;
  g_object_get(settings, "gtk-font-name", &name, nullptr);
  std::string family;
  if (name && *name) {
    PangoFontDescription* description = pango_font_description_from_string(name);
    // The family text belongs to the description, so it is copied before that is freed.
    if (const char* f = description ? pango_font_description_get_family(description) : nullptr) family = f;
    if (description) pango_font_description_free(description);
  }
  g_free(name);
  return family;
}

std::string matched_family(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Both substitutions must come before FcFontMatch, which expects a pattern with the
  // configuration's rules and the defaults filled in.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string out;
  FcChar8* name = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
    // The name points into match, so it is copied before match is destroyed.
    out = reinterpret_cast<const char*>(name);
  }
  if (match) FcPatternDestroy(match);
  return out;
}

}  // namespace

std::shared_future<std::string> look_up_system_ui_face() {
  std::packaged_task<std::string(std::string)> task([](std::string family) {
    return family.empty() ? std::string() : matched_family(family);
  });
  // The future is taken before the task is moved into the thread.
  std::shared_future<std::string> face = task.get_future().share();
  // gtk_font_family() is an argument here, so it runs on the calling thread before the new one
  // starts.
  std::thread(std::move(task), gtk_font_family()).detach();
  return face;
}

std::string system_ui_face_sheet(const std::string& family) {
  if (family.empty()) return {};
  for (const char c : family) {
    // A quote, a backslash or a line break would end or alter the CSS string.
    if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\f') return {};
  }
  return ":root{--qs-system-ui-face:\"" + family + "\"}";
}

}  // namespace quor::shell
