// sql: runs one statement of the application's dialect over a data folder.

#include "command.h"
#include "format.h"
#include "lock.h"

#include "dbase/table.h"
#include "sql/engine.h"
#include "sql/error.h"
#include "store/schema.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

namespace pdb {
namespace {

// A cell as `sql` prints it, added to `line`.
void appendCell(std::string& line, const sql::Value& v) {
    // An empty value adds nothing, so the cell is just the gap between two tabs. Doubles use
    // to_chars' shortest form, so 0.1 prints as "0.1".
    switch (v.kind()) {
    case sql::Value::Kind::Empty:
        return;
    case sql::Value::Kind::Text:
        return appendEscaped(line, v.textRef());
    case sql::Value::Kind::Double: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v.toDouble());
        line.append(buf, r.ptr);
        return;
    }
    default:
        line += v.toText(); // integers, dates as YYYYMMDD, logicals as T/F
    }
}

// A SELECT only reads: it shares the folder with other readers and opens the
// tables read-only. Any other statement may change files and locks the folder.
bool onlyReads(std::string_view statement) {
    // Leading whitespace and opening parentheses are skipped, and the first run of letters is
    // lowercased. "  (SELECT" therefore reads as "select", while "WITH ..." or an empty statement
    // counts as a change and takes the exclusive lock.
    size_t i = statement.find_first_not_of(" \t\r\n(");
    std::string word;
    for (; i < statement.size() && std::isalpha(static_cast<unsigned char>(statement[i])); ++i)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(statement[i])));
    return word == "select";
}

// The statement as given, or read from standard input for "-".
std::string statementOf(const std::string& arg) {
    // "-" reads the whole of standard input, up to end of file.
    if (arg != "-") return arg;
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (std::cin.bad()) throw std::runtime_error("cannot read the statement from standard input");
    return text;
}

int sqlCommand(const Args& args) {
    const Args a = positional(args, 2, 2);
    // The statement is read before the folder is checked or locked.
    const std::string statement = statementOf(a[1]);
    std::error_code ec;
    if (!fs::is_directory(a[0], ec)) throw std::runtime_error(a[0] + ": no such folder");
    const bool readOnly = onlyReads(statement);
    const auto lock = lockFolder(
        a[0], readOnly ? dbase::FolderLock::Mode::Shared : dbase::FolderLock::Mode::Exclusive,
        "sql");
    std::vector<std::unique_ptr<dbase::Table>> tables;
    sql::Engine engine;
    // Every .dbf file in the folder is attached, with the extension matched case-insensitively.
    // Its name is the lowercased stem, so "ORDERS.DBF" becomes "orders". Tables with a known
    // schema open through store and get their key columns; the rest open generically with none.
    for (const auto& e : fs::directory_iterator(a[0], ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (!e.is_regular_file() || ext != ".dbf") continue;
        std::string name = e.path().stem().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        const auto* schema = store::schemaFor(name);
        tables.push_back(schema ? store::openTable(a[0], *schema, readOnly)
                                : dbase::Table::open(e.path(), {.readOnly = readOnly}));
        engine.attach(name, *tables.back(),
                      schema ? schema->keyColumns : std::vector<std::string>{});
    }
    // An error from the iterator ends the loop, and it is reported here once all entries read so
    // far are attached.
    if (ec) throw std::runtime_error("cannot read the folder " + a[0]);
    // Counts the values that were stored as "*" across all tables. The difference around the run
    // gives the number that this statement caused.
    const auto starred = [&tables] {
        std::uint64_t n = 0;
        for (const auto& t : tables)
            n += t->starredValues();
        return n;
    };
    const std::uint64_t starredBefore = starred();
    try {
        auto r = engine.run(statement);
        if (const auto n = starred() - starredBefore)
            complain("sql", n == 1 ? "1 value was too wide for its field and was stored as "
                                     "\"*\", which reads back as 0"
                                   : std::to_string(n) +
                                         " values were too wide for their fields and were "
                                         "stored as \"*\", which reads back as 0");
        // A statement that returns no rows prints only its change count.
        if (!r.rows) {
            std::cout << "changed " << r.changes << '\n';
            return kDone;
        }
        const auto& rs = *r.rows;
        // The header is the column names separated by tabs, followed by one tab-separated line per
        // row.
        for (int c = 0; c < rs.columnCount(); ++c)
            std::cout << (c ? "\t" : "") << rs.column(c).name;
        std::cout << '\n';
        std::string line;
        for (size_t row = 0; row < rs.rowCount(); ++row) {
            line.clear();
            for (int c = 0; c < rs.columnCount(); ++c) {
                if (c) line += '\t';
                appendCell(line, rs.value(row, c));
            }
            std::cout << line << '\n';
        }
    } catch (const sql::Error& e) {
        // Engine errors exit with kFailed here. Other exceptions propagate to main, which also
        // exits with kFailed.
        complain("sql", e.what());
        return kFailed;
    }
    return kDone;
}

// Registered with the usage line that help shows.
const Register r("sql", "sql DIR \"statement\"|-", sqlCommand);

} // namespace
} // namespace pdb
