// Where the data live: the choice `main` makes once for the run, and where
// the guide is found.

#include "app/datafolder.h"
#include "support/tempdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Turns a filesystem path into the QString the app's functions take, through its native string
// form.
QString qpath(const fs::path& p) {
    return QString::fromStdString(p.string());
}

// Each case fills the same DataFolderFacts and expects one folder, so moving a case down the table
// shows which fact loses to which. An option "/srv/a" comes back as "/srv/a/", so the chosen path
// carries a trailing separator.
TEST(DataFolderChoice, OptionThenEnvironmentThenPortableThenTheUsersDataFolder) {
    testsupport::TempDir dir;
    const fs::path program = dir / "program", withTables = dir / "old";
    fs::create_directories(program);
    fs::create_directories(withTables);
    // Copied from an older machine: another program wrote the name in capitals.
    testsupport::writeFile(withTables / "COMPTE.DBF", "");
    const QString home = qpath(dir / "home");
    // The expected fallback is passed through dataFolderPath as well, so it compares equal however
    // that function shapes a path.
    const QString fallback = app::dataFolderPath(home + "/.local/share/palvoritenda");
    struct Case {
        const char* what;
        QString option, environment, programFolder;
        bool writable;
        QString xdg;
        QString expected;
    };
    // "/usr/bin" counts as the system's program folder even when writable. An absolute
    // XDG_DATA_HOME "/xdg" gives "/xdg/palvoritenda/", while the relative "xdg" falls back to the
    // home folder.
    const Case cases[] = {
        {"--dossier first", "/srv/a", "/srv/b", qpath(program), true, "", "/srv/a/"},
        {"then the environment", "", "/srv/b", qpath(program), true, "", "/srv/b/"},
        {"a writable program folder is portable", "", "", qpath(program), true, "",
         app::dataFolderPath(qpath(program))},
        {"a program folder that holds tables stays portable though read-only", "", "",
         qpath(withTables), false, "", app::dataFolderPath(qpath(withTables))},
        {"a read-only program folder: the user's data folder", "", "", qpath(program), false, "",
         fallback},
        {"the system's program folder, even writable", "", "", "/usr/bin", true, "", fallback},
        {"XDG_DATA_HOME when set", "", "", "/usr/bin", true, "/xdg", "/xdg/palvoritenda/"},
        {"a relative XDG_DATA_HOME is ignored", "", "", "/usr/bin", true, "xdg", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the facts set here differ between cases; home is the same for every case.
        app::DataFolderFacts facts;
        facts.option = c.option;
        facts.environment = c.environment;
        facts.programFolder = c.programFolder;
        facts.programFolderWritable = c.writable;
        facts.xdgDataHome = c.xdg;
        facts.home = home;
        EXPECT_EQ(app::chooseDataFolder(facts), c.expected);
    }
    // A folder given relatively is taken from the current folder.
    app::DataFolderFacts relative;
    // Only the option is set; every other fact keeps its default.
    relative.option = "donnees";
    EXPECT_EQ(app::chooseDataFolder(relative),
              app::dataFolderPath(QDir::current().filePath("donnees")));
}

// The same folder is prepared twice: the first call creates all three levels, and the second must
// also succeed on a folder that already exists.
TEST(DataFolderChoice, PreparedOnceCreatedOrRefusedInFrench) {
    testsupport::TempDir dir;
    QString why;
    EXPECT_TRUE(app::prepareDataFolder(qpath(dir / "a/b/c"), &why)) << why.toStdString();
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(app::prepareDataFolder(qpath(dir / "a/b/c"), &why));
    testsupport::writeFile(dir / "fichier", "x");
    EXPECT_FALSE(app::prepareDataFolder(qpath(dir / "fichier"), &why));
    EXPECT_TRUE(why.contains("n'est pas un dossier")) << why.toStdString();
    // A path below a regular file cannot be created, and this gives a different French reason from
    // the file case just above.
    EXPECT_FALSE(app::prepareDataFolder(qpath(dir / "fichier/sous-dossier"), &why));
    EXPECT_TRUE(why.contains(QString::fromUtf8("n'a pas pu être créé"))) << why.toStdString();
}

// With bin at usr/bin, the package copy is sought at usr/share/doc/palvoritenda/guide/index.html,
// reached from the program folder's parent.
TEST(DataFolderChoice, TheGuideBesideTheProgramElseThePackagesCopy) {
    testsupport::TempDir dir;
    const fs::path bin = dir / "usr/bin", doc = dir / "usr/share/doc/palvoritenda/guide";
    fs::create_directories(bin);
    // Neither: the place beside the program is named, for the box that says so.
    EXPECT_EQ(app::guideFileFor(qpath(bin)), qpath(bin / "guide/index.html"));
    fs::create_directories(doc);
    testsupport::writeFile(doc / "index.html", "");
    EXPECT_EQ(app::guideFileFor(qpath(bin)), qpath(doc / "index.html"));
    // Once a guide exists beside the program, it wins over the package copy.
    fs::create_directories(bin / "guide");
    testsupport::writeFile(bin / "guide/index.html", "");
    EXPECT_EQ(app::guideFileFor(qpath(bin)), qpath(bin / "guide/index.html"));
}

} // namespace
