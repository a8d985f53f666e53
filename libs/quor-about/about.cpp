// The About record and the producer text.
#include "quor/about/about.h"

#include "about_facts.h"

namespace quor::about {

namespace {

constexpr std::string_view kFamily = "Quor";

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

About about(std::string_view name, std::string_view version, std::string_view shell_version) {
  About a;
  a.app = std::string(name);
  a.version = std::string(version);
  a.suite_version = facts::kSuiteVersion;
  a.release = facts::kRelease;
  a.build = facts::kBuild;
  a.commit = facts::kCommit;
  a.commit_date = facts::kCommitDate;
  a.modified = facts::kModified;
  a.git_state = facts::kGitState;
  a.built = facts::kBuilt;
  a.target = facts::kTarget;
  a.profile = facts::kProfile;
  a.shell_version = std::string(shell_version);
  return a;
}

std::string producer(std::string_view name, std::string_view version) {
  std::string_view n = trimmed(name);
  if (n.size() > kFamily.size() && n.substr(0, kFamily.size()) == kFamily && n[kFamily.size()] >= 'A' &&
      n[kFamily.size()] <= 'Z')
    n.remove_prefix(kFamily.size());
  std::string clean_name;
  for (char c : n)
    if (ascii_alnum(c)) clean_name += c;
  std::string clean_version;
  for (char c : trimmed(version))
    if (ascii_alnum(c) || c == '.' || c == '+' || c == '-') clean_version += c;
  if (clean_name.empty()) return "Quorstudio";
  if (clean_version.empty()) return "Quorstudio " + clean_name;
  return "Quorstudio " + clean_name + " " + clean_version;
}

}  // namespace quor::about
