#include "platform/files/journal_thread.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace torvik::platform {

namespace {

struct Handed {
  LevelValues level;
  std::int64_t time;
};

class ThreadWriter final : public JournalWriter {
 public:
  explicit ThreadWriter(std::unique_ptr<HeldFile> file) noexcept : file_(std::move(file)) {}
  ~ThreadWriter() override { finish(); }
  ThreadWriter(const ThreadWriter&) = delete;
  ThreadWriter& operator=(const ThreadWriter&) = delete;

  // Before the first hand-over, so that no key pays for the thread's making.
  void start() noexcept;
  void hand(const LevelValues& level, std::int64_t time) noexcept override;
  bool failed() const noexcept override { return failed_.load(std::memory_order_acquire); }
  const std::optional<FatalError>& finish() noexcept override;
  void remove() noexcept override { file_->remove(); }

 private:
  void run() noexcept;
  bool write(const Handed& handed) noexcept;

  std::unique_ptr<HeldFile> file_;
  JournalRecords records_;             // the writing thread's
  std::optional<FatalError> failure_;  // the writing thread's until failed_ says it is set
  std::atomic<bool> failed_{false};
  bool alone_ = false;  // no thread could be started: the records are written at once
  std::mutex mutex_;
  std::condition_variable handedOver_;
  std::optional<Handed> next_;  // by mutex_
  bool ending_ = false;         // by mutex_
  std::thread thread_;
};

void ThreadWriter::hand(const LevelValues& level, std::int64_t time) noexcept {
  if (failed()) return;
  if (alone_) {
    write({level, time});
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    if (ending_) return;
    next_ = Handed{level, time};
  }
  handedOver_.notify_one();
}

// The thread starts with every signal blocked, so that none is taken away from the key loop.
void ThreadWriter::start() noexcept {
  sigset_t all{};
  sigset_t before{};
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    alone_ = true;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void ThreadWriter::run() noexcept {
  Handed handed{};
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      handedOver_.wait(lock, [this] { return next_ || ending_; });
      if (!next_) return;
      handed = *next_;
      next_.reset();
    }
    if (!write(handed)) return;
  }
}

bool ThreadWriter::write(const Handed& handed) noexcept {
  if (records_.write(*file_, handed.level, handed.time, failure_)) return true;
  failed_.store(true, std::memory_order_release);
  return false;
}

const std::optional<FatalError>& ThreadWriter::finish() noexcept {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  handedOver_.notify_one();
  if (thread_.joinable()) thread_.join();
  return failure_;
}

}  // namespace

std::unique_ptr<JournalWriter> writeOnThread(std::unique_ptr<HeldFile> file) {
  auto writer = std::make_unique<ThreadWriter>(std::move(file));
  writer->start();
  return writer;
}

}  // namespace torvik::platform
