// palvoritenda-db import: saved records into a data folder, the files kept.

#include "recordfixture.h"
#include "store/database.h"
#include "store/helpers.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::string tool() {
    return shellQuote(binary("palvoritenda-db").string());
}

TEST(ImportCommand, EachFileIsReportedAndTheFilesStay) {
    TempDir data, saved;
    ASSERT_TRUE(fs::create_directory(data / "sub"));
    const std::string folder = (data / "sub").string();
    writeFile(saved / "B10.txt",
              importtest::record({"10", "", "2030-01-31", "Marque", "Produit", "", "Satisfait"})
                  .toStdString());
    writeFile(saved / "B11.txt", "<html>erreur</html>\r\n");
    writeFile(saved / "B12.txt",
              importtest::record({"12", "", "", "M", "P", "", "1er produit"}).toStdString());
    const std::string files = shellQuote((saved / "B10.txt").string()) + " " +
                              shellQuote((saved / "B11.txt").string()) + " " +
                              shellQuote((saved / "B12.txt").string());
    int status = -1;
    std::string out = run(
        tool() + " import " + shellQuote(folder) + " " + files + " --belgian --no-odr", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, (saved / "B10.txt").string() + "\t10\twell-formed\twritten\n" +
                       (saved / "B11.txt").string() + "\t-\tnot well-formed\tnot written\n" +
                       (saved / "B12.txt").string() + "\t12\twell-formed\tnot written\n");
    for (const char* f : {"B10.txt", "B11.txt", "B12.txt"})
        EXPECT_TRUE(fs::exists(saved / f)) << f;

    store::Database db(QString::fromStdString(folder));
    db.reopenTables();
    auto rs = db.select("select * from offre");
    ASSERT_EQ(rs->rowCount(), 1u);
    EXPECT_EQ(store::fieldText(*rs, "o_type"), "BSR");
    EXPECT_EQ(store::fieldInt(*rs, "o_numzelt"), 10);
}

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
        SCOPED_TRACE(c.args);
        int status = -1;
        run(tool() + " " + c.args + " 2>/dev/null", &status);
        EXPECT_EQ(status, c.status);
    }
    EXPECT_FALSE(fs::exists(data / "none"));
}

} // namespace
