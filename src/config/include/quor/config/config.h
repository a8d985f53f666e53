// The application configuration the shell starts from: identity, the window list, the content security
// policy, module settings, the capability table of the shell's own operations and the embedded front end.
// Every value comes from the configuration files beside this library, turned into tables when the program
// is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"

namespace quor::config {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
};

struct Identity {
  std::string_view product_name;  // "Quorvine"
  std::string_view version;       // "0.8.1"
  std::string_view identifier;    // "dev.quorvine.viewer": names the configuration and data folders
};

// One window to create. Start-up may change `focus`, `visible` and `skip_taskbar`, and only for a hidden
// conversion job; a window the page opens later starts from these defaults with its own options.
struct WindowRecord {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Quorvine";
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool skip_taskbar = false;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool drag_drop = true;
};

struct UpdaterSettings {
  std::span<const std::string_view> endpoints;
  // Base64 of the minisign public key file (comment line and key line).
  std::string_view pubkey;
  std::string_view windows_install_mode;
};

struct PackageInfo {
  std::string_view name;
  SemVer version;
  std::string_view internal_name;
};

// The shell's own operations that a page may call, and which windows may call each.
struct Grant {
  // Applies only to pages served from the embedded front end.
  bool local = true;
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
};

struct OperationGrants {
  std::string_view module;
  std::string_view operation;
  std::span<const Grant> grants;
};

class CapabilityTable {
 public:
  explicit CapabilityTable(std::span<const OperationGrants> sorted) : ops_(sorted) {}

  // The entry of `module` `operation`, or null when no grant names it.
  const OperationGrants* find(std::string_view module, std::string_view operation) const;

  // Whether a page of the window `window_label` (served by the program itself when `local_page`) may call
  // the operation. Judged by the calling window alone, never by the window the call acts on.
  bool allows(std::string_view module, std::string_view operation, std::string_view window_label,
              bool local_page) const;

  std::size_t operation_count() const { return ops_.size(); }
  std::size_t grant_count() const;
  std::span<const OperationGrants> operations() const { return ops_; }

 private:
  std::span<const OperationGrants> ops_;
};

// Glob patterns as window and webview labels are matched: '*' any run, '?' one byte, all else literal.
bool glob_match(std::string_view pattern, std::string_view text);

// One file of the front end, stored Brotli-compressed in the executable.
struct EmbeddedFile {
  std::string_view path;  // the served path with its leading "/": "/index.html"
  std::string_view mime;  // the Content-Type it is served with
  std::uint32_t offset = 0;
  std::uint32_t size = 0;      // compressed bytes
  std::uint32_t raw_size = 0;  // bytes once expanded
  bool is_html() const { return mime.starts_with("text/html"); }
};

class EmbeddedFiles {
 public:
  EmbeddedFiles(std::span<const EmbeddedFile> sorted, const unsigned char* blob) : files_(sorted), blob_(blob) {}

  // By served path, byte for byte; costs no allocation. Null when the path is not embedded.
  const EmbeddedFile* find(std::string_view path) const;
  // The compressed stream of one file.
  std::string_view compressed(const EmbeddedFile& f) const;
  // Expands one file; only a damaged build fails here.
  quor::Result<std::string> expand(const EmbeddedFile& f) const;
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
  const unsigned char* blob_;
};

inline constexpr int kDefaultIconSize = 32;

struct Configuration {
  Identity identity;
  SemVer version;
  PackageInfo package;
  std::vector<WindowRecord> windows;
  // The "Content-Security-Policy" header of every HTML answer.
  std::string_view content_security_policy;
  std::string_view suite_domain;
  std::string_view product_domain;
  bool global_page_api = true;
  std::span<const std::string_view> url_schemes;  // the URL-scheme module's own link schemes
  UpdaterSettings updater;
  std::span<const std::string_view> bundle_icons;
  CapabilityTable capabilities;
  EmbeddedFiles files;
  // 32 x 32 RGBA, 8 bits a channel, straight alpha, rows top to bottom: every window's icon.
  std::span<const std::uint8_t> default_icon_rgba;
  // In injection order: the core page API, then the URL-scheme, dialog, process and updater pieces.
  std::span<const std::string_view> page_scripts;
};

// Builds the whole configuration from the generated tables. Runs once, on the start-up thread.
quor::Result<Configuration> generated_configuration();

// The default options of a window the page creates (before its own options are applied).
WindowRecord default_window();

// "{folder}/{identifier}" under XDG_CONFIG_HOME (else ~/.config) and XDG_DATA_HOME (else ~/.local/share);
// none when neither the variable nor HOME is set.
std::optional<std::string> app_config_dir(std::string_view identifier);
std::optional<std::string> app_data_dir(std::string_view identifier);
// The same under XDG_CACHE_HOME (else ~/.cache): the web engine's caches.
std::optional<std::string> app_cache_dir(std::string_view identifier);

}  // namespace quor::config
