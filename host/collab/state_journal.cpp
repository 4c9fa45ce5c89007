#include "host/collab/state_journal.h"

#include <cstdio>

#include "host/platform/platform.h"

namespace norvane::collab {
namespace {

class DiskJournalFile final : public JournalFile {
 public:
  Status open(const std::filesystem::path& path) override { return file_.open(path); }
  bool is_open() const override { return file_.is_open(); }
  Status append_and_sync(std::string_view bytes) override { return file_.append_and_sync(bytes); }
  Status truncate() override { return file_.truncate(); }

 private:
  platform::AppendOnlyFile file_;
};

}  // namespace

std::unique_ptr<JournalFile> disk_journal_file() { return std::make_unique<DiskJournalFile>(); }

StateJournal::StateJournal(std::unique_ptr<JournalFile> file) : file_(file ? std::move(file) : disk_journal_file()) {}

Status StateJournal::open(const std::filesystem::path& path) {
  std::lock_guard file_lock(file_mutex_);
  path_ = path;
  auto opened = file_->open(path);
  file_open_ = opened.ok();
  failed_ = false;
  if (!opened) report_failure(opened.error());
  return opened;
}

void StateJournal::queue(std::uint64_t seq, std::string_view line) {
  ++lines_;
  bytes_ += line.size() + 1;
  std::lock_guard buffer_lock(buffer_mutex_);
  buffer_.append(line);
  buffer_ += '\n';
  buffered_last_ = seq;
}

bool StateJournal::wait_durable(std::uint64_t seq) {
  if (durable_.load() >= seq) return true;
  std::lock_guard file_lock(file_mutex_);
  if (durable_.load() >= seq) return true;  // written (or absorbed) by whoever held the file before us
  if (lost_upto_ >= seq) return false;       // in a batch whose write failed
  std::string bytes;
  std::uint64_t last = 0;
  {
    std::lock_guard buffer_lock(buffer_mutex_);
    bytes.swap(buffer_);
    last = buffered_last_;
  }
  if (bytes.empty() || last < seq) return true;  // never queued: nothing of it to wait for
  if (failed_.load() || !file_->is_open()) {
    lost_upto_ = last;
    return false;
  }
  if (auto written = file_->append_and_sync(bytes); !written) {
    // A half-written line may now end the file: nothing more is appended after it until the
    // state file has absorbed everything and the journal starts again empty.
    failed_ = true;
    lost_upto_ = last;
    report_failure(written.error());
    return false;
  }
  durable_.store(last);
  return true;
}

void StateJournal::absorbed(std::uint64_t seq) {
  std::lock_guard file_lock(file_mutex_);
  {
    std::lock_guard buffer_lock(buffer_mutex_);
    buffer_.clear();
  }
  lines_ = 0;
  bytes_ = 0;
  if (!file_->is_open() && !path_.empty()) (void)file_->open(path_);
  file_open_ = file_->is_open();
  if (file_open_) {
    auto emptied = file_->truncate();
    failed_ = !emptied;
    if (!emptied) report_failure(emptied.error());
  }
  // Everything up to `seq` is in the state file now, lines that failed to reach the journal too.
  if (seq > durable_.load()) durable_.store(seq);
}

std::string StateJournal::last_failure() {
  std::lock_guard file_lock(file_mutex_);
  return last_failure_;
}

void StateJournal::report_failure(const std::string& why) {
  last_failure_ = why;
  std::fprintf(stderr, "Journal Wi-Fi %s : écriture impossible (%s) ; les modifications des téléphones sont refusées.\n",
               platform::path_to_utf8(path_).c_str(), why.c_str());
}

}  // namespace norvane::collab
