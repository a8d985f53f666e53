// The save dialog of an export and the write of the chosen file: the one step every export that hands
// bytes to a file the person picks goes through.
#include "quor/exporter/writes.h"
#include "quor/slides/show_ops.h"

namespace quor::slides {

// The exports' own write: atomic, a link kept a link, the old file whole when it fails.
Status write_export_file(const std::string& path, const quor::deck::Bytes& bytes) {
  return quor::exporter::write_export_file(std::filesystem::path(path), std::string_view(bytes.data(), bytes.size()));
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
