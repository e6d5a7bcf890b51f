#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct sqlite3;

// Raised by every failing database operation; what() carries the text shown to the user.
class ESQLiteException : public std::runtime_error {
public:
    explicit ESQLiteException(const QString& message, int code = 0, bool diskFull = false)
        : std::runtime_error(message.toUtf8().toStdString()), m_message(message), m_code(code),
          m_diskFull(diskFull) {}
    QString message() const { return m_message; }
    // SQLite's result code, 0 where the failure did not come from SQLite.
    int code() const { return m_code; }
    // The file's content, not its access, is at fault: it is no database or a broken one.
    bool fileIsDamaged() const;
    // The disk (or quota) ran out of room; the file itself is fine.
    bool diskIsFull() const { return m_diskFull; }

private:
    QString m_message;
    int m_code;
    bool m_diskFull;
};

// Every connection the program opens, through OpenDatabase or on its own: trusted_schema off and
// SQLite's defensive mode on. False when SQLite refused either.
bool distrustSchema(sqlite3* db);

// Whether the last failure of a connection was a full disk: SQLITE_FULL, or an I/O error whose
// system cause was ENOSPC or EDQUOT (a failed fsync on some file systems).
bool sqliteDiskFull(sqlite3* db);
// The last failure of a connection for the user: "the disk is full" for a full disk, SQLite's
// message otherwise.
QString sqliteFailure(sqlite3* db);

// A fully fetched result, positioned on its first row.
class TSQLiteTable {
public:
    int RowCount() const { return int(m_rows.size()); }
    int ColumnCount() const { return int(m_columns.size()); }
    bool Eof() const { return m_row >= int(m_rows.size()); }
    void NextRow();
    QString FieldText(const QString& name) const;
    qint64 FieldInteger(const QString& name) const;
    // Column access by position, for callers that read many rows.
    const QVariant& value(int row, int column) const { return m_rows[size_t(row)][size_t(column)]; }
    int columnIndex(const QString& name) const;

private:
    friend class TSQLiteDatabase;
    const QVariant& field(const QString& name) const;
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    int m_row = 0;
};

using SqlParams = std::vector<QVariant>;

// A record ID read from a file: a whole number, or nothing usable (NULL, text such as "1 OR 1=1").
// Only usable IDs reach a statement, and then as a bound value or a number written by the program.
bool usableId(const QVariant& value, qint64* id);
inline bool usableId(const QString& text, qint64* id) { return usableId(QVariant(text), id); }
// The usable IDs among these, as the program writes numbers and joined by commas: the inside of an
// SQL "IN (...)". Anything else is left out, so no text from a file reaches the statement.
QString idList(const QStringList& ids);
// The ID of a hidden list, as the value to bind; an unusable one matches no row.
QVariant idParam(const QString& text);

class TSQLiteDatabase;
// Runs work in one transaction of db: committed when it returns, rolled back (as far as SQLite still
// can) when it throws ESQLiteException, which then goes on to the caller.
void runInTransaction(TSQLiteDatabase* db, const std::function<void()>& work);

// One connection to one database file. Statements run in autocommit mode unless a caller opens
// a transaction. User and file text travels as bound parameters ("?") so that a value that
// spells a column name is stored as typed.
class TSQLiteDatabase {
public:
    static constexpr int kBusyTimeoutMs = 5000;
    static std::unique_ptr<TSQLiteDatabase> OpenDatabase(const QString& path);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    void RunStatement(const QString& sql, const SqlParams& params = {});
    std::unique_ptr<TSQLiteTable> RunQuery(const QString& sql, const SqlParams& params = {});
    bool HasTable(const QString& name);
    qint64 LastInsertRowId();
    QString path() const { return m_path; }
    // How a failure that finds the file damaged is told: this text followed by the file's path,
    // in place of SQLite's wording, which names neither the file nor what the user can do.
    void setDamagedText(const QString& text) { m_damagedText = text; }

    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // A prepared statement kept for repeated runs (the import's insert).
    class Prepared {
    public:
        Prepared(TSQLiteDatabase& db, const QString& sql);
        ~Prepared();
        void run(const SqlParams& params);

    private:
        TSQLiteDatabase& m_db;
        QString m_sql;
        struct sqlite3_stmt* m_stmt = nullptr;
    };

    // A query read one row at a time: only the current row is held, so a result of any size
    // costs the memory of one row. Other statements may run on the connection meanwhile.
    class Rows {
    public:
        Rows(TSQLiteDatabase& db, const QString& sql, const SqlParams& params = {});
        ~Rows();
        Rows(const Rows&) = delete;
        Rows& operator=(const Rows&) = delete;
        // Moves to the next row; false after the last. Throws ESQLiteException.
        bool next();
        // Runs the statement again from its first row with other values.
        void rerun(const SqlParams& params);
        int columnCount() const;
        int columnIndex(const QString& name) const; // -1 when the result has no such column
        bool isNull(int column) const;
        bool isInteger(int column) const;
        qint64 integer(int column) const;
        // The value as FieldText gives it, in UTF-8. The bytes may be SQLite's own: they are valid
        // until the next step, so a caller that keeps them copies them.
        QByteArray utf8(int column) const;
        QString text(int column) const { return QString::fromUtf8(utf8(column)); }
        // A text value's bytes as stored, valid until the next step; nullptr for any other type.
        const char* storedText(int column, int* size) const;

    private:
        TSQLiteDatabase& m_db;
        QString m_sql;
        struct sqlite3_stmt* m_stmt = nullptr;
    };

    // Makes the statement running on this connection, from any thread, give up at its next step
    // with SQLITE_INTERRUPT. Safe to call while another thread uses the connection.
    void interrupt();

    static QString describeResultCode(int code);

private:
    explicit TSQLiteDatabase(sqlite3* db, const QString& path) : m_db(db), m_path(path) {}
    [[noreturn]] void raise(const QString& step, int code, const QString& sql);
    sqlite3* m_db;
    QString m_path;
    QString m_damagedText = QStringLiteral("The database file is damaged: ");
    QString m_fullText = QStringLiteral("The disk is full: ");
};
