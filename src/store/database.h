#pragma once
// The data folder's four tables behind the SQL engine, and the statement
// helpers every window goes through: one road for every read and change.

#include "dbase/codepage.h"
#include "sql/engine.h"
#include "sql/resultset.h"
#include "store/result.h"

#include <QDate>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace dbase {
class Table;
}

namespace store {

// Failures no window shows (a list left empty, a count not refreshed) are
// logged here; a failure the user must know of goes to the prompts service.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

// The remembered value lists, by their b_type in bdvaleur.
enum class ValueList { Handlers = 1, Brands = 2, Recipients = 3 };

class Database {
public:
    // `folder` is the data folder (the executable's in production).
    explicit Database(QString folder);
    ~Database();

    QString folder() const { return folder_; }

    // Opens compte, offre, offcpt and bdvaleur in this order, creating any
    // missing table (and index) file. Throws std::exception with the
    // engine's message when a table cannot be opened or created.
    void reopenTables();
    // Closes the four tables; errors are ignored.
    void closeTables();
    bool tablesOpen() const { return !tables_.empty(); }
    // Open tables whose header announces more records than their file holds
    // ("offre.dbf"): they show the records there are and are left as they are.
    struct ShortTable {
        QString file;
        quint32 announced = 0;
        quint32 present = 0;
    };
    std::vector<ShortTable> shortTables() const;
    // Tables opened from now on refuse every change, as those of a folder
    // that cannot be written do; missing tables are then not created.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // Work on the table files themselves, tables closed first and left closed
    // (reopenTables() opens them again). Pack compte, offre and offcpt: the
    // deleted records go for good and the indexes are written afresh; a table
    // whose pack fails gets its indexes rebuilt instead. Fails when a table
    // cannot be packed nor reindexed.
    [[nodiscard]] Result<void> packTables();
    // Removes the four index files (written again at the next open); fails
    // when one could not be removed.
    [[nodiscard]] Result<void> deleteIndexFiles();
    // Removes every table, memo and index file; fails when one could not be.
    [[nodiscard]] Result<void> deleteTableFiles();
    // The files of the tables, as they are named in the data folder.
    static const QStringList& tableFileNames();

    // Every read: the rows of a SELECT (throws StatementError).
    std::shared_ptr<sql::ResultSet> select(const QString& statement);
    // Every change: fails with the engine's message when it refused it.
    [[nodiscard]] Result<void> runStatement(const QString& statement);

    // A change group spanning several statements, over every table they
    // change: all of them reach the files or none, across a crash too. A
    // statement that fails inside fails the group. commitGroup() fails when
    // the group failed or could not be written: it was rolled back, and the
    // message is that of the statement that failed it. See ChangeGroup.
    void beginGroup();
    [[nodiscard]] Result<void> commitGroup();
    void rollbackGroup();
    bool inGroup() const { return engine_.inGroup(); }
    // Whether a statement failed inside the open group (its commit will fail).
    bool groupFailed() const { return inGroup() && !groupError_.isEmpty(); }

    // The largest `column` of `table` (under `condition`) plus one; 1 when
    // the table is empty. Fails when the statement failed: a key that could
    // not be checked as free is never handed out.
    [[nodiscard]] Result<qint64> nextKey(const QString& column, const QString& table,
                                         const QString& condition = {});
    // o_nbachat of an offer brought back to its number of purchases; fails
    // (and is logged) when it could not be.
    [[nodiscard]] Result<void> refreshPurchaseCount(qint64 offer);

    sql::Engine& engine() { return engine_; }
    // The code page `table`'s text is written in: its file's own, or the
    // schema's while it is not open.
    dbase::CodePage codePageOf(const QString& table) const;

private:
    QString folder_;
    sql::Engine engine_;
    std::vector<std::unique_ptr<dbase::Table>> tables_;
    QString groupError_; // the first failure inside the open group
    bool readOnly_ = false;
};

// One user operation as one change group: begun at construction, rolled
// back at destruction unless committed. Inside a group already open (an
// operation that is part of a larger one) it adds nothing: the outer one
// commits.
class ChangeGroup {
public:
    explicit ChangeGroup(Database& db);
    ~ChangeGroup();
    ChangeGroup(const ChangeGroup&) = delete;
    ChangeGroup& operator=(const ChangeGroup&) = delete;
    // Fails when the group failed or could not be written (rolled back).
    [[nodiscard]] Result<void> commit();

private:
    Database& db_;
    bool owner_;
};

// A query component: one statement and the detached rows it returned, shown
// by the grids bound to it.
class Query : public QObject {
    Q_OBJECT
public:
    Query(QString name, Database& db, QObject* parent = nullptr);

    QString name() const { return objectName(); }
    QString statement() const { return statement_; }
    bool isActive() const { return active_; }
    // Never null: an empty result while closed.
    const std::shared_ptr<sql::ResultSet>& result() const { return rows_; }
    sql::ResultSet& rows() { return *rows_; }

    // Runs the statement; its rows replace the previous ones and the current
    // row is the first. Throws StatementError (the query is then left empty).
    void open(const QString& statement);
    void close();

    // In-memory edits of the current row (the tables are not touched).
    void patchCurrent(const std::vector<std::pair<std::string, sql::Value>>& changes);
    void deleteCurrent();
    void setCurrentRow(int row);
    int currentRow() const { return static_cast<int>(rows_->currentRow()); }

signals:
    void reset();             // new rows (or none)
    void rowChanged(int row); // a patch
    void rowRemoved(int row);
    void currentChanged(int row);

private:
    Database& db_;
    QString statement_;
    bool active_ = false;
    std::shared_ptr<sql::ResultSet> rows_;
};

// openQuery of the statement conventions: throws StatementError.
inline void openQuery(Query& q, const QString& statement) {
    q.open(statement);
}
// A list's statement: when the engine refuses it the list stays empty, as the
// list of a failing SELECT does, and the failure is logged (callers with
// nothing more to do discard the result).
[[nodiscard]] Result<void> fillList(Query& q, const QString& statement);

// Typed reads of a result field (by name or alias; 0, "" or an invalid date
// when empty).
qint64 fieldInt(const sql::ResultSet& rs, const char* name);
QString fieldText(const sql::ResultSet& rs, const char* name);
QDate fieldDate(const sql::ResultSet& rs, const char* name);
QString toQString(const sql::Value& v);
QDate toQDate(const sql::Value& v);
sql::Value textValue(const QString& s);
sql::Value dateValue(const QDate& d);

// The remembered value lists. The changes fail when the engine refused them;
// valueList throws StatementError. A value
// is kept as the 30-character field holds it, a character the table's code
// page lacks written as it is usually spelt without it (valueSpelling), and
// looked for in that same form.
QString valueSpelling(const QString& text, dbase::CodePage cp);
[[nodiscard]] Result<void> rememberValue(Database& db, ValueList list, const QString& text);
QStringList valueList(Database& db, ValueList list);
[[nodiscard]] Result<void> forgetValue(Database& db, ValueList list, const QString& text);
[[nodiscard]] Result<void> clearValues(Database& db, ValueList list);

} // namespace store
