/*
 * Wraps the SQLite C API. A TSQLiteDatabase owns one connection, opened through OpenDatabase with
 * a busy timeout and schema distrust, and raise turns SQLite's failures into an ESQLiteException
 * with a text for the user. Results come in two forms: RunQuery fetches every row into a
 * TSQLiteTable of QVariants, while Rows steps one statement at a time and reads columns straight
 * from SQLite's buffers. Prepared and Rows keep their statement across runs and rebind values each
 * time through bindAll. The ID helpers turn text from a file into whole numbers before any of it
 * reaches a statement.
 */
#include "SQLiteTable.h"

#include "platform/SafeFile.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>

// m_row may reach RowCount, which makes Eof true; only a further call throws. With 2 rows, NextRow
// moves 0 to 1, then 1 to 2 (Eof), then throws.
void TSQLiteTable::NextRow() {
    if (Eof())
        throw ESQLiteException(QStringLiteral("Table is at End of File"));
    ++m_row;
}

// Linear, case-insensitive search where the first match wins. It returns -1 for any name when the
// table has no columns, which is how RunQuery leaves a result without rows.
int TSQLiteTable::columnIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QVariant& TSQLiteTable::field(const QString& name) const {
    // Checked before the column lookup because a result without rows also has no columns, so the
    // lookup would otherwise report the field as missing.
    if (m_rows.empty())
        throw ESQLiteException(QStringLiteral("Field ") + name + QStringLiteral(" Not found. Empty dataset"));
    const int c = columnIndex(name);
    if (c < 0)
        throw ESQLiteException(QStringLiteral("Field not found in dataset: ") + name);
    if (Eof())
        throw ESQLiteException(QStringLiteral("Table is at End of File"));
    return m_rows[size_t(m_row)][size_t(c)];
}

// NULL gives an empty QString, blob bytes are decoded as UTF-8, and integers and reals use
// QVariant's text form.
QString TSQLiteTable::FieldText(const QString& name) const {
    const QVariant& v = field(name);
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// NULL reads as 0 and a real is truncated toward zero (2.9 gives 2, -2.9 gives -2). Text and blobs
// throw even when they spell a number.
qint64 TSQLiteTable::FieldInteger(const QString& name) const {
    const QVariant& v = field(name);
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: return qint64(v.toDouble());
    default: throw ESQLiteException(QStringLiteral("Not an integer or numeric field"));
    }
}

// Both settings must succeed. && stops at the first refusal, so defensive mode is not attempted
// when trusted_schema could not be turned off.
bool distrustSchema(sqlite3* db) {
    // A campaign is a file from anywhere: what its schema holds may not call functions with side
    // effects, and statements may not write the schema or the file's pages behind SQLite's back.
    return sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK &&
           sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK;
}

bool sqliteDiskFull(sqlite3* db) {
    // Extended result codes keep the primary code in the low byte, so masking with 0xff folds, for
    // example, SQLITE_IOERR_WRITE into SQLITE_IOERR.
    const int primary = sqlite3_errcode(db) & 0xff;
    if (primary == SQLITE_FULL)
        return true;
    // The system errno is consulted only for an I/O error; a plain SQLITE_FULL counts on its own.
    const int e = sqlite3_system_errno(db);
    return primary == SQLITE_IOERR && (e == ENOSPC || e == EDQUOT);
}

QString sqliteFailure(sqlite3* db) {
    if (sqliteDiskFull(db))
        return platform::describeWriteError(sqlite3_system_errno(db) == EDQUOT ? EDQUOT : ENOSPC);
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Uses the same masking as raise, so an extended code such as SQLITE_CORRUPT_VTAB also counts as
// damage.
bool ESQLiteException::fileIsDamaged() const {
    const int primary = m_code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Only the primary code picks the wording, but the default case prints the full code as given.
QString TSQLiteDatabase::describeResultCode(int code) {
    switch (code & 0xff) {
    case SQLITE_ERROR: return QStringLiteral("SQL error or missing database");
    case SQLITE_INTERNAL: return QStringLiteral("An internal logic error in SQLite");
    case SQLITE_PERM: return QStringLiteral("Access permission denied");
    case SQLITE_ABORT: return QStringLiteral("Callback routine requested an abort");
    case SQLITE_BUSY: return QStringLiteral("The database file is locked");
    case SQLITE_LOCKED: return QStringLiteral("A table in the database is locked");
    case SQLITE_NOMEM: return QStringLiteral("Out of memory");
    case SQLITE_READONLY: return QStringLiteral("Attempt to write a readonly database");
    case SQLITE_INTERRUPT: return QStringLiteral("The operation was interrupted");
    case SQLITE_IOERR: return QStringLiteral("Some kind of disk I/O error occurred");
    case SQLITE_CORRUPT: return QStringLiteral("The database disk image is malformed");
    case SQLITE_NOTFOUND: return QStringLiteral("Table or record not found");
    case SQLITE_FULL: return QStringLiteral("The disk is full");
    case SQLITE_CANTOPEN: return QStringLiteral("Unable to open the database file");
    case SQLITE_PROTOCOL: return QStringLiteral("Database lock protocol error");
    case SQLITE_EMPTY: return QStringLiteral("Database is empty");
    case SQLITE_SCHEMA: return QStringLiteral("The database schema changed");
    case SQLITE_TOOBIG: return QStringLiteral("Too much data for one row of a table");
    case SQLITE_CONSTRAINT: return QStringLiteral("Abort due to contraint violation");
    case SQLITE_MISMATCH: return QStringLiteral("Data type mismatch");
    case SQLITE_MISUSE: return QStringLiteral("Library used incorrectly");
    case SQLITE_NOLFS: return QStringLiteral("Uses OS features not supported on host");
    case SQLITE_AUTH: return QStringLiteral("Authorization denied");
    case SQLITE_FORMAT: return QStringLiteral("Auxiliary database format error");
    case SQLITE_RANGE: return QStringLiteral("Bind parameter out of range");
    case SQLITE_NOTADB: return QStringLiteral("File opened that is not a database file");
    default: return QStringLiteral("Unknown SQLite Error Code \"%1\"").arg(code);
    }
}

std::unique_ptr<TSQLiteDatabase> TSQLiteDatabase::OpenDatabase(const QString& path) {
    sqlite3* db = nullptr;
    // sqlite3_open may hand back a connection even when it fails. That handle's message is read
    // before the handle is closed, and when there is no handle the generic text is used.
    const int rc = sqlite3_open(path.toUtf8().constData(), &db);
    if (rc != SQLITE_OK) {
        QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        if (db)
            sqlite3_close(db);
        if (msg.isEmpty())
            throw ESQLiteException(QStringLiteral("Failed to open database \"%1\" : unknown error").arg(path),
                                   rc);
        throw ESQLiteException(QStringLiteral("Failed to open database \"%1\" : %2").arg(path, msg), rc);
    }
    // A database another connection holds busy is waited for before a statement fails.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // A connection that refuses the settings is closed and not returned, so no caller gets one
    // without them.
    if (!distrustSchema(db)) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw ESQLiteException(QStringLiteral("Failed to open database \"%1\" : %2").arg(path, msg));
    }
    // The constructor is private, so this is how callers get an instance.
    return std::unique_ptr<TSQLiteDatabase>(new TSQLiteDatabase(db, path));
}

// BeginTransaction does nothing when db is already in a transaction. Inside an outer transaction
// this runs no BEGIN, and its Commit ends the outer transaction as well. Only ESQLiteException is
// caught here.
void runInTransaction(TSQLiteDatabase* db, const std::function<void()>& work) {
    db->BeginTransaction();
    try {
        work();
        db->Commit();
    } catch (const ESQLiteException&) {
        // A failing rollback is swallowed, so the caller sees the exception from work or Commit
        // rather than the rollback's.
        try {
            db->Rollback();
        } catch (const ESQLiteException&) {
        }
        throw;
    }
}

void TSQLiteDatabase::interrupt() {
    sqlite3_interrupt(m_db);
}

// A transaction still open at destruction is committed, not rolled back, and the COMMIT's result
// is ignored. sqlite3_close_v2 defers the close while statements remain unfinalized instead of
// failing.
TSQLiteDatabase::~TSQLiteDatabase() {
    if (InTransaction())
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

// Damage is tested first, then a full disk; only other codes get the detailed text. For example,
// 2067 (a UNIQUE constraint failure) masks to 19 and produces the generic message naming the step,
// code, description, SQL and SQLite's own message.
void TSQLiteDatabase::raise(const QString& step, int code, const QString& sql) {
    const int primary = code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        throw ESQLiteException(m_damagedText + m_path, code);
    // A full disk is said as such: it is no fault of the file, nor of the statement.
    if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && sqliteDiskFull(m_db)))
        throw ESQLiteException(m_fullText + m_path, code, true);
    throw ESQLiteException(
        step + QStringLiteral(".\rError [%1]: %2.\r\"%3\": %4")
                   .arg(code)
                   .arg(describeResultCode(code), sql, QString::fromUtf8(sqlite3_errmsg(m_db))),
        code);
}

namespace {

// Finalizes the statement on every exit from RunStatement and RunQuery, including the throws from
// raise, which never returns.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() {
        if (s)
            sqlite3_finalize(s);
    }
};

// SQLite parameters count from 1, so params[0] binds the first "?". Int and LongLong go in as
// 64-bit integers, Double as a real, NULL as NULL, and any other type as its toString text. The
// first failing bind stops the loop and its code is returned.
int bindAll(sqlite3_stmt* stmt, const SqlParams& params) {
    for (size_t i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        const int index = int(i) + 1;
        int rc;
        if (v.isNull())
            rc = sqlite3_bind_null(stmt, index);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
        else {
            const QByteArray bytes = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since bytes is destroyed at the end of
            // this block.
            rc = sqlite3_bind_text(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace

void TSQLiteDatabase::RunStatement(const QString& sql, const SqlParams& params) {
    Stmt st;
    const QByteArray text = sql.toUtf8();
    // Length -1 reads up to the terminating NUL. Only the first statement is compiled, because no
    // tail pointer is kept.
    int rc = sqlite3_prepare_v2(m_db, text.constData(), -1, &st.s, nullptr);
    if (rc != SQLITE_OK)
        raise(QStringLiteral("Error executing SQL"), rc, sql);
    // SQL that is empty or only a comment prepares to no statement while still returning
    // SQLITE_OK; that case is caught here.
    if (!st.s)
        throw ESQLiteException(QStringLiteral("Could not prepare SQL statement"));
    rc = bindAll(st.s, params);
    if (rc != SQLITE_OK)
        raise(QStringLiteral("Error executing SQL"), rc, sql);
    rc = sqlite3_step(st.s);
    if (rc != SQLITE_DONE) {
        // A statement that yields a row is a query, not a statement.
        raise(QStringLiteral("Error executing SQL statement"), rc == SQLITE_ROW ? SQLITE_MISUSE : sqlite3_errcode(m_db),
              sql);
    }
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::RunQuery(const QString& sql, const SqlParams& params) {
    Stmt st;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, text.constData(), -1, &st.s, nullptr);
    // A busy database is reported with its bare code and no SQL text, unlike other prepare
    // failures, which go through raise. The same holds for the BUSY check while stepping below.
    if (rc == SQLITE_BUSY)
        throw ESQLiteException(QStringLiteral("Could not prepare SQL statement"), rc);
    if (rc != SQLITE_OK)
        raise(QStringLiteral("Error executing SQL"), rc, sql);
    if (!st.s)
        throw ESQLiteException(QStringLiteral("Could not prepare SQL statement"));
    rc = bindAll(st.s, params);
    if (rc != SQLITE_OK)
        raise(QStringLiteral("Error executing SQL"), rc, sql);

    auto table = std::make_unique<TSQLiteTable>();
    // Column names are read once, before stepping. Each cell's type is checked separately because
    // one SQLite column may hold a different type in each row.
    const int cols = sqlite3_column_count(st.s);
    QStringList names;
    for (int c = 0; c < cols; ++c)
        names << QString::fromUtf8(sqlite3_column_name(st.s, c));
    for (;;) {
        rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY)
            throw ESQLiteException(QStringLiteral("Could not prepare SQL statement"), rc);
        if (rc != SQLITE_ROW)
            raise(QStringLiteral("Could not retrieve data"), rc, sql);
        std::vector<QVariant> row;
        row.reserve(size_t(cols));
        for (int c = 0; c < cols; ++c) {
            switch (sqlite3_column_type(st.s, c)) {
            case SQLITE_INTEGER: row.emplace_back(qint64(sqlite3_column_int64(st.s, c))); break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st.s, c)); break;
            case SQLITE_NULL: row.emplace_back(); break;
            case SQLITE_BLOB: {
                const auto* p = static_cast<const char*>(sqlite3_column_blob(st.s, c));
                row.emplace_back(QByteArray(p, sqlite3_column_bytes(st.s, c)));
                break;
            }
            default: {
                // The text pointer is fetched before its byte count, the order SQLite requires for
                // the count to describe the returned text.
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.s, c));
                row.emplace_back(QString::fromUtf8(p, sqlite3_column_bytes(st.s, c)));
            }
            }
        }
        table->m_rows.push_back(std::move(row));
    }
    // A result without rows has no columns, as callers expect.
    if (!table->m_rows.empty())
        table->m_columns = names;
    return table;
}

// True when sqlite_master lists at least one table whose lowercased name equals the lowercased
// name given; views and indexes do not count.
bool TSQLiteDatabase::HasTable(const QString& name) {
    auto t = RunQuery(QStringLiteral("select [sql] from sqlite_master where [type] = 'table' and lower(name) = '") +
                      name.toLower() + QStringLiteral("' "));
    return t->RowCount() > 0;
}

// Read through a query on this connection, so it reports the last insert made on this connection
// by any statement.
qint64 TSQLiteDatabase::LastInsertRowId() {
    auto t = RunQuery(QStringLiteral("SELECT last_insert_rowid() AS id"));
    return t->FieldInteger(QStringLiteral("id"));
}

// Begin, Commit and Rollback each check the autocommit flag first, so a second Begin, or a Commit
// or Rollback with nothing open, does nothing.
void TSQLiteDatabase::BeginTransaction() {
    if (!InTransaction())
        RunStatement(QStringLiteral("BEGIN"));
}
void TSQLiteDatabase::Commit() {
    if (InTransaction())
        RunStatement(QStringLiteral("COMMIT"));
}
void TSQLiteDatabase::Rollback() {
    if (InTransaction())
        RunStatement(QStringLiteral("ROLLBACK"));
}
// Autocommit is off (0) exactly while a transaction is open.
bool TSQLiteDatabase::InTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

TSQLiteDatabase::Prepared::Prepared(TSQLiteDatabase& db, const QString& sql) : m_db(db), m_sql(sql) {
    const QByteArray text = sql.toUtf8();
    // On failure sqlite3_prepare_v2 leaves no statement behind, so throwing from the constructor,
    // where the destructor will not run, leaves nothing to finalize.
    const int rc = sqlite3_prepare_v2(db.m_db, text.constData(), -1, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        db.raise(QStringLiteral("Error executing SQL"), rc, sql);
}

TSQLiteDatabase::Prepared::~Prepared() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void TSQLiteDatabase::Prepared::run(const SqlParams& params) {
    // Reset, then clear: the statement starts from its beginning, and any parameter not given
    // binds NULL instead of keeping the last run's value. A run with one value after a run with
    // two leaves the second "?" NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    int rc = bindAll(m_stmt, params);
    if (rc != SQLITE_OK)
        m_db.raise(QStringLiteral("Error executing SQL"), rc, m_sql);
    rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE) {
        // The code is read from the connection before the reset, which then readies the statement
        // for the next run.
        const int code = sqlite3_errcode(m_db.m_db);
        sqlite3_reset(m_stmt);
        m_db.raise(QStringLiteral("Error executing SQL statement"), code, m_sql);
    }
}

// Integers pass as they are. Text must be an optional minus followed by 1 to 19 digits: "42" gives
// 42 and "-7" gives -7, while " 42", "+42" and "1 OR 1=1" fail the pattern. "9999999999999999999"
// passes the pattern but overflows qint64, so toLongLong reports failure. *id is written only on
// success, and a null id just tests the value.
bool usableId(const QVariant& value, qint64* id) {
    if (value.isNull())
        return false;
    bool ok = false;
    qint64 v = 0;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        v = value.toLongLong(&ok);
    } else {
        const QString text = value.toString();
        // Only the plain digits a whole number is written with; blanks or signs of SQL are no ID.
        static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,19}$"));
        if (digits.match(text).hasMatch())
            v = text.toLongLong(&ok);
    }
    if (ok && id)
        *id = v;
    return ok;
}

// Unusable text becomes a NULL QVariant, which bindAll binds as NULL. An SQL comparison with NULL
// is never true, so no row matches.
QVariant idParam(const QString& text) {
    qint64 id = 0;
    return usableId(text, &id) ? QVariant(id) : QVariant();
}

// The constructor prepares and binds only; the first row comes from the first call to next().
TSQLiteDatabase::Rows::Rows(TSQLiteDatabase& db, const QString& sql, const SqlParams& params) : m_db(db), m_sql(sql) {
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db.m_db, text.constData(), -1, &m_stmt, nullptr);
    if (rc == SQLITE_BUSY)
        throw ESQLiteException(QStringLiteral("Could not prepare SQL statement"), rc);
    if (rc != SQLITE_OK)
        db.raise(QStringLiteral("Error executing SQL"), rc, sql);
    if (!m_stmt)
        throw ESQLiteException(QStringLiteral("Could not prepare SQL statement"));
    rerun(params);
}

TSQLiteDatabase::Rows::~Rows() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void TSQLiteDatabase::Rows::rerun(const SqlParams& params) {
    sqlite3_reset(m_stmt);
    // Clearing the bindings turns any parameter missing from params into NULL instead of the
    // previous run's value.
    sqlite3_clear_bindings(m_stmt);
    const int rc = bindAll(m_stmt, params);
    if (rc != SQLITE_OK)
        m_db.raise(QStringLiteral("Error executing SQL"), rc, m_sql);
}

bool TSQLiteDatabase::Rows::next() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement's own code: the connection's may already belong to a statement run meanwhile.
    const int code = sqlite3_reset(m_stmt);
    // Busy, whether from step or reset, gets the plain message with SQLITE_BUSY.
    if (rc == SQLITE_BUSY || code == SQLITE_BUSY)
        throw ESQLiteException(QStringLiteral("Could not prepare SQL statement"), SQLITE_BUSY);
    // Reset's code is preferred; rc is used only when reset reports SQLITE_OK.
    m_db.raise(QStringLiteral("Could not retrieve data"), code != SQLITE_OK ? code : rc, m_sql);
}

int TSQLiteDatabase::Rows::columnCount() const { return sqlite3_column_count(m_stmt); }

// Names come from the prepared statement on each call, so this works before the first row is
// stepped.
int TSQLiteDatabase::Rows::columnIndex(const QString& name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (QString::fromUtf8(sqlite3_column_name(m_stmt, i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A negative column, as columnIndex returns for a missing name, reads as NULL here, as not an
// integer in isInteger and as 0 in integer, so callers may pass a lookup's result unchecked.
bool TSQLiteDatabase::Rows::isNull(int column) const {
    return column < 0 || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// Only values stored as text qualify; integers and reals are not converted. *size is written only
// when a pointer is returned, and the pointer is fetched before the byte count.
const char* TSQLiteDatabase::Rows::storedText(int column, int* size) const {
    if (column < 0 || sqlite3_column_type(m_stmt, column) != SQLITE_TEXT)
        return nullptr;
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    *size = sqlite3_column_bytes(m_stmt, column);
    return p;
}

bool TSQLiteDatabase::Rows::isInteger(int column) const {
    return column >= 0 && sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

qint64 TSQLiteDatabase::Rows::integer(int column) const {
    return column < 0 ? 0 : qint64(sqlite3_column_int64(m_stmt, column));
}

QByteArray TSQLiteDatabase::Rows::utf8(int column) const {
    if (column < 0)
        return QByteArray();
    // NULL gives an empty array and integer 42 gives "42", matching FieldText.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL: return QByteArray();
    case SQLITE_INTEGER: return QByteArray::number(qint64(sqlite3_column_int64(m_stmt, column)));
    // Written as a fetched table writes it, which is not SQLite's own wording of a real.
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, column)).toString().toUtf8();
    default: break;
    }
    const bool blob = sqlite3_column_type(m_stmt, column) == SQLITE_BLOB;
    const char* p = blob ? static_cast<const char*>(sqlite3_column_blob(m_stmt, column))
                         : reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The byte count is taken after the pointer, the order SQLite requires.
    const int n = sqlite3_column_bytes(m_stmt, column);
    // An empty value or missing pointer gives an empty array rather than raw data over a null
    // pointer.
    if (!p || n <= 0)
        return QByteArray();
    // ASCII bytes are already valid UTF-8, so only a byte of 0x80 or more forces a decode and
    // re-encode, which copies the value.
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            // Bytes that are no UTF-8 are read as a fetched table reads them: as replacement characters.
            return QString::fromUtf8(p, n).toUtf8();
    // No copy: the array points into SQLite's buffer.
    return QByteArray::fromRawData(p, n);
}

// For example, {"3", "x", " 5", "-2"} gives "3,-2", and "007" is rewritten by QString::number as
// "7". An empty or wholly unusable list gives an empty string.
QString idList(const QStringList& ids) {
    QStringList numbers;
    for (const QString& id : ids) {
        qint64 n = 0;
        if (usableId(id, &n))
            numbers << QString::number(n);
    }
    return numbers.join(QLatin1Char(','));
}
