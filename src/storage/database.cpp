#include "src/storage/database.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "src/storage/location.h"
#include "src/storage/schema.h"
#include "src/storage/try.h"
#include "base/text/utf8.h"

namespace velpra::storage {
namespace {
// The log size, in pages, from which a commit asks for a checkpoint (SQLite's own limit).
constexpr int kCheckpointPages = 1000;
}  // namespace

// The write-ahead log of a database file, kept outside the library lock. With SQLite's own
// settings the writer holds the lock through a disk sync in every commit, and through a copy
// and two more syncs in the commit that fills the log past its limit; under a loaded disk each
// of those takes tens of milliseconds, and every other caller waits. Here commits write the log
// without syncing (synchronous NORMAL), and the call that committed syncs the log file after it
// has let go of the lock and before it returns, so each write is on disk when its caller hears
// of it. Checkpoints run on a thread and a connection of their own, never taking the lock;
// PASSIVE mode never waits for readers or writers, and what one cannot copy the next one does.
// Shared by the callers' threads and its own thread: the commit count is only changed under the
// library lock, `mutex_` guards the checkpoint requests.
class WalKeeper {
 public:
  // Opens a second connection to the file of `writer` (a database in WAL mode) and takes over
  // its syncs and checkpoints. Fails when that connection cannot be opened or the writer cannot
  // change its sync setting; the writer then keeps SQLite's own.
  static std::expected<std::unique_ptr<WalKeeper>, StorageError> start(Connection& writer);
  // Through start(): `own` is the second connection, opened and used by this keeper only.
  WalKeeper(Connection& writer, Connection own);

  // Gives the writer SQLite's own checkpoints back, stops the thread after the running
  // checkpoint and closes the keeper's connection; call while nothing else uses the writer. Once
  // stopped, sync_log still works and nothing else happens.
  void stop();
  ~WalKeeper();
  WalKeeper(const WalKeeper&) = delete;
  WalKeeper& operator=(const WalKeeper&) = delete;

  // Commits so far; read under the library lock.
  std::uint64_t commits() const { return commits_.load(std::memory_order_relaxed); }
  // Puts what the log holds on disk. A failure is left to the next checkpoint, which syncs the
  // log again before copying it.
  void sync_log() const noexcept;
  // Blocks until no checkpoint is asked for or running.
  void wait_idle();
  // Checkpoints run so far.
  std::uint64_t checkpoints() const;

 private:
  static void on_commit(void* self, int pages);
  void run();

  Connection& writer_;
  Connection own_;
  std::string log_path_;
  std::atomic<std::uint64_t> commits_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool running_ = false;
  bool stopping_ = false;
  bool stopped_ = false;  // the caller's; stop() runs under the library lock or at the end
  std::uint64_t done_ = 0;
  std::thread thread_;
};

std::expected<std::unique_ptr<WalKeeper>, StorageError> WalKeeper::start(Connection& writer) {
  auto own = Connection::open(writer.file_path(), OpenMode::ReadWrite);
  if (!own) return std::unexpected(std::move(own.error()));
  // Opening reads the log's index, which a writer's commit can hold for a moment.
  if (auto set = own->execute_batch("PRAGMA busy_timeout = 5000"); !set) {
    return std::unexpected(std::move(set.error()));
  }
  if (auto set = writer.execute_batch("PRAGMA synchronous = NORMAL"); !set) {
    return std::unexpected(std::move(set.error()));
  }
  return std::make_unique<WalKeeper>(writer, std::move(*own));
}

WalKeeper::WalKeeper(Connection& writer, Connection own)
    : writer_(writer), own_(std::move(own)), log_path_(writer.file_path() + "-wal") {
  thread_ = std::thread([this] { run(); });
  writer_.set_wal_commit_hook(&WalKeeper::on_commit, this);
}

void WalKeeper::stop() {
  if (stopped_) return;
  stopped_ = true;
  writer_.set_wal_commit_hook(nullptr, nullptr);
  (void)writer_.execute_batch("PRAGMA synchronous = FULL");
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  Connection closing = std::move(own_);
}

WalKeeper::~WalKeeper() { stop(); }

// Runs inside the writer's commit, under the library lock: count it, and note a request.
void WalKeeper::on_commit(void* self, int pages) {
  auto* keeper = static_cast<WalKeeper*>(self);
  keeper->commits_.fetch_add(1, std::memory_order_relaxed);
  if (pages < kCheckpointPages) return;
  {
    std::lock_guard guard(keeper->mutex_);
    if (keeper->asked_) return;
    keeper->asked_ = true;
  }
  keeper->changed_.notify_all();
}

void WalKeeper::sync_log() const noexcept {
  // Opened afresh each time: the log file SQLite writes is the one at this path now.
  const int fd = ::open(log_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fdatasync(fd);
  ::close(fd);
}

void WalKeeper::run() {
  std::unique_lock guard(mutex_);
  while (true) {
    changed_.wait(guard, [&] { return asked_ || stopping_; });
    if (stopping_) return;
    asked_ = false;
    running_ = true;
    guard.unlock();
    // A failure (the disk full, a lock held by a backup) leaves the log as it is; the next
    // commit past the limit asks again.
    (void)own_.execute_batch("PRAGMA wal_checkpoint(PASSIVE)");
    guard.lock();
    running_ = false;
    ++done_;
    changed_.notify_all();
  }
}

void WalKeeper::wait_idle() {
  std::unique_lock guard(mutex_);
  changed_.wait(guard, [&] { return (!asked_ && !running_) || stopping_; });
}

std::uint64_t WalKeeper::checkpoints() const {
  std::lock_guard guard(mutex_);
  return done_;
}

namespace {

// A connection that can only read: opened read-only, and refusing temporary tables too.
std::expected<Connection, StorageError> open_reader(const std::string& path) {
  auto reader = Connection::open(path, OpenMode::ReadOnly);
  if (!reader) return reader;
  // Starting a read looks at the log's index, which a writer's commit can hold for a moment.
  if (auto set = reader->execute_batch("PRAGMA busy_timeout = 5000; PRAGMA query_only = 1");
      !set) {
    return std::unexpected(std::move(set.error()));
  }
  return reader;
}

}  // namespace

LibraryDatabase::Shared::Shared(Connection c) : connection(std::move(c)) {
  if (connection.file_path().empty()) return;
  auto mode = connection.query_value<std::string>("PRAGMA journal_mode");
  if (!mode || *mode != "wal") return;
  if (auto started = WalKeeper::start(connection)) log = std::move(*started);
  // Without it, reads run under the lock.
  if (auto opened = open_reader(connection.file_path())) reader = std::move(*opened);
}

LibraryDatabase::Shared::~Shared() {
  reader.reset();
  log.reset();
}

std::expected<void, StorageError> LibraryDatabase::close() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->closed) return {};
  shared_->closed = true;
  {
    std::lock_guard reading(shared_->reader_mutex);
    shared_->reader.reset();
  }
  // The keeper itself stays: a call that committed may still sync the log through it.
  if (shared_->log) shared_->log->stop();
  // Closing the last connection to the file checkpoints and removes the log by itself; this
  // empties it even while another connection (the background check's) still has the file open.
  // A check that holds the file longer than a second keeps the rest in the log, which is on disk.
  Connection& c = shared_->connection;
  auto empty_log = [&]() -> std::expected<void, StorageError> {
    if (c.file_path().empty()) return {};
    VELPRA_TRY(c.execute_batch("PRAGMA busy_timeout = 1000"));
    // Its first column: whether another connection kept it from finishing.
    VELPRA_TRY_ASSIGN(const auto busy,
                      c.query_row<std::int64_t>("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (busy && *busy != 0)
      return std::unexpected(sql_error("the log is in use by another connection"));
    return {};
  };
  auto checkpointed = empty_log();
  Connection closing = std::move(shared_->connection);
  return checkpointed;
}

LibraryDatabase::LibraryDatabase(Connection connection)
    : shared_(std::make_unique<Shared>(std::move(connection))) {}
LibraryDatabase::LibraryDatabase(LibraryDatabase&&) noexcept = default;
LibraryDatabase& LibraryDatabase::operator=(LibraryDatabase&&) noexcept = default;
LibraryDatabase::~LibraryDatabase() = default;

bool LibraryDatabase::poisoned() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->poisoned;
}

std::uint64_t LibraryDatabase::commits() const { return shared_->log ? shared_->log->commits() : 0; }

void LibraryDatabase::sync_commits() const noexcept {
  if (shared_->log) shared_->log->sync_log();
}

std::uint64_t LibraryDatabase::settle_checkpoints() {
  if (!shared_->log) return 0;
  shared_->log->wait_idle();
  return shared_->log->checkpoints();
}

std::expected<LibraryDatabase, StorageError> open_database_at(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos) {
    return std::unexpected(sql_error("path contains a NUL character"));
  }
  if (text::check_utf8(text)) {
    return std::unexpected(sql_error("path is not valid UTF-8"));
  }
  auto connection = Connection::open(text, OpenMode::ReadWrite);
  if (!connection) return std::unexpected(std::move(connection.error()));
  return migrate_library_database(std::move(*connection));
}

std::expected<LibraryDatabase, StorageError> open_library_database(
    const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(io_error(error));
  }
  return open_database_at(path);
}

std::expected<LibraryDatabase, StorageError> open_library_database() {
  auto path = database_path();
  if (!path) {
    return std::unexpected(
        StorageError{StorageError::Io{"no home folder was found to keep the library database in"}});
  }
  return open_library_database(*path);
}

std::expected<LibraryDatabase, StorageError> open_memory_database() {
  return open_database_at(":memory:");
}

namespace {

OpenedDatabase with_fallback(std::expected<LibraryDatabase, StorageError> opened,
                             std::optional<std::filesystem::path> file) {
  if (opened)
    return {std::make_shared<LibraryDatabase>(std::move(*opened)), std::nullopt, std::move(file)};
  auto memory = open_memory_database();
  if (!memory) {
    std::fputs("create fallback database\n", stderr);
    std::abort();
  }
  return {std::make_shared<LibraryDatabase>(std::move(*memory)), std::move(opened.error()),
          std::move(file)};
}

}  // namespace

OpenedDatabase open_database_or_memory(const std::filesystem::path& path) {
  return with_fallback(open_library_database(path), path);
}

OpenedDatabase open_database_or_memory() {
  return with_fallback(open_library_database(), database_path());
}

}  // namespace velpra::storage
