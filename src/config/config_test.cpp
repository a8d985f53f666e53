// The generated configuration as the shell reads it: identity and window, the policy header, module
// settings, the capability table with its refusals, the default icon, and the embedded front end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "quor/config/config.h"

namespace {

namespace fs = std::filesystem;

// Checks the built configuration against values written out by hand and, for the embedded files,
// against the source folder on disk. The tests read one shared constant configuration, built on
// first use by config(), which throws with the generator's message if there is none. The
// capability tests first count the table's operations and grants, then ask allows() the questions
// a calling window would raise. Edits to the manifest, the permission files or the icon drawing
// may need matching edits here, while a change to a front-end file only needs a rebuild.
const quor::config::Configuration& config() {
  // A function-local static is initialised once. If the lambda throws, it stays uninitialised and
  // the next test that calls config() tries again.
  static const quor::config::Configuration c = [] {
    auto r = quor::config::generated_configuration();
    if (!r) throw std::runtime_error(r.error());
    return std::move(*r);
  }();
  return c;
}

TEST(Configuration, IdentityWindowAndModules) {
  const auto& c = config();
  EXPECT_EQ(c.identity.product_name, "Quorvine");
  EXPECT_EQ(c.identity.version, "0.8.1");
  EXPECT_EQ(c.identity.identifier, "dev.quorvine.viewer");
  // The numbers are parsed from the version text at build time, so both forms have to change
  // together: "0.8.1" becomes 0, 8 and 1.
  EXPECT_EQ(c.version.major, 0u);
  EXPECT_EQ(c.version.minor, 8u);
  EXPECT_EQ(c.version.patch, 1u);
  EXPECT_EQ(c.package.name, "Quorvine");
  EXPECT_EQ(c.package.internal_name, "quorvine");

  // An assertion rather than an expectation, because windows[0] is read on the next line.
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Vine");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 720);
  EXPECT_EQ(w.min_width, 720);
  EXPECT_EQ(w.min_height, 480);
  EXPECT_FALSE(w.max_width || w.max_height);
  // Flags joined in one expectation: a failure says that at least one differs, not which.
  EXPECT_TRUE(w.resizable && w.decorations && w.visible && w.focus && w.closable && w.drag_drop);
  EXPECT_FALSE(w.skip_taskbar || w.center || w.fullscreen || w.maximized || w.always_on_top);

  ASSERT_EQ(c.url_schemes.size(), 1u);
  EXPECT_EQ(c.url_schemes[0], "quorvine");
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  // The double-braced parts must survive the build. The generator replaces only {suite} and
  // {product} in endpoints, so these are still in the text when the program reads it.
  EXPECT_EQ(c.updater.endpoints[0], "https://quorstudio.com/updates/vine/{{target}}/{{arch}}/{{current_version}}");
  // The generator refuses a key of any other length, so this number and its check have to change
  // together.
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_EQ(c.updater.windows_install_mode, "passive");
  ASSERT_EQ(c.bundle_icons.size(), 8u);
  EXPECT_EQ(c.bundle_icons[0], "icons/icon-32x32.png");
  EXPECT_EQ(c.bundle_icons[7], "icons/icon.icns");
  EXPECT_TRUE(c.global_page_api);

  ASSERT_EQ(c.page_scripts.size(), 5u);
  // The order of the scripts is part of the contract: the first must mention QuorShell, and the
  // four after it must contain the `if (shell) {` test. Passing them to the generator in another
  // order fails here.
  EXPECT_NE(c.page_scripts[0].find("QuorShell"), std::string_view::npos);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_NE(c.page_scripts[i].find("if (shell) {"), std::string_view::npos) << i;
}

TEST(Configuration, PolicyHasTheSevenDirectivesExactly) {
  // Compares the whole text, so the order of directives and sources counts as well as their
  // presence. The generator keeps the manifest's order, joins directives with "; " and fills in
  // the two domains.
  EXPECT_EQ(config().content_security_policy,
            "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; font-src 'self' data:; media-src 'self' blob: http://127.0.0.1:*; connect-src 'self' ipc: http://ipc.localhost "
            "https://quorstudio.com wss://quorstudio.com https://quorvine.com wss://quorvine.com "
            "http://127.0.0.1:* ws://127.0.0.1:*");
}

// An operation gets one grant for each time a permission reaches it, so repeats are expected. The
// totals agree with the breakdown below: 88 + 25 + 8 = 121 operations, and 88 x 1 + 25 x 2 + 8 x 3
// = 162 grants.
TEST(Capabilities, CountsAndRepeatedGrants) {
  const auto& t = config().capabilities;
  EXPECT_EQ(t.operation_count(), 121u);
  EXPECT_EQ(t.grant_count(), 162u);
  std::map<std::size_t, int> by_grants;
  std::map<std::string, int> per_module;
  for (const auto& op : t.operations()) {
    ++by_grants[op.grants.size()];
    ++per_module[std::string(op.module)];
    // The program's own start-up links, the narration's media streams and the exports' render views are the
    // main window's alone.
    if (op.module == "deep_link" || op.module == "media" || op.module == "render") {
      // Exactly one grant with one window pattern. A second grant, even for the same window, would
      // fail.
      ASSERT_EQ(op.grants.size(), 1u);
      ASSERT_EQ(op.grants[0].windows.size(), 1u);
      EXPECT_EQ(op.grants[0].windows[0], "main");
      // Skips the check below, which expects both window labels in each grant.
      continue;
    }
    for (const auto& g : op.grants) {
      EXPECT_TRUE(g.local);
      ASSERT_EQ(g.windows.size(), 2u);
      EXPECT_EQ(g.windows[0], "main");
      EXPECT_EQ(g.windows[1], "presenter");
      EXPECT_TRUE(g.webviews.empty());
    }
  }
  EXPECT_EQ(by_grants[1], 88);
  EXPECT_EQ(by_grants[2], 25);
  // The three groups already add up to the 121 operations, so no operation has zero grants or more
  // than three.
  EXPECT_EQ(by_grants[3], 8);
  const std::map<std::string, int> want = {{"app", 7},   {"deep_link", 1}, {"dialog", 5},    {"event", 4},     {"image", 5},     {"media", 2}, {"render", 6},
                                           {"menu", 22}, {"path", 8},      {"process", 2},   {"resources", 1},
                                           {"tray", 11}, {"updater", 4},   {"webview", 5},   {"window", 38}};
  // Comparing whole maps also catches a module that is new or gone. The counts add up to 121.
  EXPECT_EQ(per_module, want);
  // These six and event.emit make seven of the eight operations with three grants.
  for (const char* three : {"outer_position", "outer_size", "is_fullscreen", "is_maximized", "current_monitor",
                            "available_monitors"})
    EXPECT_EQ(t.find("window", three)->grants.size(), 3u) << three;
  EXPECT_EQ(t.find("event", "emit")->grants.size(), 3u);
  EXPECT_EQ(t.find("process", "restart")->grants.size(), 2u);
  EXPECT_EQ(t.find("window", "set_title")->grants.size(), 1u);
}

// Covers the separate ways to be refused: an operation with no row in the table, a window that no
// grant names, and a page that is not local. The deep_link module has a single operation,
// get_current, so its other three names here have no row at all.
TEST(Capabilities, AllowsByTheCallingWindowOnly) {
  const auto& t = config().capabilities;
  struct Case {
    const char* module;
    const char* op;
    const char* window;
    // Passed to allows() as local_page. Cases that differ only in this value, such as media.stream
    // from main, show that the right window alone is not enough.
    bool local;
    bool allowed;
  } cases[] = {
      // What the pages call.
      {"window", "set_title", "main", true, true},
      {"window", "set_fullscreen", "presenter", true, true},
      {"window", "is_fullscreen", "presenter", true, true},
      {"window", "close", "presenter", true, true},
      {"window", "destroy", "main", true, true},
      {"window", "start_dragging", "main", true, true},
      {"deep_link", "get_current", "main", true, true},
      {"event", "listen", "presenter", true, true},
      {"event", "unlisten", "main", true, true},
      {"event", "emit", "presenter", true, true},
      {"webview", "create_webview_window", "presenter", true, true},
      {"updater", "download_and_install", "main", true, true},
      {"process", "restart", "main", true, true},
      {"dialog", "open", "main", true, true},
      {"media", "stream", "main", true, true},
      {"media", "release", "main", true, true},
      {"render", "open", "main", true, true},
      {"render", "picture", "main", true, true},
      {"render", "page", "main", true, true},
      // Refused in either window.
      {"window", "show", "main", true, false},
      {"window", "hide", "presenter", true, false},
      {"window", "set_focus", "main", true, false},
      {"window", "maximize", "main", true, false},
      {"window", "unmaximize", "main", true, false},
      {"window", "center", "main", true, false},
      {"window", "set_decorations", "main", true, false},
      {"window", "set_always_on_top", "main", true, false},
      {"window", "set_min_size", "main", true, false},
      {"window", "set_max_size", "presenter", true, false},
      {"webview", "create_webview", "main", true, false},
      {"webview", "set_webview_zoom", "main", true, false},
      {"app", "hide", "main", true, false},
      {"app", "show", "main", true, false},
      {"app", "set_theme", "main", true, false},
      {"app", "default_window_icon", "main", true, false},
      {"app", "set_dock_visibility", "main", true, false},
      {"app", "list_data_stores", "main", true, false},
      {"app", "remove_data_store", "main", true, false},
      {"deep_link", "get_current", "presenter", true, false},
      {"media", "stream", "presenter", true, false},
      {"media", "stream", "main", false, false},
      {"render", "open", "presenter", true, false},
      {"render", "step", "main", false, false},
      {"deep_link", "get_current", "main", false, false},
      {"deep_link", "is_registered", "main", true, false},
      {"deep_link", "register", "main", true, false},
      {"deep_link", "unregister", "main", true, false},
      {"window", "no_such_operation", "main", true, false},
      // Other labels and other origins.
      {"window", "set_title", "Presenter", true, false},
      {"window", "set_title", "presenter2", true, false},
      {"window", "set_title", "main ", true, false},
      {"event", "emit", "", true, false},
      {"window", "set_title", "main", false, false},
  };
  // Expectations rather than assertions, so one wrong case does not hide the others. The message
  // names the operation and the window, but not whether the page was local.
  for (const auto& c : cases)
    EXPECT_EQ(t.allows(c.module, c.op, c.window, c.local), c.allowed) << c.module << "." << c.op << " in " << c.window;
}

// Labels compare by exact bytes and over their whole length, so "main" matches neither "Main" nor
// "mains". In "a*b*c" against "aXbY", the second star takes the "Y", the text ends and the "c" is
// left over, so there is no match.
TEST(Glob, MatchesLabels) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true},   {"main", "Main", false}, {"main", "mains", false}, {"*", "", true},
      {"pre*", "presenter", true}, {"*ter", "presenter", true}, {"p?esenter", "presenter", true},
      {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false}, {"", "", true}, {"", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quor::config::glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(DefaultIcon, IsThirtyTwoSquareRgbaWithTransparentCorners) {
  const auto& px = config().default_icon_rgba;
  // 32 x 32 pixels of 4 bytes make 4096. Asserted because alpha() indexes without a bounds check.
  ASSERT_EQ(px.size(), 4096u);
  // Rows follow each other without padding, and alpha is the fourth byte of a pixel. For (31, 31)
  // the index is (31 * 32 + 31) * 4 + 3 = 4095, the last byte.
  const auto alpha = [&](int x, int y) { return px[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 255);
  // Looks for the drawn files on disk, apart from the pixels compiled into the program.
  for (const char* f : {"icon-32x32.png", "icon-512x512.png", "icon.png", "icon.ico", "icon.icns"})
    EXPECT_TRUE(fs::exists(fs::path(QUOR_ICON_DIR) / f)) << f;
}

// Binary mode keeps the bytes as they are for the comparison with the expanded file. A file that
// cannot be opened reads as empty text.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Goes from disk to table, so a source file added since the last build fails as missing, and one
// edited since then fails on its contents.
TEST(EmbeddedFiles, TheWholeFrontEndButItsTestsExpandsToItsSources) {
  const auto& files = config().files;
  const fs::path web = fs::path(QUOR_SOURCE_DIR) / "web";
  std::size_t on_disk = 0;
  for (auto& e : fs::recursive_directory_iterator(web)) {
    // Builds the path as it is served: relative to the web folder, with forward slashes and a
    // leading one.
    const std::string rel = "/" + fs::relative(e.path(), web).generic_string();
    const std::string name = e.path().filename().string();
    // Leaves out folders, the front end's own tests, dot files and .tmp files. The generator drops
    // the last two as well, so they have no entry to find.
    if (!e.is_regular_file() || rel.starts_with("/test/") || name.starts_with(".") || name.ends_with(".tmp")) continue;
    ++on_disk;
    const quor::config::EmbeddedFile* f = files.find(rel);
    // Asserted because f is dereferenced next; the first missing file ends the test.
    ASSERT_NE(f, nullptr) << rel << " is not embedded: rebuild";
    auto body = files.expand(*f);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, read(e.path())) << rel;
  }
  // Files a build step adds from elsewhere (QUOR_WEB_EXTRA) come on top of the folder.
  EXPECT_GE(files.files().size(), on_disk);
  // The loop over the disk skips the test folder, so only this pass over the table would notice
  // tests that were embedded.
  for (const auto& f : files.files()) EXPECT_FALSE(f.path.starts_with("/test/")) << f.path;
  const auto* index = files.find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->is_html());
  // Shows that the page is stored compressed and not as a plain copy.
  EXPECT_LT(index->size, index->raw_size);
  // The look-up takes the path as given: it adds no leading slash and does not fold case.
  EXPECT_EQ(files.find("index.html"), nullptr);
  EXPECT_EQ(files.find("/missing.html"), nullptr);
  EXPECT_EQ(files.find("/INDEX.HTML"), nullptr);
}

}  // namespace
