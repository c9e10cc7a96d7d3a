#include "schema.h"

#include "dbase/index.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace store {

using dbase::CodePage;
using dbase::Field;

const std::vector<TableSchema>& schemas() {
    // Date and memo widths are the engine's (8 and 10).
    static const std::vector<TableSchema> all = {
        {"compte",
         CodePage::Windows1252,
         {{"CO_NUCPTE", 'N', 5, 0},
          {"CO_INTIT", 'C', 30, 0},
          {"CO_NOMB", 'C', 60, 0},
          {"CO_AD1", 'C', 50, 0},
          {"CO_AD2", 'C', 50, 0},
          {"CO_AD3", 'C', 50, 0},
          {"CO_RB", 'C', 6, 0},
          {"CO_RA", 'C', 6, 0},
          {"CO_CPTE", 'C', 12, 0},
          {"CO_CLE", 'C', 2, 0},
          {"CO_WORD1", 'C', 100, 0},
          {"CO_WORD2", 'C', 100, 0}},
         {{"NUCPTE", "str(co_nucpte)"}, {"INTIT", "co_intit"}},
         {"co_nucpte"}},
        {"offre",
         CodePage::Windows1252,
         {{"O_NUOFFRE", 'N', 8, 0},
          {"O_TYPE", 'C', 3, 0},
          {"O_MARQUE", 'C', 20, 0},
          {"O_PRODUIT", 'C', 50, 0},
          {"O_CB", 'C', 15, 0},
          {"O_DATEDEB", 'D', 8, 0},
          {"O_DATEFIN", 'D', 8, 0},
          {"O_CONDITI", 'M', 10, 0},
          {"O_ADRESSE", 'M', 10, 0},
          {"O_PREUVE", 'C', 1, 0},
          {"O_GESTION", 'C', 30, 0},
          {"O_FRAISP", 'C', 1, 0},
          {"O_NUMZELT", 'N', 6, 0},
          {"O_NBACHAT", 'N', 3, 0},
          {"O_CBCOMP", 'M', 10, 0},
          {"O_TOP", 'C', 1, 0},
          {"O_RAYON", 'C', 30, 0}},
         {{"NUOFFRE", "o_nuoffre"}, {"MARQPROD", "o_marque+o_produit"}},
         {"o_nuoffre", "o_numzelt"}},
        {"offcpt",
         CodePage::Windows1252,
         {{"OC_NU", 'N', 8, 0},
          {"OC_NUOFFRE", 'N', 8, 0},
          {"OC_NUCPT", 'N', 8, 0},
          {"OC_DATEA", 'D', 8, 0},
          {"OC_MTP", 'N', 10, 0},
          {"OC_MTRB", 'N', 10, 0},
          {"OC_MTREMB", 'N', 10, 0},
          {"OC_DATER", 'D', 8, 0},
          {"OC_TOPREMB", 'C', 1, 0},
          {"OC_COMMENT", 'C', 30, 0},
          {"OC_COMGENE", 'C', 100, 0}},
         {{"NU", "OC_nu"}, {"OFFCPT", "str(oc_nuoffre)+str(oc_nucpt)"}},
         {"oc_nu", "oc_nuoffre", "oc_nucpt"}},
        {"bdvaleur",
         CodePage::Cp850,
         {{"B_TYPE", 'N', 1, 0}, {"B_NUORDRE", 'N', 1, 0}, {"B_LIBELLE", 'C', 30, 0}},
         {{"B_TYPE", "b_type+b_nuordre"}},
         {"b_type"}},
    };
    return all;
}

const TableSchema* schemaFor(std::string_view name) {
    for (const auto& s : schemas()) {
        if (s.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), s.name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return &s;
    }
    return nullptr;
}

std::filesystem::path tablePath(const std::filesystem::path& folder, const TableSchema& s) {
    return folder / (s.name + ".dbf");
}

std::optional<dbase::CodePage> unmarkedCodePageFor(const std::filesystem::path& dbf) {
    if (const auto* s = schemaFor(dbf.stem().string())) return s->codePage;
    return std::nullopt;
}

std::unique_ptr<dbase::Table> openOrCreate(const std::filesystem::path& folder,
                                           const TableSchema& s) {
    const auto path = tablePath(folder, s);
    std::error_code ec;
    bool exists = std::filesystem::exists(path, ec);
    if (!exists) {
        // Another program may have written the name in capitals.
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            std::string n = e.path().filename().string();
            std::transform(n.begin(), n.end(), n.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (n == s.name + ".dbf") exists = true;
        }
    }
    if (!exists) dbase::Table::create(path, s.fields, s.codePage);
    return openTable(folder, s);
}

std::filesystem::path codePageFilePath(const std::filesystem::path& dbf) {
    return std::filesystem::path(dbf).replace_extension(".cpg");
}

const char* codePageFileText(dbase::CodePage cp) {
    switch (cp) {
    case CodePage::Windows1252:
        return "1252";
    case CodePage::Cp850:
        return "850";
    case CodePage::Cp437:
        return "437";
    }
    return "1252";
}

namespace {

// GDAL and QGIS read the mark 0x57 as ISO-8859-1 (the euro sign and the other
// Windows-1252 signs come out as control characters) and take a ".cpg" file
// beside the table over the mark. One that is there, ours or another
// program's, is left alone; the header keeps its mark either way.
void writeCodePageFile(const dbase::Table& table) {
    namespace fs = std::filesystem;
    const fs::path cpg = codePageFilePath(table.path());
    std::error_code ec;
    if (fs::exists(cpg, ec) || fs::exists(fs::path(cpg).replace_extension(".CPG"), ec)) return;
    // A courtesy to other programs: a folder that refuses it loses nothing of ours.
    std::ofstream(cpg, std::ios::binary) << codePageFileText(table.codePage());
}

} // namespace

std::unique_ptr<dbase::Table> openTable(const std::filesystem::path& folder, const TableSchema& s,
                                        bool readOnly) {
    auto table = dbase::Table::open(tablePath(folder, s), {s.codePage, readOnly});
    if (!readOnly && table->writable()) writeCodePageFile(*table);
    // A missing, damaged or stale index is written afresh; it never keeps the table shut.
    if (!s.tags.empty()) dbase::ProductionIndex::attach(*table, s.tags);
    return table;
}

} // namespace store
