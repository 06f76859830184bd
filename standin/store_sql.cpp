/*
 * Wraps the SQLite C calls so that a connection and its statements are owned by objects and errors
 * leave as thrown failures. A caller opens a connection, runs fixed SQL through exec, and for the
 * rest prepares a Statement, binds from index 1, steps until false and reads columns after each
 * true. A Statement borrows the connection, and its error path reads the message from it.
 */
#include "standin/store_sql.h"

#include "base/failure.h"

namespace vestrimo::standin {

namespace {

[[noreturn]] void raise(sqlite3* db) {
  base::fail(sqlite3_errmsg(db));
}

}  // namespace

Db open_db(const std::string& path, bool create) {
  sqlite3* raw = nullptr;
  // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use one connection
  // at the same time.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Taken over before rc is checked, because SQLite can hand back a handle even when opening
  // fails; the throw below then still closes it.
  Db db(raw);
  if (rc != SQLITE_OK) {
    base::fail("cannot open store " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  sqlite3_busy_timeout(raw, 10000);
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied first, since the next line frees SQLite's buffer.
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    base::fail("store: " + text);
  }
}

Statement::Statement(sqlite3* database, std::string_view sql) : db(database) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &handle, nullptr) != SQLITE_OK) {
    raise(db);
  }
}

Statement::~Statement() {
  sqlite3_finalize(handle);
}

void Statement::bind(int index, const Binding& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(handle, index);
  } else if (const long long* i = std::get_if<long long>(&value)) {
    rc = sqlite3_bind_int64(handle, index, *i);
  } else if (const double* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(handle, index, *d);
  } else {
    const std::string& s = std::get<std::string>(value);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the value may go away before step runs.
    rc = sqlite3_bind_text(handle, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) raise(db);
}

void Statement::bind_blob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob(handle, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    raise(db);
  }
}

bool Statement::step() {
  const int rc = sqlite3_step(handle);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  raise(db);
}

void Statement::reset() {
  sqlite3_reset(handle);
  sqlite3_clear_bindings(handle);
}

long long Statement::integer(int column) const {
  return sqlite3_column_int64(handle, column);
}
double Statement::real(int column) const {
  return sqlite3_column_double(handle, column);
}
bool Statement::is_null(int column) const {
  return sqlite3_column_type(handle, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
  const unsigned char* data = sqlite3_column_text(handle, column);
  // SQL NULL comes back as a null pointer and reads as an empty string; is_null tells the two
  // apart.
  return data ? std::string(reinterpret_cast<const char*>(data),
                            static_cast<std::size_t>(sqlite3_column_bytes(handle, column)))
              : std::string();
}

}  // namespace vestrimo::standin
