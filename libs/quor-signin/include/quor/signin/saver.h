// The name a saved document records as its last saver, and the producer/saver pair stamped into files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/signin/app.h"

namespace quor::signin::saver {

// Single spaces between words, no control characters, at most 255 characters; none when nothing is left.
std::optional<std::string> clean_name(std::string_view text);
// The first of USER, LOGNAME, USERNAME that is set, trimmed; none when that one is blank.
std::optional<std::string> login_name();
// The full-name field (up to its first comma) of the login's line in a user database text.
std::optional<std::string> full_name_in_passwd(std::string_view text, std::string_view login);
// The computer account's full name from /etc/passwd, else its login name.
std::optional<std::string> current();
std::optional<std::string> current_from(const std::filesystem::path& passwd);
// None while `on` is false; else the cleaned account name, else the cleaned computer account name.
std::optional<std::string> saver_name(bool on, const std::optional<std::string>& account_name);

}  // namespace quor::signin::saver

namespace quor::signin::identity {

struct ForSave {
  std::string producer;
  std::optional<std::string> saver;
};

// The producer of `product` at the application's version and, while the suite preference allows it, the
// saver's name.
ForSave for_save(const App& app, std::string_view product);
bool name_in_documents_get();
Status name_in_documents_set(bool on);
// The name a save would record with the preference on.
std::optional<std::string> name_in_documents_preview(const App& app);

}  // namespace quor::signin::identity
