// settings.json: the program's small per-user preferences and its account credentials, one JSON object in
// the application's configuration folder. The back end is its only writer; windows reach only the keys
// the table below allows, and never the account token.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/json/value.h"
#include "quor/signin/app.h"

namespace quor::signin::settings {

namespace fs = std::filesystem;

inline constexpr std::string_view kNotForWindows = "That setting is not available to the window.";

// The configuration folder joined with settings.json; the folder and its parents are made on every call.
// "Failed to resolve app config dir: {}", "Failed to create app config dir: {}".
Result<fs::path> settings_path(const App& app);

// The file's object; anything missing, unreadable, not JSON or not an object reads as an empty object.
quor::json::Value read_at(const fs::path& path);
quor::json::Value read(const App& app);
// The key's value, or null.
quor::json::Value get(const App& app, std::string_view key);

// Stores the value under the key (null removes it), rewriting the whole file atomically with mode 0600.
Status set_at(const fs::path& path, std::string_view key, const quor::json::Value& value);
Status set(const App& app, std::string_view key, const quor::json::Value& value);
// The same write procedure with a change of the whole object.
Status update_at(const fs::path& path, const std::function<void(quor::json::Value&)>& change);

bool window_may_read(std::string_view key);
bool window_may_write(std::string_view key);
Result<quor::json::Value> window_get(const App& app, std::string_view key);
Status window_set(const App& app, std::string_view key, const quor::json::Value& value);

// The signed-in account's shown name as the settings record it: accountName, else accountState's name,
// else its username before any "@"; none when none is usable.
std::optional<std::string> cached_account_name_in(const quor::json::Value& settings);

}  // namespace quor::signin::settings
