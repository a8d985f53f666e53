// Desktop services: the process-wide file watcher and its commands, the recent-files list, the settings
// and name-in-documents commands, About, and the desktop commands of the window chrome (external links,
// stay awake, reveal in folder, the quarantine stub).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quor/app/dispatcher.h"
#include "quor/app/results.h"
#include "quor/signin/app.h"
#include "quor/watch/watch.h"

namespace quor::desktop {

// file_watch, file_unwatch, file_check, file_keep, get_recent_files, add_recent_file, open_recent,
// remove_recent_file, get_setting, set_setting, name_in_documents_get, name_in_documents_set,
// name_in_documents_preview, about_info, open_external, set_stay_awake, reveal_in_folder,
// clear_macos_quarantine, can_update_in_place, package_managed, the sign-in commands (begin_sign_in,
// await_sign_in, cancel_sign_in, open_in_browser) and the account commands (account_exchange, account_whoami,
// account_destinations, account_sign_out, account_signed_in).
void register_desktop_commands(quor::app::Dispatcher& d);

// The setup step's share, once per process: the file watcher, and the producer and saver names the
// storage layer stamps into saved files, both through this application handle.
void setup(quor::app::AppHandle& app);

// Creates the watcher of the process once; later calls do nothing. Its reports become `file-changed` to
// every window, and the storage layer writes archives under its guard from then on.
void start_file_watch(quor::app::AppHandle& app);
// The watcher of the process, or null before start_file_watch.
quor::watch::Watcher* file_watch();

// Ends the sleep inhibitor if one runs: when the show's window closes and when the program ends.
void end_stay_awake(quor::app::Managed<quor::app::StayAwake>& state);

// What the sign-in library needs of the handle: the version and the configuration folder.
quor::signin::App signin_app(const quor::app::AppHandle& app);

// The recent list's file in the application's data folder, made on every call.
// "Failed to resolve app data dir: {}", "Failed to create app data dir: {}".
Result<std::filesystem::path> recent_files_path(const quor::app::AppHandle& app);

// The entries of a recent_files.json text: empty unless it is one JSON array of entries with the three
// string keys.
std::vector<quor::app::RecentEntry> parse_recent_entries(std::string_view text);

// An RFC 3339 UTC time with "+00:00" and 3, 6 or 9 fractional digits, as few as the value needs.
std::string recent_time(std::chrono::system_clock::time_point t);

// Whether "url:" and the address is a link a slide may open: http, https or mailto (any case), no
// control character, white space, double quote or angle bracket; a mailto address carries no header but
// subject, body, cc and bcc.
bool link_address_valid(std::string_view address);

}  // namespace quor::desktop
