// What the shell's updater is given: the configured endpoint, filled in, and key, or, only with
// --automation, the tests' stand-ins from the environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quor/config/config.h"
#include "quor/update/update.h"

namespace quor::shell {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// QUORVINE_UPDATE_ENDPOINT (a pattern like the configured one; plain http to the loopback addresses is then
// allowed) and QUORVINE_UPDATE_KEY (a minisign public key) count only when `automation`; with it and
// without a stand-in endpoint, the endpoint is empty.
quor::update::Settings updater_settings(const quor::config::UpdaterSettings& configured, std::string_view version,
                                        bool automation, const EnvLookup& env);

}  // namespace quor::shell
