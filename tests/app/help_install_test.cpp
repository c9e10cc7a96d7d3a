// "Aide" and the installed folder: the help a user finds, and a copy installed
// with cmake that starts on its own empty folder.

#include "support/appfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class Help : public testsupport::AppFixture {
protected:
    void put(const QString& relative) {
        QDir().mkpath(QFileInfo(folder + relative).path());
        QFile f(folder + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(Help, OpensTheUsersHelpFileFirstThenTheGuide) {
    struct Case {
        bool chm, guide;
        QString opened; // empty: nothing opened
    };
    const Case cases[] = {
        {true, true, "palvor.chm"},
        {true, false, "palvor.chm"},
        {false, true, "guide/index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened.toStdString() + (c.guide ? " with guide" : " without guide"));
        QFile::remove(folder + "palvor.chm");
        QDir(folder + "guide").removeRecursively();
        if (c.chm) put("palvor.chm");
        if (c.guide) put("guide/index.html");
        if (!forms) start();
        const qsizetype before = desktop.openedFiles().size();
        click("SAide");
        ASSERT_EQ(desktop.openedFiles().size(), before + 1);
        EXPECT_EQ(desktop.openedFiles().last(), folder + c.opened);
    }
    // A file that is there but will not open is left to the desktop, as the
    // account documents are.
    desktop.setSucceeds(false);
    click("SAide");
    EXPECT_TRUE(prompts.calls().isEmpty());
}

TEST_F(Help, AMissingGuideIsSaidInFrench) {
    put("guide/images/principal.png"); // pictures without the page are no guide
    start();
    click("SAide");
    EXPECT_TRUE(desktop.openedFiles().isEmpty());
    ASSERT_EQ(prompts.calls().size(), 1);
    const auto& call = prompts.calls()[0];
    EXPECT_EQ(call.kind, ui::ScriptedPrompts::Kind::Warning);
    EXPECT_EQ(call.caption, QString("Aide"));
    EXPECT_TRUE(call.text.startsWith(QString::fromUtf8("Le guide d'utilisation est introuvable")))
        << call.text.toStdString();
    EXPECT_TRUE(call.text.contains(QDir::toNativeSeparators(folder + "guide/index.html")));
}

// Starts a program with offscreen windows; its process id.
pid_t startHeadless(const fs::path& program) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// The installed portable folder is the whole program: it runs from there,
// keeps its tables there and finds its guide there.
TEST(Install, TheInstalledFolderStartsOnItsOwnEmptyDataFolder) {
    testsupport::TempDir prefix;
    int status = -1;
    const std::string log =
        testsupport::run(testsupport::shellQuote(PALVORITENDA_CMAKE) + " --install " +
                             testsupport::shellQuote(PALVORITENDA_BUILD) + " --prefix " +
                             testsupport::shellQuote(prefix.path().string()) + " 2>&1",
                         &status);
    ASSERT_EQ(status, 0) << log;
    for (const char* name :
         {"palvoritenda", "palvoritenda-db", "guide/index.html", "guide/palvoritenda.svg",
          "palvoritenda.svg", "palvoritenda.desktop", "add-to-menu.sh"})
        EXPECT_TRUE(fs::is_regular_file(prefix / name)) << name;
    // Nothing of the package's layout.
    for (const char* name : {"bin", "share"})
        EXPECT_FALSE(fs::exists(prefix / name)) << name;
    // Every picture the guide shows was drawn by the screenshot tool: a window
    // renamed there would leave a hole in the guide.
    const std::string page = testsupport::readFile(prefix / "guide/index.html");
    int pictures = 0;
    for (size_t at = page.find("src=\"images/"); at != std::string::npos;
         at = page.find("src=\"images/", at + 1)) {
        const size_t start = at + 5, end = page.find('"', start);
        const std::string picture = page.substr(start, end - start);
        EXPECT_TRUE(fs::is_regular_file(prefix / "guide" / picture)) << picture;
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
    EXPECT_FALSE(fs::exists(prefix / "compte.dbf"));

    // A folder the program can write to keeps its data, whatever the user's
    // data folder would be.
    testsupport::TempDir userData;
    ::setenv("XDG_DATA_HOME", userData.path().c_str(), 1);
    const pid_t pid = startHeadless(prefix / "palvoritenda");
    ::unsetenv("XDG_DATA_HOME");
    ASSERT_GT(pid, 0);
    const bool created = waitFor(
        [&] {
            for (const char* t : {"compte", "offre", "offcpt", "bdvaleur"})
                if (!fs::exists(prefix / (std::string(t) + ".dbf"))) return false;
            return true;
        },
        std::chrono::seconds(30));
    int childStatus = 0;
    const bool stillRunning = ::waitpid(pid, &childStatus, WNOHANG) == 0;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &childStatus, 0);
    EXPECT_TRUE(created);
    EXPECT_TRUE(stillRunning) << "the program ended on its own";
    EXPECT_TRUE(fs::is_empty(userData.path()));

    // What it created is a sound set of tables, by the installed tool's reading.
    const std::string check =
        testsupport::run(testsupport::shellQuote((prefix / "palvoritenda-db").string()) +
                             " check " + testsupport::shellQuote(prefix.path().string()) + " 2>&1",
                         &status);
    EXPECT_EQ(status, 0) << check;

    // The menu entry the folder's script writes points at this folder and is
    // still a valid entry, whatever the folder's name holds.
    testsupport::TempDir home;
    const std::string added = testsupport::run(
        "XDG_DATA_HOME=" + testsupport::shellQuote(home.path().string()) + " " +
            testsupport::shellQuote((prefix / "add-to-menu.sh").string()) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << added;
    const fs::path entry = home / "applications/palvoritenda.desktop";
    const std::string text = testsupport::readFile(entry);
    EXPECT_NE(text.find("Exec=\"" + (prefix / "palvoritenda").string() + "\"\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Icon=" + (prefix / "palvoritenda.svg").string() + "\n"), std::string::npos)
        << text;
    const std::string valid = testsupport::run(
        "desktop-file-validate " + testsupport::shellQuote(entry.string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << valid;
}

TEST(Install, TheMenuEntryFollowsTheDesktopConventions) {
    int status = -1;
    const std::string out =
        testsupport::run("desktop-file-validate " +
                             testsupport::shellQuote(std::string(PALVORITENDA_SOURCE) +
                                                     "/resources/palvoritenda.desktop") +
                             " 2>&1",
                         &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
    const std::string entry =
        testsupport::readFile(fs::path(PALVORITENDA_SOURCE) / "resources/palvoritenda.desktop");
    for (const char* line : {"Name=Palvoritenda\n", "Categories=Office;Finance;\n",
                             "Exec=palvoritenda\n", "Icon=palvoritenda\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

} // namespace
