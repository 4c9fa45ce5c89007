// The state file's journal: one line per change that must outlive the program, on the disk
// before the change is answered. Changes arriving together share one flush (the first waiter
// writes every line queued so far), so the disk's flush time is paid once per batch rather than
// once per change. The state file absorbs the journal from time to time (compaction).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "host/platform/platform.h"

namespace norvane::collab {

class StateJournal {
 public:
  // Lock order: the state lock, then file_mutex_, then buffer_mutex_. The methods say which
  // lock their caller holds.

  // State lock held. On failure the journal stays inactive: changes then live in memory only.
  void open(const std::filesystem::path& path);
  bool active() const { return file_open_; }  // state lock held

  // State lock held, lines in increasing `seq` order; `line` without its line break.
  void queue(std::uint64_t seq, std::string_view line);
  // State lock NOT held: returns once every line up to `seq` is on the disk (or cannot be).
  void wait_durable(std::uint64_t seq);
  // State lock held, once the state file durably holds everything up to `seq`: empties the file.
  void absorbed(std::uint64_t seq);

  // Lines and bytes queued since the last absorption (state lock held).
  std::size_t lines() const { return lines_; }
  std::size_t bytes() const { return bytes_; }

 private:
  void report_failure(const std::string& why);

  std::filesystem::path path_;
  bool file_open_ = false;  // state lock
  std::size_t lines_ = 0;   // state lock
  std::size_t bytes_ = 0;   // state lock

  std::mutex file_mutex_;  // held across a write and its flush
  platform::AppendOnlyFile file_;
  bool failed_ = false;  // file_mutex_: a write failed, appends stop until the next absorption

  std::mutex buffer_mutex_;  // never held while waiting for the disk
  std::string buffer_;
  std::uint64_t buffered_last_ = 0;

  std::atomic<std::uint64_t> durable_{0};
};

}  // namespace norvane::collab
