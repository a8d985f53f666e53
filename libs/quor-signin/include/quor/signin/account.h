// The account site client: every call that carries the account token is made here, so the token never
// reaches a window. The page hears only whether a token is stored and what the site answered.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/json/value.h"
#include "quor/signin/app.h"

namespace quor::signin::account {

namespace fs = std::filesystem;

// A call made with the token: the HTTP status (0 when no token is stored and nothing was sent) and the body
// read as JSON (null when it is not JSON).
struct Reply {
  std::uint16_t status = 0;
  quor::json::Value body;
};

struct Options {
  // The total time-out of the call, reading the answer included.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // A certificate bundle to trust instead of the system's; only tests set it.
  std::string ca_file;
};

inline constexpr std::chrono::milliseconds kSignOutTimeout{std::chrono::seconds(4)};

// "{host} took too long to answer." for a time-out, else "Could not reach {host}.", always naming the
// built-in site's host.
std::string offline(bool timed_out);

// Trades the sign-in code for a token and stores it under accountToken.
Status exchange_at(const fs::path& settings, std::string_view code, std::string_view verifier, const Options& o = {});
// GET of the site's `api_path` with the token. With `forget_on_401`, a 401 forgets the account first.
Result<Reply> get_with_token(const fs::path& settings, std::string_view api_path, bool forget_on_401,
                             const Options& o = {});
Result<Reply> whoami_at(const fs::path& settings, const Options& o = {});
Result<Reply> destinations_at(const fs::path& settings, const Options& o = {});
// Tells the site, when it can, then forgets the account whatever the site did.
Status sign_out_at(const fs::path& settings, const Options& o = {.timeout = kSignOutTimeout});
// Removes accountToken, accountState, accountCache and accountName in one write.
Status forget_at(const fs::path& settings);
bool signed_in_at(const fs::path& settings);

// The same on the application's settings file.
Status exchange(const App& app, std::string_view code, std::string_view verifier);
Result<Reply> whoami(const App& app);
Result<Reply> destinations(const App& app);
Status sign_out(const App& app);
bool signed_in(const App& app);

}  // namespace quor::signin::account
