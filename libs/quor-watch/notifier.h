// The operating system's file-system notifier (inotify) on folders, with its own reading thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quor::watch {

class Notifier {
 public:
  // Called on the notifier's thread with the path of each event: a folder's entry, or the folder itself.
  using Handler = std::function<void(const std::filesystem::path&)>;
  // Called when the system dropped events: any watched file may have changed.
  using Overflow = std::function<void()>;

  // None when the system gives no notifier (too many instances, no inotify).
  static std::unique_ptr<Notifier> create(Handler handler, Overflow overflow);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Watches one folder, not recursively; false when the system refuses it.
  bool add(const std::filesystem::path& dir);
  // Stops watching the folder; an error is ignored.
  void remove(const std::filesystem::path& dir);

 private:
  Notifier(int fd, int stop_fd, Handler handler, Overflow overflow);
  void run();

  const int fd_;
  const int stop_fd_;
  Handler handler_;
  Overflow overflow_;
  std::mutex mutex_;  // over the two maps, which the reading thread reads
  std::map<int, std::filesystem::path> dirs_;
  std::map<std::filesystem::path, int> wds_;
  std::thread thread_;
};

}  // namespace quor::watch
