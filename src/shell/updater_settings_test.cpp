// The updater's endpoint and key: the configured ones, the tests' stand-ins only with --automation, and no
// outside server at all under --automation.
#include <gtest/gtest.h>

#include <map>

#include "quor/config/config.h"
#include "updater_settings.h"

namespace {

// Runs updater_settings over three mixes of switch and environment, and checks which endpoint and
// key come out of each.
TEST(UpdaterSettings, TheEnvironmentsStandInsCountOnlyWithAutomation) {
  auto config = quor::config::generated_configuration();
  ASSERT_TRUE(config) << config.error();
  const std::map<std::string, std::string> stand_ins = {
      {"QUORVINE_UPDATE_ENDPOINT", "http://127.0.0.1:9/u/{{target}}/{{arch}}/{{current_version}}"},
      {"QUORVINE_UPDATE_KEY", "untrusted comment: test\nRWRDkvtiD8p+VlUKTHY/q4udFWSh0SXKPu5F70kN+G1+hC6UTNKmUSSO\n"}};
  // Takes the place of the real environment lookup, so the test neither changes nor depends on the
  // variables of the process it runs in.
  const quor::shell::EnvLookup set = [&](const char* name) -> std::optional<std::string> {
    const auto it = stand_ins.find(name);
    if (it == stand_ins.end()) return std::nullopt;
    return it->second;
  };
  const quor::shell::EnvLookup unset = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  struct Case {
    const char* name;
    bool automation;
    const quor::shell::EnvLookup* env;
    // At most one of stand_in and configured is true in a case; with both false the endpoint must
    // be empty.
    bool stand_in;
    bool configured;
  };
  const Case cases[] = {
      {"a person's copy ignores the variables", false, &set, false, true},
      {"--automation without them asks nobody", true, &unset, false, false},
      {"--automation with them", true, &set, true, false},
  };
  for (const auto& c : cases) {
    const auto s = quor::shell::updater_settings(config->updater, "0.8.1", c.automation, *c.env);
    EXPECT_EQ(s.loopback_http, c.stand_in) << c.name;
    auto key = quor::update::read_public_key(s.public_key);
    ASSERT_TRUE(key) << c.name;
    if (c.stand_in) {
      // Only the start and the end are compared: the processor's name stands between them and
      // differs with the machine the test is built for.
      EXPECT_TRUE(s.endpoint.starts_with("http://127.0.0.1:9/u/linux/") && s.endpoint.ends_with("/0.8.1")) << s.endpoint;
      EXPECT_EQ(s.public_key, stand_ins.at("QUORVINE_UPDATE_KEY")) << c.name;
    } else if (!c.configured) {
      EXPECT_EQ(s.endpoint, "") << c.name;
    } else {
      EXPECT_TRUE(s.endpoint.starts_with("https://quorstudio.com/updates/vine/linux/") && s.endpoint.ends_with("/0.8.1"))
          << s.endpoint;
      // The false withholds the loopback exception, so the configured address has to be allowed on
      // its own merits.
      EXPECT_TRUE(quor::update::address_allowed(s.endpoint, false)) << c.name;
    }
  }
}

}  // namespace
