// Thin helpers over the SQLite C interface: an owned connection, a prepared
// statement with bound parameters, and SQLite's errors as failures
// (base::Failure) that carry its message. Every value from
// a request reaches SQLite only through sqlite3_bind_*.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace vestrimo::standin {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

// Opens (creating when `create`) the database file at `path`.
Db open_db(const std::string& path, bool create);

// Runs SQL text that takes no parameters (schema, pragmas, transactions).
void exec(sqlite3* db, const char* sql);

// A value bound to one "?" parameter.
using Binding = std::variant<std::nullptr_t, long long, double, std::string>;

// A prepared statement; finalized on destruction.
struct Statement {
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds `value` to parameter `index` (from 1).
  void bind(int index, const Binding& value);
  // Binds raw bytes as a BLOB.
  void bind_blob(int index, std::string_view bytes);
  // Steps once: true when a row is ready, false when done. Errors throw.
  bool step();
  // Makes the statement ready to run again with new bindings.
  void reset();

  long long integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  bool is_null(int column) const;

  sqlite3* db;
  sqlite3_stmt* handle = nullptr;
};

}  // namespace vestrimo::standin
