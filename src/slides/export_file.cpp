// The save dialog of an export and the write of the chosen file: the one step every export that hands
// bytes to a file the person picks goes through.
#include "quor/container/replace.h"
#include "quor/slides/show_ops.h"

namespace quor::slides {

Status write_export_file(const std::string& path, const quor::deck::Bytes& bytes) {
  const std::filesystem::path target(path);
  Status s = quor::container::replace_atomically_like(
      target, target, [&](quor::container::TempFile& f) { return f.write_all(bytes); });
  if (!s) return err("Failed to write file: " + s.error());
  return {};
}

quor::app::Task save_export_file(quor::app::Runtime& runtime, quor::app::AppHandle& app, std::string window,
                                 Result<ExportFile> file) {
  if (!file) co_return quor::app::Answer::error(file.error());
  quor::app::DialogRequest request;
  request.kind = quor::app::DialogRequest::Kind::kSaveFile;
  request.title = "Export";
  request.filters = file->filters;
  request.default_name = file->default_name;
  request.parent = std::move(window);
  quor::app::DialogWait wait = quor::app::wait_for_dialog(runtime, app, std::move(request));
  Result<std::optional<std::string>> chosen = co_await wait;
  // The wait's own words say which part of the dialog task failed ("Dialog task error: {}").
  if (!chosen) co_return quor::app::Answer::error(chosen.error());
  if (!*chosen) co_return quor::app::Answer::null();
  if (Status s = write_export_file(**chosen, file->bytes); !s) co_return quor::app::Answer::error(s.error());
  co_return quor::app::json_answer(**chosen);
}

}  // namespace quor::slides
