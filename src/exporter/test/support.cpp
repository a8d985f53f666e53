// The shell and qpdf-report helpers of the export tests.
#include "support.h"

#include <sys/wait.h>

namespace quor::exporter::testing {

Ran run(const std::string& command) {
  Ran r;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

nlohmann::json qpdf_json(const fs::path& pdf) {
  const Ran r = run("qpdf --json '" + pdf.string() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  return nlohmann::json::parse(r.out);
}

const nlohmann::json& object_of(const nlohmann::json& report, const std::string& ref) {
  return report.at("qpdf").at(1).at("obj:" + ref).at("value");
}

}  // namespace quor::exporter::testing
