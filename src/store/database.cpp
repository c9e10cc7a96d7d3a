/*
 * Keeps the data folder's tables behind the SQL engine. reopenTables opens one table per schema,
 * attaches it under its name and key columns, and holds it in tables_ in schema order, which
 * codePageOf relies on. Every read goes through select, which turns engine exceptions into
 * StatementError. Every change goes through runStatement, which keeps the first failure inside an
 * open group for commitGroup to report. ChangeGroup opens a group only when none is open. Query
 * holds one statement's detached rows and signals bound grids on each change. The value-list
 * helpers store text in bdvaleur as its 30-character field keeps it.
 */
#include "database.h"

#include "literals.h"
#include "paths.h"
#include "schema.h"

#include "dbase/index.h"
#include "dbase/table.h"
#include "sql/engine.h"
#include "sql/resultset.h"

#include <QDir>
#include <QFile>

namespace store {

Q_LOGGING_CATEGORY(lcStore, "palvoritenda.store")

Database::Database(QString folder)
    : folder_(std::move(folder)), engine_(std::make_unique<sql::Engine>()) {
    // The slash lets removeFiles append a file name directly; an empty folder stays empty, so
    // names then resolve against the working directory.
    if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
}

Database::~Database() {
    // Detaching first leaves the engine with no reference to the tables that tables_ destroys just
    // before engine_ goes.
    closeTables();
}

void Database::reopenTables() {
    // Starting from no attached table lets a reopen follow a pack or a file deletion.
    closeTables();
    const std::filesystem::path dir = QDir(folder_).absolutePath().toStdString();
    try {
        for (const auto& s : schemas()) {
            // In read-only mode a missing file makes openTable throw instead of being created;
            // tables_ gets one entry per schema in schema order.
            tables_.push_back(readOnly_ ? openTable(dir, s, true) : openOrCreate(dir, s));
            engine_->attach(s.name, *tables_.back(), s.keyColumns);
        }
    } catch (...) {
        // The tables opened before the failure are closed too, so after any failure tablesOpen()
        // is false rather than half true.
        closeTables();
        throw;
    }
    // The account documents' folder comes with the tables, so that choosing a
    // document starts there.
    if (!readOnly_) QDir().mkpath(documentFolder(folder_));
}

std::vector<Database::ShortTable> Database::shortTables() const {
    std::vector<ShortTable> out;
    // The announced count is present plus missing records: 118 read with 2 missing is reported as
    // 120 announced, 118 present.
    for (const auto& t : tables_)
        if (t->missingRecords() > 0)
            out.push_back({QString::fromStdString(t->path().filename().string()),
                           t->recordCount() + t->missingRecords(), t->recordCount()});
    return out;
}

void Database::closeTables() {
    // Detach errors are swallowed so that tables_ is always emptied, also from the destructor,
    // where an exception must not escape.
    try {
        engine_->detachAll();
    } catch (...) {
    }
    tables_.clear();
}

Result<void> Database::packTables() {
    // Packing works on the files with nothing attached; the tables stay closed afterwards.
    closeTables();
    const std::filesystem::path dir = QDir(folder_).absolutePath().toStdString();
    try {
        for (const auto& s : schemas()) {
            if (s.name == "bdvaleur") continue; // never packed
            std::unique_ptr<dbase::Table> table = openTable(dir, s);
            try {
                table->pack();
                if (table->index()) table->index()->file();
            } catch (const std::exception& e) {
                qCWarning(lcStore)
                    << "pack of" << s.name.c_str() << "failed, indexes rebuilt:" << e.what();
                // The table is released before its .mdx is removed; the reopen without it writes
                // the indexes afresh, and a throw there ends the whole pack through the outer
                // catch.
                table.reset();
                std::filesystem::remove(dir / (s.name + ".mdx"));
                table = openTable(dir, s); // throws when even that fails
            }
        }
    } catch (const std::exception& e) {
        // Tables packed before the failure stay packed; the later ones are not attempted.
        return Failure{QString::fromStdString(e.what())};
    }
    return {};
}

const QStringList& Database::tableFileNames() {
    // Each table's files come together (.dbf, .mdx, and offre's memo .dbt); filtering on ".mdx"
    // yields the four index files.
    static const QStringList names = {"compte.dbf", "compte.mdx",   "offre.dbf",
                                      "offre.mdx",  "offre.dbt",    "offcpt.dbf",
                                      "offcpt.mdx", "bdvaleur.dbf", "bdvaleur.mdx"};
    return names;
}

namespace {
// Removes the files of `names` that exist, going on past one that cannot be
// removed; the failure names the first such file.
Result<void> removeFiles(const QString& folder, const QStringList& names) {
    QString first;
    for (const QString& name : names) {
        QFile file(folder + name);
        // A file that does not exist counts as removed, so a second deletion succeeds.
        if (file.exists() && !file.remove() && first.isEmpty())
            first = name + QStringLiteral(": ") + file.errorString();
    }
    if (!first.isEmpty()) return Failure{first};
    return {};
}
} // namespace

Result<void> Database::deleteIndexFiles() {
    closeTables();
    return removeFiles(folder_, tableFileNames().filter(QStringLiteral(".mdx")));
}

Result<void> Database::deleteTableFiles() {
    closeTables();
    return removeFiles(folder_, tableFileNames());
}

Rows Database::select(const QString& statement) {
    try {
        // A StatementError is rethrown as it is; any other engine exception is wrapped so callers
        // catch a single type.
        return Rows(engine_->query(statement.toStdString()));
    } catch (const StatementError&) {
        throw;
    } catch (const std::exception& e) {
        throw StatementError(e.what());
    }
}

Result<void> Database::runStatement(const QString& statement) {
    try {
        engine_->run(statement.toStdString());
        return {};
    } catch (const std::exception& e) {
        const QString why = QString::fromStdString(e.what());
        // Only the first failure is kept, so commitGroup reports the statement that failed the
        // group first rather than a later one.
        if (engine_->inGroup() && groupError_.isEmpty()) groupError_ = why;
        return Failure{why};
    }
}

bool Database::inGroup() const {
    return engine_->inGroup();
}

void Database::beginGroup() {
    engine_->beginGroup();
    // Cleared after the engine begins, so a message from an earlier group never reaches this
    // group's commit.
    groupError_.clear();
}

Result<void> Database::commitGroup() {
    try {
        engine_->commitGroup();
        return {};
    } catch (const std::exception& e) {
        // The statement that failed the group says more than the group does.
        return Failure{groupError_.isEmpty() ? QString::fromStdString(e.what()) : groupError_};
    }
}

void Database::rollbackGroup() {
    engine_->rollbackGroup();
}

// owner_ is decided once: a ChangeGroup made inside an open group never begins, commits or rolls
// back, so a nested operation joins the outer group.
ChangeGroup::ChangeGroup(Database& db) : db_(db), owner_(!db.inGroup()) {
    if (owner_) db_.beginGroup();
}

ChangeGroup::~ChangeGroup() {
    // Leaving scope without a commit, by return or exception, rolls back the group this object
    // began.
    if (owner_) db_.rollbackGroup();
}

Result<void> ChangeGroup::commit() {
    if (!owner_) return {};
    // Cleared before committing, so the destructor does not roll back a group that the commit
    // already ended, whether it succeeded or failed.
    owner_ = false;
    return db_.commitGroup();
}

Result<qint64> Database::nextKey(const QString& column, const QString& table,
                                 const QString& condition) {
    // For example, o_nuoffre, offre and no condition give "select max(o_nuoffre) as nb from
    // offre".
    QString st = QStringLiteral("select max(") + column + QStringLiteral(") as nb from ") + table;
    if (!condition.isEmpty()) st += QStringLiteral(" where ") + condition;
    try {
        const Rows rs = select(st);
        // An empty max reads as 0 through fieldInt, so an empty table also gives 1; a max of 41
        // gives 42.
        if (rs.isEmpty()) return 1;
        return fieldInt(rs, "nb") + 1;
    } catch (const std::exception& e) {
        const QString why = QString::fromStdString(e.what());
        qCWarning(lcStore) << "next key of" << table << column << "failed:" << why;
        return Failure{why};
    }
}

Result<void> Database::refreshPurchaseCount(qint64 offer) {
    Result<void> done;
    try {
        auto rs = select(
            QStringLiteral("select count(*) as nb from offcpt where oc_nuoffre=%1").arg(offer));
        // A missing row counts as zero purchases.
        qint64 count = rs.isEmpty() ? 0 : fieldInt(rs, "nb");
        // Goes through runStatement, so inside a group a refused update also fails the group.
        done = runStatement(QStringLiteral("update offre set o_nbachat=%1 where o_nuoffre=%2")
                                .arg(count)
                                .arg(offer));
    } catch (const std::exception& e) {
        done = Failure{QString::fromStdString(e.what())};
    }
    // One log line covers both the count and the update.
    if (!done)
        qCWarning(lcStore) << "purchase count of offer" << offer
                           << "not refreshed:" << done.error();
    return done;
}

// ---------------------------------------------------------------------------

Query::Query(QString name, Database& db, QObject* parent) : QObject(parent), db_(db) {
    setObjectName(name);
}

void Query::open(const QString& statement) {
    statement_ = statement;
    // Inactive while the statement runs, so a failure leaves the query inactive.
    active_ = false;
    try {
        rows_ = db_.select(statement);
        active_ = true;
    } catch (...) {
        // Rows are emptied and reset is emitted before rethrowing, so the bound grids drop the
        // previous rows.
        rows_ = Rows();
        emit reset();
        throw;
    }
    emit reset();
}

void Query::close() {
    active_ = false;
    rows_ = Rows();
    emit reset();
}

void Query::patchCurrent(const std::vector<std::pair<std::string, Value>>& changes) {
    // At the end of the rows there is no current row: nothing changes and no signal is sent.
    if (rows_.eof()) return;
    std::vector<std::pair<std::string, dbase::Value>> cells;
    cells.reserve(changes.size());
    for (const auto& [name, value] : changes)
        cells.emplace_back(name, value.v_);
    try {
        // Only the detached rows change; the tables are not written.
        rows_.set_->setFields(cells);
    } catch (const std::exception& e) {
        throw StatementError(e.what()); // a field the rows do not have
    }
    emit rowChanged(currentRow());
}

void Query::deleteCurrent() {
    if (rows_.eof()) return;
    // Read before deleting, so the signal names the row that went, whatever row is current
    // afterwards.
    int row = currentRow();
    rows_.set_->deleteCurrentRow();
    emit rowRemoved(row);
}

void Query::setCurrentRow(int row) {
    // Out-of-range or unchanged rows are ignored, so currentChanged fires only on a real move;
    // with 5 rows, -1 and 5 do nothing.
    if (row < 0 || static_cast<size_t>(row) >= rows_.rowCount() || row == currentRow()) return;
    rows_.setCurrentRow(static_cast<size_t>(row));
    emit currentChanged(row);
}

Result<void> fillList(Query& q, const QString& statement) {
    try {
        q.open(statement);
        return {};
    } catch (const std::exception& e) {
        // open has already emptied the rows and emitted reset, so the list shows nothing.
        qCWarning(lcStore) << "list" << q.name() << "left empty:" << e.what();
        return Failure{QString::fromStdString(e.what())};
    }
}

// ---------------------------------------------------------------------------

dbase::CodePage Database::codePageOf(const QString& table) const {
    const auto& all = schemas();
    for (size_t i = 0; i < all.size(); ++i)
        if (QString::fromStdString(all[i].name).compare(table, Qt::CaseInsensitive) == 0)
            return i < tables_.size() ? tables_[i]->codePage() : all[i].codePage;
    return dbase::CodePage::Windows1252;
}

QString valueSpelling(const QString& text, dbase::CodePage cp) {
    // The characters of Windows-1252 that code page 850 lacks.
    static const std::pair<char32_t, const char*> spellings[] = {
        {U'\u0152', "OE"},  {U'\u0153', "oe"}, {U'\u20AC', "EUR"}, {U'\u2030', "o/oo"},
        {U'\u0178', "Y"},   {U'\u0160', "S"},  {U'\u0161', "s"},   {U'\u017D', "Z"},
        {U'\u017E', "z"},   {U'\u0192', "f"},  {U'\u201A', ","},   {U'\u201E', "\""},
        {U'\u2026', "..."}, {U'\u2020', "+"},  {U'\u2021', "+"},   {U'\u02C6', "^"},
        {U'\u2039', "<"},   {U'\u203A', ">"},  {U'\u2018', "'"},   {U'\u2019', "'"},
        {U'\u201C', "\""},  {U'\u201D', "\""}, {U'\u2022', "*"},   {U'\u2013', "-"},
        {U'\u2014', "-"},   {U'\u02DC', "~"},  {U'\u2122', "TM"},
    };
    QString out;
    // Each character is tried alone: one the code page lacks comes back from fromUtf8 as "?". A
    // real "?" is excluded so that it is not taken for a lost character.
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        const char* spelling = nullptr;
        if (dbase::fromUtf8(one.toStdString(), cp) == "?" && c != U'?')
            for (const auto& [from, to] : spellings)
                if (from == c) spelling = to;
        // A lacking character with no entry is kept as is. The euro sign becomes "EUR" under code
        // page 850 and stays itself under Windows-1252.
        out += spelling ? QString::fromLatin1(spelling) : one;
    }
    return out;
}

namespace {
// What the value list's 30-character field gives back for a text: spelt for
// its code page, cut, without trailing blanks.
QString asStored(Database& db, const QString& text) {
    const dbase::CodePage cp = db.codePageOf(QStringLiteral("bdvaleur"));
    std::string bytes = dbase::fromUtf8(valueSpelling(text, cp).toStdString(), cp);
    // Cutting the encoded bytes at 30, then removing the trailing blanks the cut exposes, gives
    // what the field returns; a 35-character value keeps its first 30.
    bytes.resize(std::min<size_t>(bytes.size(), 30));
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.pop_back();
    return QString::fromStdString(dbase::toUtf8(bytes, cp));
}
} // namespace

Result<void> rememberValue(Database& db, ValueList list, const QString& text) {
    const int kind = static_cast<int>(list);
    // Looked up as the field would hold it, so a long value is not added
    // again each time it is remembered.
    const QString stored = asStored(db, text);
    try {
        auto rs =
            db.select(QStringLiteral("select * from bdvaleur where b_type=%1 and b_libelle=%2")
                          .arg(kind)
                          .arg(textLiteral(stored)));
        // A value already in the list is not an error and is not added twice.
        if (!rs.isEmpty()) return {};
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "value list" << kind << "not read:" << e.what();
        return Failure{QString::fromStdString(e.what())};
    }
    // b_nuordre counts within the list's own b_type, so each list numbers from 1.
    const auto ordinal = db.nextKey(QStringLiteral("b_nuordre"), QStringLiteral("bdvaleur"),
                                    QStringLiteral("b_type=%1").arg(kind));
    if (!ordinal) return Failure{ordinal.error()};
    // Inserted in the stored form, so the next lookup and forgetValue match it.
    return db.runStatement(
        QStringLiteral("INSERT INTO bdvaleur (b_type,b_nuordre,b_libelle) VALUES (%1,%2,%3 )")
            .arg(kind)
            .arg(*ordinal)
            .arg(textLiteral(stored)));
}

QStringList valueList(Database& db, ValueList list) {
    const int kind = static_cast<int>(list);
    QStringList out;
    // A failing statement throws StatementError to the caller; nothing is caught here.
    const Rows rs = db.select(
        QStringLiteral("select * from bdvaleur where b_type=%1 order by b_libelle").arg(kind));
    for (size_t r = 0; r < rs.rowCount(); ++r)
        out << rs.value(r, rs.columnIndex("b_libelle")).toText();
    return out;
}

Result<void> forgetValue(Database& db, ValueList list, const QString& text) {
    // Converted to the same stored form rememberValue wrote, so a value given as typed still
    // matches.
    return db.runStatement(QStringLiteral("delete from bdvaleur where b_type=%1 and b_libelle=%2")
                               .arg(static_cast<int>(list))
                               .arg(textLiteral(asStored(db, text))));
}

Result<void> clearValues(Database& db, ValueList list) {
    // Removes every value of the list at once; the other lists keep theirs.
    return db.runStatement(
        QStringLiteral("delete from bdvaleur where b_type=%1").arg(static_cast<int>(list)));
}

} // namespace store
