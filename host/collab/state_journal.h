// The state file's journal: one line per change that must outlive the program, on the disk
// before the change is answered. Changes arriving together share one flush (the first waiter
// writes every line queued so far), so the disk's flush time is paid once per batch rather than
// once per change. The state file absorbs the journal from time to time (compaction).
//
// A write that fails (full disk, I/O error) fails every line of its batch and every line queued
// after it until the next absorption: the waiters learn it, and the changes are refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "host/common/result.h"

namespace norvane::collab {

// The file under the journal. The disk's by default; tests put one that fails in its place.
class JournalFile {
 public:
  virtual ~JournalFile() = default;
  virtual Status open(const std::filesystem::path& path) = 0;
  virtual bool is_open() const = 0;
  // On the disk before it returns.
  virtual Status append_and_sync(std::string_view bytes) = 0;
  virtual Status truncate() = 0;
};

std::unique_ptr<JournalFile> disk_journal_file();

class StateJournal {
 public:
  explicit StateJournal(std::unique_ptr<JournalFile> file = disk_journal_file());

  // Lock order: the state lock, then file_mutex_, then buffer_mutex_. The methods say which
  // lock their caller holds.

  // State lock held. On failure the journal stays inactive.
  Status open(const std::filesystem::path& path);
  // State lock held: lines queued now will be written (open, and no failed write since the last
  // absorption).
  bool active() const { return file_open_ && !failed_.load(); }

  // State lock held, lines in increasing `seq` order; `line` without its line break.
  void queue(std::uint64_t seq, std::string_view line);
  // State lock NOT held: returns once every line up to `seq` is on the disk (true), or could not
  // be written (false; last_failure() says why).
  bool wait_durable(std::uint64_t seq);
  // State lock held, once the state file durably holds everything up to `seq`: empties the file.
  void absorbed(std::uint64_t seq);

  // Lines and bytes queued since the last absorption (state lock held).
  std::size_t lines() const { return lines_; }
  std::size_t bytes() const { return bytes_; }
  std::string last_failure();

 private:
  void report_failure(const std::string& why);  // file_mutex_ held

  std::filesystem::path path_;
  bool file_open_ = false;  // state lock
  std::size_t lines_ = 0;   // state lock
  std::size_t bytes_ = 0;   // state lock

  std::mutex file_mutex_;  // held across a write and its flush
  std::unique_ptr<JournalFile> file_;
  std::atomic<bool> failed_{false};  // written under file_mutex_: appends stop until the next absorption
  std::uint64_t lost_upto_ = 0;      // file_mutex_: lines up to here that could not be written
  std::string last_failure_;         // file_mutex_

  std::mutex buffer_mutex_;  // never held while waiting for the disk
  std::string buffer_;
  std::uint64_t buffered_last_ = 0;

  std::atomic<std::uint64_t> durable_{0};
};

}  // namespace norvane::collab
