// The ".cpg" file beside each table, which tells other programs (GDAL, QGIS)
// the code page its text is in.

#include "store/database.h"
#include "store/literals.h"
#include "store/schema.h"
#include "support/tempdir.h"

#include "dbase/table.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Each case gets its own temporary folder; before prepares files there, then the table is opened
// for writing with openOrCreate or for reading only with openTable. The three Windows-1252 tables
// get "1252" and the value list "850"; a .dbf already marked 437 gets "437", so the file follows
// the table's mark, and an existing .cpg is not rewritten.
TEST(CodePageFile, WrittenBesideEachTableOpenedForWritingWhenMissing) {
    struct Case {
        const char* what;
        const char* table;
        std::function<void(const fs::path&)> before;
        bool readOnly;
        const char* expected; // null: no file
    };
    const auto schema = [](const char* name) { return *store::schemaFor(name); };
    const Case cases[] = {
        {"accounts", "compte", nullptr, false, "1252"},
        {"offers", "offre", nullptr, false, "1252"},
        {"purchases", "offcpt", nullptr, false, "1252"},
        {"value lists, in the OEM code page", "bdvaleur", nullptr, false, "850"},
        {"a table another program marked 437 says so", "compte",
         [&](const fs::path& dir) {
             dbase::Table::create(dir / "compte.dbf", schema("compte").fields,
                                  dbase::CodePage::Cp437);
         },
         false, "437"},
        {"one already there is left as it is", "offre",
         [](const fs::path& dir) { writeFile(dir / "offre.cpg", "UTF-8"); }, false, "UTF-8"},
        {"a table opened for reading only writes nothing", "offcpt",
         [&](const fs::path& dir) {
             // Created beforehand with the 1252 mark, so only the read-only open is left to keep
             // the .cpg from appearing.
             dbase::Table::create(dir / "offcpt.dbf", schema("offcpt").fields,
                                  dbase::CodePage::Windows1252);
         },
         true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        if (c.before) c.before(dir.path());
        const auto& s = schema(c.table);
        if (c.readOnly)
            store::openTable(dir.path(), s, true);
        else
            store::openOrCreate(dir.path(), s);
        const fs::path cpg = dir / (std::string(c.table) + ".cpg");
        if (c.expected)
            EXPECT_EQ(readFile(cpg), c.expected);
        else
            EXPECT_FALSE(fs::exists(cpg));
    }
}

// GDAL reads the mark 0x57 as ISO-8859-1, where the euro sign and its
// neighbours are control characters; with the ".cpg" it reads them right.
TEST(CodePageFile, GdalReadsTheAccentsAndSigns) {
    testsupport::TempDir dir;
    const QString text = QString::fromUtf8("PRIME € ‰ ™ • … Œuvre été");
    {
        // The Database lives only in this block, so it is destroyed before the file is read and
        // passed to ogrinfo.
        store::Database db(QString::fromStdString(dir.path().string()));
        db.reopenTables();
        ASSERT_TRUE(
            db.runStatement(QString("insert into compte (co_nucpte, co_intit) values (1, %1)")
                                .arg(store::textLiteral(text))));
    }
    // Byte 29 of the dBase header holds the language mark.
    EXPECT_EQ(static_cast<unsigned char>(readFile(dir / "compte.dbf")[29]), 0x57)
        << "the header keeps its mark";
    int status = -1;
    // -ro opens read-only, -q leaves out the summary, -al lists the features of every layer, and
    // 2>&1 brings GDAL's errors into out for the failure messages.
    const std::string out = testsupport::run(
        "ogrinfo -ro -q -al " + testsupport::shellQuote((dir / "compte.dbf").string()) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    // The value must come back exactly as inserted, under the field name GDAL prints in capitals.
    EXPECT_NE(out.find("CO_INTIT (String) = " + text.toStdString()), std::string::npos) << out;
}

} // namespace
