// palvoritenda-db import: saved records into a data folder, the files kept.

#include "recordfixture.h"
#include "store/database.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The built binary's path, quoted for the shell line that run() executes.
std::string tool() {
    return shellQuote(binary("palvoritenda-db").string());
}

TEST(ImportCommand, EachFileIsReportedAndTheFilesStay) {
    TempDir data, saved;
    // The data folder is a new, empty subfolder, so the import writes into a folder that holds
    // nothing yet.
    ASSERT_TRUE(fs::create_directory(data / "sub"));
    const std::string folder = (data / "sub").string();
    writeFile(saved / "B10.txt",
              importtest::record({"10", "", "2030-01-31", "Marque", "Produit", "", "Satisfait"})
                  .toStdString());
    // An HTML body in place of a record: the case that does not parse.
    writeFile(saved / "B11.txt", "<html>erreur</html>\r\n");
    writeFile(saved / "B12.txt",
              importtest::record({"12", "", "", "M", "P", "", "1er produit"}).toStdString());
    const std::string files = shellQuote((saved / "B10.txt").string()) + " " +
                              shellQuote((saved / "B11.txt").string()) + " " +
                              shellQuote((saved / "B12.txt").string());
    // Stays -1 until run() stores the exit status.
    int status = -1;
    std::string out = run(
        tool() + " import " + shellQuote(folder) + " " + files + " --belgian --no-odr", &status);
    EXPECT_EQ(status, 0);
    // One tab-separated line per file, in argument order: the path, the site number or "-" when
    // none was read, whether the file parsed, and whether it was written. 12 parses but is not
    // written under --no-odr.
    EXPECT_EQ(out, (saved / "B10.txt").string() + "\t10\twell-formed\twritten\n" +
                       (saved / "B11.txt").string() + "\t-\tnot well-formed\tnot written\n" +
                       (saved / "B12.txt").string() + "\t12\twell-formed\tnot written\n");
    // Importing reads the files without deleting them.
    for (const char* f : {"B10.txt", "B11.txt", "B12.txt"})
        EXPECT_TRUE(fs::exists(saved / f)) << f;

    store::Database db(QString::fromStdString(folder));
    db.reopenTables();
    auto rs = db.select("select * from offre");
    ASSERT_EQ(rs.rowCount(), 1u);
    // With --belgian, the one written record gets type BSR, and o_numzelt keeps site number 10.
    EXPECT_EQ(store::fieldText(rs, "o_type"), "BSR");
    EXPECT_EQ(store::fieldInt(rs, "o_numzelt"), 10);
}

TEST(ImportCommand, ARecordWithASiteNumberOutOfRangeIsRefusedAndTheNextOneImported) {
    TempDir data, saved;
    std::string files;
    // Three numbers outside 1..999999 and one inside; each file is named after its number.
    for (const char* site : {"0", "-5", "1234567", "8"}) {
        const fs::path f = saved / (std::string("F") + site + ".txt");
        writeFile(f, importtest::record({site, "", "2030-01-31", "Marque", "Produit", "", "1er"})
                         .toStdString());
        files += " " + shellQuote(f.string());
    }
    int status = -1;
    const std::string err = (saved / "err").string();
    std::string out = run(tool() + " import " + shellQuote(data.path().string()) + files + " 2>" +
                              shellQuote(err),
                          &status);
    // Refusals do not fail the command: the status is 0, and the file after them is still written.
    EXPECT_EQ(status, 0);
    const std::string s = saved.path().string();
    EXPECT_EQ(out, s + "/F0.txt\t0\twell-formed\trefused\n" + s +
                       "/F-5.txt\t-5\twell-formed\trefused\n" + s +
                       "/F1234567.txt\t1234567\twell-formed\trefused\n" + s +
                       "/F8.txt\t8\twell-formed\twritten\n");
    // The reason for a refusal goes to standard error, which is redirected into err.
    EXPECT_NE(readFile(err).find("F-5.txt: site number -5 is outside 1..999999"), std::string::npos)
        << readFile(err);

    store::Database db(QString::fromStdString(data.path().string()));
    db.reopenTables();
    auto rs = db.select("select * from offre");
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(store::fieldInt(rs, "o_numzelt"), 8);
}

// Exit status 2 for bad usage (no folder, no file, an unknown option), and 1 for a data folder or
// record file that does not exist.
TEST(ImportCommand, UsageAndErrors) {
    TempDir data;
    writeFile(data / "F1.txt", "1#x\r\n");
    const std::string dir = shellQuote(data.path().string());
    const std::string rec = shellQuote((data / "F1.txt").string());
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"import", 2},
        {"import " + dir, 2},
        {"import " + dir + " " + rec + " --french", 2},
        {"import " + shellQuote((data / "none").string()) + " " + rec, 1},
        {"import " + dir + " " + shellQuote((data / "missing.txt").string()) + " " + rec, 1},
    };
    for (const auto& c : cases) {
        // Names the command line in any failure reported for this case.
        SCOPED_TRACE(c.args);
        int status = -1;
        run(tool() + " " + c.args + " 2>/dev/null", &status);
        EXPECT_EQ(status, c.status);
    }
    // A missing data folder is not created.
    EXPECT_FALSE(fs::exists(data / "none"));
}

} // namespace
