#include "host/collab/state_journal.h"

#include <cstdio>

namespace norvane::collab {

void StateJournal::open(const std::filesystem::path& path) {
  std::lock_guard file_lock(file_mutex_);
  path_ = path;
  auto opened = file_.open(path);
  file_open_ = opened.ok();
  failed_ = false;
  if (!opened) report_failure(opened.error());
}

void StateJournal::queue(std::uint64_t seq, std::string_view line) {
  ++lines_;
  bytes_ += line.size() + 1;
  std::lock_guard buffer_lock(buffer_mutex_);
  buffer_.append(line);
  buffer_ += '\n';
  buffered_last_ = seq;
}

void StateJournal::wait_durable(std::uint64_t seq) {
  if (durable_.load() >= seq) return;
  std::lock_guard file_lock(file_mutex_);
  if (durable_.load() >= seq) return;  // written by the waiter that held the file before us
  std::string bytes;
  std::uint64_t last = 0;
  {
    std::lock_guard buffer_lock(buffer_mutex_);
    bytes.swap(buffer_);
    last = buffered_last_;
  }
  if (!bytes.empty() && file_.is_open() && !failed_) {
    if (auto written = file_.append_and_sync(bytes); !written) {
      // A half-written line may now end the file: nothing more is appended after it until the
      // state file has absorbed everything and the journal starts again empty.
      failed_ = true;
      report_failure(written.error());
    }
  }
  if (last > durable_.load()) durable_.store(last);
}

void StateJournal::absorbed(std::uint64_t seq) {
  std::lock_guard file_lock(file_mutex_);
  {
    std::lock_guard buffer_lock(buffer_mutex_);
    buffer_.clear();
  }
  lines_ = 0;
  bytes_ = 0;
  if (!file_.is_open() && !path_.empty()) (void)file_.open(path_);
  file_open_ = file_.is_open();
  if (file_open_) {
    auto emptied = file_.truncate();
    failed_ = !emptied;
    if (!emptied) report_failure(emptied.error());
  }
  if (seq > durable_.load()) durable_.store(seq);
}

void StateJournal::report_failure(const std::string& why) {
  std::fprintf(stderr, "Journal Wi-Fi %s : écriture impossible (%s) ; les changements restent en mémoire.\n",
               platform::path_to_utf8(path_).c_str(), why.c_str());
}

}  // namespace norvane::collab
