#pragma once
// The SQLite connection as the library database uses it: prepared statements from a cache of 16
// kept by SQL text, values bound by position, columns converted by kind with exact failure
// texts, and deferred transactions. Only the storage module sees SQLite itself.
//
// A connection is used by one thread at a time; LibraryDatabase guards the shared one.

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "src/storage/error.h"

namespace velpra::storage {

namespace detail {
struct ConnectionState;
struct RawStatement;
}  // namespace detail

inline constexpr std::size_t kStatementCacheSize = 16;

// One value bound to a statement parameter: texts as TEXT, integers and flags as INTEGER, an
// absent value as NULL; REAL and BLOB only for values copied as they were stored.
struct Param {
  enum class Kind { Null, Integer, Text, Real, Blob };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  std::string_view text;  // the bytes of a text or blob
  double real = 0;
};

inline Param to_param(std::string_view text) { return {Param::Kind::Text, 0, text}; }
inline Param to_param(const std::string& text) { return to_param(std::string_view(text)); }
inline Param to_param(const char* text) { return to_param(std::string_view(text)); }
inline Param to_param(bool flag) { return {Param::Kind::Integer, flag ? 1 : 0, {}}; }
inline Param to_param(std::nullopt_t) { return {}; }
template <std::signed_integral I>
Param to_param(I value) {
  return {Param::Kind::Integer, static_cast<std::int64_t>(value), {}};
}
// Unsigned values up to 32 bits only: wider ones must be capped by the caller.
template <std::unsigned_integral U>
requires(!std::same_as<U, bool> && sizeof(U) <= 4) Param to_param(U value) {
  return {Param::Kind::Integer, static_cast<std::int64_t>(value), {}};
}
template <class T>
Param to_param(const std::optional<T>& value) {
  return value ? to_param(*value) : Param{};
}

// A column taken as it is stored, for rows copied without knowing their shape.
struct RawValue {
  std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>> value;
  friend bool operator==(const RawValue&, const RawValue&) = default;
};

// The value bound exactly as it was read; it must outlive the statement's run.
Param to_param(const RawValue& value);

// Column kind of a 64-bit integer whose negative values read as 0 (reading-time totals).
struct Clamped {};

// The current row of a stepping statement. Each read fails with an `Sql` error whose text names
// the column: "Invalid column type Null at index: 3, name: x", "Integer -1 out of range at
// index 7", "Conversion error from type Text at index: 0, invalid utf-8 ...".
class Row {
 public:
  int column_count() const;
  std::expected<std::string, StorageError> text(int index) const;
  // The same TEXT value in place, without a copy; valid until the statement steps again.
  std::expected<std::string_view, StorageError> text_view(int index) const;
  std::expected<std::optional<std::string>, StorageError> optional_text(int index) const;
  // The bytes of a TEXT value as SQLite compares them (no UTF-8 check), valid until the statement
  // steps again; none for any other type or index.
  std::optional<std::string_view> text_bytes(int index) const;
  std::expected<std::int64_t, StorageError> integer(int index) const;
  std::expected<std::optional<std::int64_t>, StorageError> optional_integer(int index) const;
  // An INTEGER from 0 to 4294967295.
  std::expected<std::uint32_t, StorageError> u32(int index) const;
  std::expected<std::optional<std::uint32_t>, StorageError> optional_u32(int index) const;
  // An INTEGER; 0 is false, any other value true.
  std::expected<bool, StorageError> boolean(int index) const;
  // An INTEGER; a negative value reads as 0.
  std::expected<std::uint64_t, StorageError> clamped(int index) const;
  std::expected<RawValue, StorageError> raw(int index) const;

 private:
  friend class Statement;
  explicit Row(detail::RawStatement* statement) : statement_(statement) {}
  detail::RawStatement* statement_;
};

// How each C++ type reads from a column (the kinds above).
template <class T>
struct ColumnKind;
template <>
struct ColumnKind<std::string> {
  using type = std::string;
  static auto read(const Row& r, int i) { return r.text(i); }
};
template <>
struct ColumnKind<std::optional<std::string>> {
  using type = std::optional<std::string>;
  static auto read(const Row& r, int i) { return r.optional_text(i); }
};
template <>
struct ColumnKind<std::int64_t> {
  using type = std::int64_t;
  static auto read(const Row& r, int i) { return r.integer(i); }
};
template <>
struct ColumnKind<std::optional<std::int64_t>> {
  using type = std::optional<std::int64_t>;
  static auto read(const Row& r, int i) { return r.optional_integer(i); }
};
template <>
struct ColumnKind<std::uint32_t> {
  using type = std::uint32_t;
  static auto read(const Row& r, int i) { return r.u32(i); }
};
template <>
struct ColumnKind<std::optional<std::uint32_t>> {
  using type = std::optional<std::uint32_t>;
  static auto read(const Row& r, int i) { return r.optional_u32(i); }
};
template <>
struct ColumnKind<bool> {
  using type = bool;
  static auto read(const Row& r, int i) { return r.boolean(i); }
};
template <>
struct ColumnKind<Clamped> {
  using type = std::uint64_t;
  static auto read(const Row& r, int i) { return r.clamped(i); }
};
template <>
struct ColumnKind<RawValue> {
  using type = RawValue;
  static auto read(const Row& r, int i) { return r.raw(i); }
};

// What a row of the given column kinds reads as: the value itself for one column, else a tuple.
template <class... Cols>
using RowOf =
    std::conditional_t<sizeof...(Cols) == 1,
                       typename ColumnKind<std::tuple_element_t<0, std::tuple<Cols...>>>::type,
                       std::tuple<typename ColumnKind<Cols>::type...>>;

// Reads the row's columns 0, 1, ... as the given kinds; the first failing column is the error.
template <class... Cols>
std::expected<RowOf<Cols...>, StorageError> read_row(const Row& row);

// A prepared statement taken from its connection's cache. It goes back to the cache, reset and
// with its bindings cleared, when it is destroyed; it must not outlive its connection.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Binds values by position, ?1 first. Their number must equal the statement's parameter
  // count, else "Wrong number of parameters passed to query. Got N, needed M".
  std::expected<void, StorageError> bind(std::span<const Param> values);
  // Steps once: true when a row is ready, false when the statement has run to its end.
  std::expected<bool, StorageError> step();
  Row row() const { return Row(raw_.get()); }
  // Back to the start, keeping the bindings.
  void reset();

  // Runs a write with the values bound; gives the number of rows it changed.
  template <class... Args>
  std::expected<std::int64_t, StorageError> execute(const Args&... args);
  // The first row, or none when there is no row.
  template <class... Cols, class... Args>
  std::expected<std::optional<RowOf<Cols...>>, StorageError> query_row(const Args&... args);
  // Every row; the first failure ends the listing and no rows are given.
  template <class... Cols, class... Args>
  std::expected<std::vector<RowOf<Cols...>>, StorageError> query_list(const Args&... args);
  // Every row through reader, a function (const Row&) -> std::expected<T, StorageError>; the
  // first failure ends the listing and no rows are given.
  template <class Reader, class... Args>
  auto query_mapped(Reader&& reader, const Args&... args)
      -> std::expected<std::vector<typename std::invoke_result_t<Reader&, const Row&>::value_type>,
                       StorageError>;
  // Whether the query gives a first row.
  template <class... Args>
  std::expected<bool, StorageError> exists(const Args&... args);

 private:
  friend class Connection;
  Statement(detail::ConnectionState* owner, std::unique_ptr<detail::RawStatement> raw);
  template <class... Args>
  std::expected<void, StorageError> start(const Args&... args);
  std::int64_t changes() const;

  detail::ConnectionState* owner_ = nullptr;
  std::unique_ptr<detail::RawStatement> raw_;
};

enum class OpenMode { ReadWrite, ReadOnly };

class Connection {
 public:
  // Opens the database file (":memory:" for a private in-memory one): read-write and created
  // when missing, or read-only; URI names accepted; SQLite's own mutex off, since the caller
  // serialises use. Every connection runs with trusted_schema off, so that functions and
  // virtual tables named in a file's schema never run on their own.
  static std::expected<Connection, StorageError> open(const std::string& path, OpenMode mode);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Runs SQL text of one or more statements without parameters; rows they give are dropped.
  std::expected<void, StorageError> execute_batch(std::string_view sql);
  // The prepared statement for the SQL text, from the cache or newly prepared.
  std::expected<Statement, StorageError> prepare(std::string_view sql);

  // Shorthands that prepare through the cache and run once.
  template <class... Args>
  std::expected<std::int64_t, StorageError> execute(std::string_view sql, const Args&... args);
  template <class... Cols, class... Args>
  std::expected<std::optional<RowOf<Cols...>>, StorageError> query_row(std::string_view sql,
                                                                       const Args&... args);
  template <class... Cols, class... Args>
  std::expected<std::vector<RowOf<Cols...>>, StorageError> query_list(std::string_view sql,
                                                                      const Args&... args);
  template <class Reader, class... Args>
  auto query_mapped(std::string_view sql, Reader&& reader, const Args&... args)
      -> std::expected<std::vector<typename std::invoke_result_t<Reader&, const Row&>::value_type>,
                       StorageError>;
  template <class... Args>
  std::expected<bool, StorageError> exists(std::string_view sql, const Args&... args);
  // A query that always gives one row (a count, a sum); no row is an `Sql` error.
  template <class Col, class... Args>
  std::expected<typename ColumnKind<Col>::type, StorageError> query_value(std::string_view sql,
                                                                          const Args&... args);

  // Whether a transaction is open on the connection.
  bool in_transaction() const;
  // Rows changed by every write since the connection opened.
  std::int64_t total_changes() const;
  std::int64_t last_insert_rowid() const;
  // How many prepared statements the cache holds now.
  std::size_t cached_statements() const;
  // The file the main database lives in; empty for an in-memory database.
  std::string file_path() const;

 private:
  explicit Connection(std::unique_ptr<detail::ConnectionState> state);
  std::unique_ptr<detail::ConnectionState> state_;
};

// Runs work() between "BEGIN DEFERRED" and "COMMIT". When work fails, or COMMIT fails while the
// transaction is still open, "ROLLBACK" ends it (its own failure ignored) and the first failure
// is returned. work returns std::expected<T, StorageError>.
template <class F>
auto transaction(Connection& connection, F&& work) -> std::invoke_result_t<F&>;

// ---------------------------------------------------------------------------------------------
// Template definitions.

namespace detail {
template <class Tuple, class... Cols, std::size_t... I>
std::expected<Tuple, StorageError> read_columns(const Row& row, std::index_sequence<I...>) {
  Tuple out;
  std::optional<StorageError> failure;
  const auto one = [&]<std::size_t K, class Col>() {
    if (failure) return;
    auto value = ColumnKind<Col>::read(row, static_cast<int>(K));
    if (value) {
      std::get<K>(out) = std::move(*value);
    } else {
      failure = std::move(value.error());
    }
  };
  (one.template operator()<I, Cols>(), ...);
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}
}  // namespace detail

template <class... Cols>
std::expected<RowOf<Cols...>, StorageError> read_row(const Row& row) {
  if constexpr (sizeof...(Cols) == 1) {
    return (ColumnKind<Cols>::read(row, 0), ...);
  } else {
    return detail::read_columns<std::tuple<typename ColumnKind<Cols>::type...>, Cols...>(
        row, std::index_sequence_for<Cols...>{});
  }
}

template <class... Args>
std::expected<void, StorageError> Statement::start(const Args&... args) {
  reset();
  const std::array<Param, sizeof...(Args)> values{to_param(args)...};
  return bind(values);
}

template <class... Args>
std::expected<std::int64_t, StorageError> Statement::execute(const Args&... args) {
  if (auto bound = start(args...); !bound) return std::unexpected(std::move(bound.error()));
  while (true) {
    auto stepped = step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (!*stepped) break;
  }
  return changes();
}

template <class... Cols, class... Args>
std::expected<std::optional<RowOf<Cols...>>, StorageError> Statement::query_row(
    const Args&... args) {
  if (auto bound = start(args...); !bound) return std::unexpected(std::move(bound.error()));
  auto stepped = step();
  if (!stepped) return std::unexpected(std::move(stepped.error()));
  if (!*stepped) return std::optional<RowOf<Cols...>>();
  auto value = read_row<Cols...>(row());
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<RowOf<Cols...>>(std::move(*value));
}

template <class... Cols, class... Args>
std::expected<std::vector<RowOf<Cols...>>, StorageError> Statement::query_list(
    const Args&... args) {
  if (auto bound = start(args...); !bound) return std::unexpected(std::move(bound.error()));
  std::vector<RowOf<Cols...>> rows;
  while (true) {
    auto stepped = step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (!*stepped) break;
    auto value = read_row<Cols...>(row());
    if (!value) return std::unexpected(std::move(value.error()));
    rows.push_back(std::move(*value));
  }
  return rows;
}

template <class Reader, class... Args>
auto Statement::query_mapped(Reader&& reader, const Args&... args)
    -> std::expected<std::vector<typename std::invoke_result_t<Reader&, const Row&>::value_type>,
                     StorageError> {
  using T = typename std::invoke_result_t<Reader&, const Row&>::value_type;
  if (auto bound = start(args...); !bound) return std::unexpected(std::move(bound.error()));
  std::vector<T> rows;
  while (true) {
    auto stepped = step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (!*stepped) break;
    auto value = reader(row());
    if (!value) return std::unexpected(std::move(value.error()));
    rows.push_back(std::move(*value));
  }
  return rows;
}

template <class... Args>
std::expected<bool, StorageError> Statement::exists(const Args&... args) {
  if (auto bound = start(args...); !bound) return std::unexpected(std::move(bound.error()));
  return step();
}

template <class... Args>
std::expected<std::int64_t, StorageError> Connection::execute(std::string_view sql,
                                                              const Args&... args) {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->execute(args...);
}

template <class... Cols, class... Args>
std::expected<std::optional<RowOf<Cols...>>, StorageError> Connection::query_row(
    std::string_view sql, const Args&... args) {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->template query_row<Cols...>(args...);
}

template <class... Cols, class... Args>
std::expected<std::vector<RowOf<Cols...>>, StorageError> Connection::query_list(
    std::string_view sql, const Args&... args) {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->template query_list<Cols...>(args...);
}

template <class Reader, class... Args>
auto Connection::query_mapped(std::string_view sql, Reader&& reader, const Args&... args)
    -> std::expected<std::vector<typename std::invoke_result_t<Reader&, const Row&>::value_type>,
                     StorageError> {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->query_mapped(std::forward<Reader>(reader), args...);
}

template <class... Args>
std::expected<bool, StorageError> Connection::exists(std::string_view sql, const Args&... args) {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->exists(args...);
}

template <class Col, class... Args>
std::expected<typename ColumnKind<Col>::type, StorageError> Connection::query_value(
    std::string_view sql, const Args&... args) {
  auto row = query_row<Col>(sql, args...);
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(sql_error("Query returned no rows"));
  return std::move(**row);
}

namespace detail {

// Ends the open transaction as transaction() does: COMMIT after work succeeded, else ROLLBACK.
template <class Result>
Result end_transaction(Connection& connection, Result result) {
  if (result) {
    if (auto committed = connection.execute_batch("COMMIT"); !committed) {
      if (connection.in_transaction()) (void)connection.execute_batch("ROLLBACK");
      return std::unexpected(std::move(committed.error()));
    }
    return result;
  }
  if (connection.in_transaction()) (void)connection.execute_batch("ROLLBACK");
  return result;
}

}  // namespace detail

template <class F>
auto transaction(Connection& connection, F&& work) -> std::invoke_result_t<F&> {
  if (auto begun = connection.execute_batch("BEGIN DEFERRED"); !begun) {
    return std::unexpected(std::move(begun.error()));
  }
  return detail::end_transaction(connection, work());
}

}  // namespace velpra::storage
