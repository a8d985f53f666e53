// The two halves the build generates from the configuration files and the front-end folder.
#pragma once

#include "quor/config/config.h"

namespace quor::config::tables {

// Identity, windows, policy, module settings, capability table, icon and page scripts (config_tables.cpp).
Configuration base(EmbeddedFiles files);

// The embedded front-end files (embedded_web.cpp).
EmbeddedFiles web();

}  // namespace quor::config::tables
