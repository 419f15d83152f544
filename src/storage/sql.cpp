/*
 * Wraps a SQLite connection so that SQL text becomes a reusable prepared statement, parameters are
 * bound by position and columns are read with strict type checks. Connection::prepare takes a
 * statement out of the connection's cache or compiles one, and Statement's destructor hands it
 * back through ConnectionState::give_back. In between, the order is bind, step, then Row reads,
 * which look straight at the statement's current row. Statements hold a plain pointer to the
 * ConnectionState they came from, so that state has to live longer than they do. Failures come
 * back as StorageError values in std::expected.
 */
#include "src/storage/sql.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "base/text/utf8.h"

namespace velpra::storage {

namespace detail {

// Owns one compiled statement together with its SQL text, which serves as the cache key.
// Finalising a null handle does nothing, so an object whose prepare failed can be destroyed like
// any other.
struct RawStatement {
  sqlite3_stmt* handle = nullptr;
  std::string sql;
  ~RawStatement() { sqlite3_finalize(handle); }
};

// Lives on the heap behind Connection's unique_ptr, so its address stays the same when the
// Connection is moved and the owner pointers held by statements remain valid.
struct ConnectionState {
  sqlite3* db = nullptr;
  // Most recently used first.
  std::vector<std::unique_ptr<RawStatement>> cache;

  ~ConnectionState() {
    // Members are destroyed only after the destructor body, so without this explicit clear the
    // close would run while cached statements were still live, and sqlite3_close_v2 would put off
    // the real close until they were gone.
    cache.clear();  // statements are finalised before the connection closes
    sqlite3_close_v2(db);
  }

  std::string message() const { return sqlite3_errmsg(db); }

  // Takes back a statement that is no longer in use. It goes to the front, so the back of the
  // vector is the one unused for longest.
  void give_back(std::unique_ptr<RawStatement> statement) {
    // A statement prepared again while its cached copy was in use is dropped: one per text.
    const bool cached = std::any_of(cache.begin(), cache.end(),
                                    [&](const auto& s) { return s->sql == statement->sql; });
    // Returning here destroys the parameter, which finalises the duplicate statement.
    if (cached) return;
    // The reset ends a run that stopped before its last row, as after query_row or exists; an idle
    // cached statement would otherwise keep its read open. Its result only repeats the error of
    // the last step, so it is ignored.
    sqlite3_reset(statement->handle);
    // A reset alone keeps the bindings, so they are cleared to free the copied values and to keep
    // them from the next user.
    sqlite3_clear_bindings(statement->handle);
    cache.insert(cache.begin(), std::move(statement));
    // With 16 statements cached, a seventeenth goes in front and the last one is finalised, so the
    // size never stays above the limit.
    if (cache.size() > kStatementCacheSize) cache.pop_back();
  }
};

}  // namespace detail

namespace {

// Gives the type word used in the "Invalid column type" texts. SQLITE_NULL falls to the default.
const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Row

namespace {

// Pairs a statement with a column index for a single read. check_index has to come first, because
// SQLite leaves column calls with an index out of range undefined.
struct ColumnAccess {
  sqlite3_stmt* stmt;
  int index;

  std::optional<StorageError> check_index() const {
    if (index < 0 || index >= sqlite3_column_count(stmt)) {
      return sql_error(fmt::format("Invalid column index: {}", index));
    }
    return std::nullopt;
  }
  int type() const { return sqlite3_column_type(stmt, index); }
  StorageError wrong_type() const {
    // The name can be null when SQLite runs out of memory, so the message falls back to an empty
    // one.
    const char* name = sqlite3_column_name(stmt, index);
    return sql_error(fmt::format("Invalid column type {} at index: {}, name: {}", type_name(type()),
                                 index, name == nullptr ? "" : name));
  }
};

// Expects a column already known to be TEXT. The view points into SQLite's own buffer and is valid
// only until the statement steps, resets or is finalised.
std::expected<std::string_view, StorageError> column_text(const ColumnAccess& c) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(c.stmt, c.index));
  // The size is asked for after the text: sqlite3_column_text may convert the value to UTF-8, and
  // the byte count has to describe the converted form. Using the count rather than a terminator
  // also keeps embedded zero bytes.
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(c.stmt, c.index));
  std::string_view text(bytes == nullptr ? "" : bytes, bytes == nullptr ? 0 : size);
  if (auto bad = text::check_utf8(text)) {
    return std::unexpected(sql_error(fmt::format("Conversion error from type Text at index: {}, {}",
                                                 c.index, text::describe(*bad))));
  }
  return text;
}

}  // namespace

int Row::column_count() const { return sqlite3_column_count(statement_->handle); }

// NULL gives an empty optional inside a successful result, while any other non-text type is an
// error; numbers are not converted to text.
std::expected<std::optional<std::string>, StorageError> Row::optional_text(int index) const {
  const ColumnAccess c{statement_->handle, index};
  if (auto bad = c.check_index()) return std::unexpected(std::move(*bad));
  if (c.type() == SQLITE_NULL) return std::optional<std::string>();
  if (c.type() != SQLITE_TEXT) return std::unexpected(c.wrong_type());
  auto text = column_text(c);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(*text);
}

std::expected<std::string_view, StorageError> Row::text_view(int index) const {
  const ColumnAccess c{statement_->handle, index};
  if (auto bad = c.check_index()) return std::unexpected(std::move(*bad));
  if (c.type() != SQLITE_TEXT) return std::unexpected(c.wrong_type());
  return column_text(c);
}

std::optional<std::string_view> Row::text_bytes(int index) const {
  const ColumnAccess c{statement_->handle, index};
  // A bad index and a wrong type both end as nullopt here, with no error to tell them apart.
  if (c.check_index() || c.type() != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(c.stmt, c.index));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(c.stmt, c.index));
  return bytes == nullptr ? std::string_view() : std::string_view(bytes, size);
}

// Copies the view from text_view, so the result stays valid after the next step.
std::expected<std::string, StorageError> Row::text(int index) const {
  auto text = text_view(index);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::string(*text);
}

std::expected<std::optional<std::int64_t>, StorageError> Row::optional_integer(int index) const {
  const ColumnAccess c{statement_->handle, index};
  if (auto bad = c.check_index()) return std::unexpected(std::move(*bad));
  if (c.type() == SQLITE_NULL) return std::optional<std::int64_t>();
  if (c.type() != SQLITE_INTEGER) return std::unexpected(c.wrong_type());
  return std::optional<std::int64_t>(sqlite3_column_int64(c.stmt, index));
}

std::expected<std::int64_t, StorageError> Row::integer(int index) const {
  const ColumnAccess c{statement_->handle, index};
  if (auto bad = c.check_index()) return std::unexpected(std::move(*bad));
  if (c.type() != SQLITE_INTEGER) return std::unexpected(c.wrong_type());
  return static_cast<std::int64_t>(sqlite3_column_int64(c.stmt, index));
}

std::expected<std::optional<std::uint32_t>, StorageError> Row::optional_u32(int index) const {
  auto value = optional_integer(index);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return std::optional<std::uint32_t>();
  // The comparison is done in 64 bits, before the narrowing cast: 4294967295 passes, while -1 and
  // 4294967296 fail instead of wrapping round.
  if (**value < 0 || **value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        sql_error(fmt::format("Integer {} out of range at index {}", **value, index)));
  }
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(**value));
}

std::expected<std::uint32_t, StorageError> Row::u32(int index) const {
  const ColumnAccess c{statement_->handle, index};
  if (auto bad = c.check_index()) return std::unexpected(std::move(*bad));
  // NULL is turned away here as a wrong type. optional_u32 would accept it and give an empty
  // optional, and the double dereference below relies on a value being present.
  if (c.type() != SQLITE_INTEGER) return std::unexpected(c.wrong_type());
  auto value = optional_u32(index);
  if (!value) return std::unexpected(std::move(value.error()));
  return **value;
}

std::expected<bool, StorageError> Row::boolean(int index) const {
  auto value = integer(index);
  if (!value) return std::unexpected(std::move(value.error()));
  return *value != 0;
}

std::expected<std::uint64_t, StorageError> Row::clamped(int index) const {
  auto value = integer(index);
  if (!value) return std::unexpected(std::move(value.error()));
  // The clamp comes before the cast, so -5 gives 0 and not a huge unsigned number.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(*value, 0));
}

// The Text and Blob results are views into value, so it has to stay alive until Statement::bind
// has copied the bytes.
Param to_param(const RawValue& value) {
  struct Visitor {
    Param operator()(std::monostate) const { return {}; }
    Param operator()(std::int64_t integer) const { return {Param::Kind::Integer, integer, {}}; }
    Param operator()(double real) const { return {Param::Kind::Real, 0, {}, real}; }
    Param operator()(const std::string& text) const { return {Param::Kind::Text, 0, text}; }
    Param operator()(const std::vector<std::uint8_t>& bytes) const {
      return {Param::Kind::Blob, 0,
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
    }
  };
  return std::visit(Visitor{}, value.value);
}

// Keeps the stored type of the column, with NULL as the monostate alternative. Text is still
// checked, so a TEXT value with invalid UTF-8 fails here too.
std::expected<RawValue, StorageError> Row::raw(int index) const {
  const ColumnAccess c{statement_->handle, index};
  if (auto bad = c.check_index()) return std::unexpected(std::move(*bad));
  switch (c.type()) {
    case SQLITE_INTEGER:
      return RawValue{sqlite3_column_int64(c.stmt, index)};
    case SQLITE_FLOAT:
      return RawValue{sqlite3_column_double(c.stmt, index)};
    case SQLITE_TEXT: {
      auto text = column_text(c);
      if (!text) return std::unexpected(std::move(text.error()));
      return RawValue{std::string(*text)};
    }
    case SQLITE_BLOB: {
      // SQLite gives a null pointer for a zero-length blob; the size is then 0 and the range below
      // is empty.
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(c.stmt, index));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(c.stmt, index));
      return RawValue{std::vector<std::uint8_t>(bytes, bytes + size)};
    }
    default:
      return RawValue{};
  }
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(detail::ConnectionState* owner, std::unique_ptr<detail::RawStatement> raw)
    : owner_(owner), raw_(std::move(raw)) {}

// Moving leaves the source with a null raw_, so its destructor gives nothing back and the
// statement returns to the cache once.
Statement::Statement(Statement&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), raw_(std::move(other.raw_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far goes back to its own connection before owner_ is replaced, since
    // the two sides may belong to different connections.
    if (raw_ && owner_ != nullptr) owner_->give_back(std::move(raw_));
    owner_ = std::exchange(other.owner_, nullptr);
    raw_ = std::move(other.raw_);
  }
  return *this;
}

Statement::~Statement() {
  if (raw_ && owner_ != nullptr) owner_->give_back(std::move(raw_));
}

std::expected<void, StorageError> Statement::bind(std::span<const Param> values) {
  // This is the highest parameter number, not the count of places: a query using ?1 twice needs
  // one value, and one using only ?3 needs three.
  const int needed = sqlite3_bind_parameter_count(raw_->handle);
  if (static_cast<std::size_t>(needed) != values.size()) {
    return std::unexpected(sql_error(fmt::format(
        "Wrong number of parameters passed to query. Got {}, needed {}", values.size(), needed)));
  }
  // SQLite numbers parameters from 1 and the span from 0, hence i + 1 below. SQLite refuses to
  // bind on a statement that is in the middle of a run, so start() resets first.
  for (int i = 0; i < needed; ++i) {
    const Param& p = values[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    switch (p.kind) {
      case Param::Kind::Null:
        rc = sqlite3_bind_null(raw_->handle, i + 1);
        break;
      case Param::Kind::Integer:
        rc = sqlite3_bind_int64(raw_->handle, i + 1, p.integer);
        break;
      case Param::Kind::Text:
        // SQLite binds NULL for a null pointer; an empty view may have one and is still text.
        rc = sqlite3_bind_text64(raw_->handle, i + 1, p.text.data() == nullptr ? "" : p.text.data(),
                                 p.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      case Param::Kind::Real:
        rc = sqlite3_bind_double(raw_->handle, i + 1, p.real);
        break;
      case Param::Kind::Blob:
        // As with text, a non-null pointer keeps an empty blob a zero-length BLOB and not NULL.
        rc = sqlite3_bind_blob64(raw_->handle, i + 1, p.text.data() == nullptr ? "" : p.text.data(),
                                 p.text.size(), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) return std::unexpected(sql_error(owner_->message()));
  }
  return {};
}

std::expected<bool, StorageError> Statement::step() {
  const int rc = sqlite3_step(raw_->handle);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message is copied before the reset, because later calls on the connection may replace it.
  auto error = sqlite_error(rc, owner_->message());
  sqlite3_reset(raw_->handle);
  return std::unexpected(std::move(error));
}

// The return code is dropped because it repeats the failure of the last step, which step() has
// already reported.
void Statement::reset() { sqlite3_reset(raw_->handle); }

// The counter belongs to the connection, not to this statement, so it has to be read before
// another write runs; execute() reads it right after its last step.
std::int64_t Statement::changes() const { return sqlite3_changes64(owner_->db); }

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection(std::unique_ptr<detail::ConnectionState> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

std::expected<Connection, StorageError> Connection::open(const std::string& path, OpenMode mode) {
  auto state = std::make_unique<detail::ConnectionState>();
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  flags |= mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY
                                      : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  const int rc = sqlite3_open_v2(path.c_str(), &state->db, flags, nullptr);
  // SQLite usually gives a handle even when opening fails, and it holds the more exact message.
  // Returning destroys state, which closes that handle.
  if (rc != SQLITE_OK) {
    std::string message = state->db != nullptr ? state->message() : sqlite3_errstr(rc);
    return std::unexpected(sqlite_error(rc, std::move(message)));
  }
  // Keeps result codes to the primary ones, so step() sees SQLITE_BUSY and not one of its extended
  // variants.
  sqlite3_extended_result_codes(state->db, 0);
  // Done before the Connection is handed out, so no caller's SQL runs ahead of the setting; if it
  // fails, the open fails.
  if (sqlite3_db_config(state->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
    return std::unexpected(sql_error(state->message()));
  }
  return Connection(std::move(state));
}

// Statements run in order up to the first failure, and those already completed stay in effect
// unless a surrounding transaction is rolled back. transaction() sends its BEGIN, COMMIT and
// ROLLBACK through here.
std::expected<void, StorageError> Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  const std::string text(sql);
  char* error = nullptr;
  const int rc = sqlite3_exec(state_->db, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error != nullptr ? error : state_->message();
    // The text was allocated by SQLite and has to be released with its own function, after the
    // copy above; null is accepted.
    sqlite3_free(error);
    return std::unexpected(sqlite_error(rc, std::move(message)));
  }
  return {};
}

// Looks the text up byte for byte, so two spellings that differ only in spacing are cached
// separately. A new statement enters the cache only when it is given back, and one that fails
// below is finalised on return.
std::expected<Statement, StorageError> Connection::prepare(std::string_view sql) {
  auto& cache = state_->cache;
  const auto hit =
      std::find_if(cache.begin(), cache.end(), [&](const auto& s) { return s->sql == sql; });
  if (hit != cache.end()) {
    auto raw = std::move(*hit);
    // The entry is taken out while in use, so a nested prepare of the same text compiles its own
    // statement and does not disturb this run. Erasing also removes the emptied pointer, which
    // later searches would dereference.
    cache.erase(hit);
    return Statement(state_.get(), std::move(raw));
  }
  auto raw = std::make_unique<detail::RawStatement>();
  raw->sql = std::string(sql);
  const char* tail = nullptr;
  // Compiles from the stored copy, so that tail and end below point into the same buffer.
  const int rc = sqlite3_prepare_v3(state_->db, raw->sql.data(), static_cast<int>(raw->sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &raw->handle, &tail);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_error(rc, state_->message()));
  // SQLite reports success with a null handle when the text holds only spaces or comments.
  if (raw->handle == nullptr) return std::unexpected(sql_error("no SQL statement given"));
  const char* end = raw->sql.data() + raw->sql.size();
  // SQLite compiles just the first statement and leaves tail after it. "SELECT 1; " leaves one
  // space and passes; "SELECT 1; SELECT 2" leaves more SQL and is refused, where it would
  // otherwise be silently ignored.
  if (tail != nullptr && !std::all_of(tail, end, is_ascii_space)) {
    return std::unexpected(sql_error("Multiple statements provided"));
  }
  return Statement(state_.get(), std::move(raw));
}

// Autocommit is off between BEGIN and its end. SQLite may roll back by itself after some errors,
// which is why end_transaction asks here before sending ROLLBACK.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(state_->db) == 0; }

std::string Connection::file_path() const {
  const char* name = sqlite3_db_filename(state_->db, "main");
  return name != nullptr ? name : "";
}

// Unlike changes(), this total also counts rows changed by triggers and foreign key actions.
std::int64_t Connection::total_changes() const { return sqlite3_total_changes64(state_->db); }

// Gives 0 while no row has been inserted on this connection.
std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(state_->db); }

// Statements currently handed out are not counted, since prepare takes them out of the cache.
std::size_t Connection::cached_statements() const { return state_->cache.size(); }

}  // namespace velpra::storage
