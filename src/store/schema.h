#pragma once
// The application's four tables: files, fields, index tags and code pages.

#include "dbase/table.h"
#include "dbase/tag.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct TableSchema {
    std::string name; // "compte": file compte.dbf, SQL table compte
    dbase::CodePage codePage;
    std::vector<dbase::Field> fields;
    std::vector<dbase::TagDef> tags;
    // Columns looked up by equality: served from an index, never by a scan.
    std::vector<std::string> keyColumns;
};

// compte, offre, offcpt, bdvaleur: the order in which tables are opened.
const std::vector<TableSchema>& schemas();
const TableSchema* schemaFor(std::string_view name); // any case; null when unknown

std::filesystem::path tablePath(const std::filesystem::path& folder, const TableSchema& s);

// The code page of a table file that carries no known language-driver mark:
// the schema's for one of the application's tables (found by its name), else
// none (the engine's own default).
std::optional<dbase::CodePage> unmarkedCodePageFor(const std::filesystem::path& dbf);

// The ".cpg" file beside a table, which tells other programs its code page,
// and what it holds ("1252", "850", "437").
std::filesystem::path codePageFilePath(const std::filesystem::path& dbf);
const char* codePageFileText(dbase::CodePage cp);

// Opens a table of the data folder (its file name in any case), with its
// production index attached (created or rebuilt as needed). A read-only
// table refuses every change and repairs nothing; a writable one gets its
// ".cpg" file when it has none.
std::unique_ptr<dbase::Table> openTable(const std::filesystem::path& folder, const TableSchema& s,
                                        bool readOnly = false);
// The same, creating the table empty first when its file is missing.
std::unique_ptr<dbase::Table> openOrCreate(const std::filesystem::path& folder,
                                           const TableSchema& s);

} // namespace store
