// The Debian package as a user gets it: unpacked, read by Debian's own tools,
// its program started by a user who cannot write to the program's folder.
// And the TGZ, which still unpacks into a portable folder.

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared for startHeadless, which copies the current environment from it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::TempDir;

// The package folder and version come from the build as macros; the version is joined to the file
// name by literal concatenation at compile time.
const fs::path Packages = PALVORITENDA_PACKAGES;
const fs::path Deb = Packages / ("palvoritenda_" PALVORITENDA_VERSION "_amd64.deb");

// Appending 2>&1 puts error output into the returned text, so a failure shows the command and
// everything it printed. A non-zero status is recorded as a failure, but the output is still
// returned and the test goes on.
std::string runOk(const std::string& command) {
    int status = -1;
    const std::string out = run(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// The package unpacked as dpkg would lay it out.
class Unpacked : public ::testing::Test {
protected:
    TempDir root;
    // Every test using Unpacked gets its own fresh folder, into which dpkg-deb extracts the
    // package's files.
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(Deb)) << Deb;
        runOk("dpkg-deb -x " + shellQuote(Deb.string()) + " " + shellQuote(root.path().string()));
    }
    fs::path operator/(const std::string& p) const { return root / p; }
};

TEST_F(Unpacked, FilesWhereTheSystemLooksForThem) {
    for (const char* file :
         {"usr/bin/palvoritenda", "usr/bin/palvoritenda-db",
          "usr/share/doc/palvoritenda/guide/index.html",
          "usr/share/doc/palvoritenda/guide/images/apropos.png",
          "usr/share/doc/palvoritenda/copyright", "usr/share/doc/palvoritenda/changelog.gz",
          "usr/share/applications/palvoritenda.desktop",
          "usr/share/icons/hicolor/scalable/apps/palvoritenda.svg",
          "usr/share/metainfo/fr.palvoritenda.palvoritenda.metainfo.xml",
          "usr/share/man/man1/palvoritenda.1.gz", "usr/share/man/man1/palvoritenda-db.1.gz",
          "usr/share/man/fr/man1/palvoritenda.1.gz", "usr/share/man/fr/man1/palvoritenda-db.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    // Nothing of the portable folder: no script writing menu entries, no data.
    for (const auto& e : fs::recursive_directory_iterator(root.path())) {
        // The whole unpacked tree is walked, so a menu script or a .dbf table anywhere fails.
        EXPECT_NE(e.path().filename(), "add-to-menu.sh");
        EXPECT_NE(e.path().extension(), ".dbf") << e.path();
    }
    EXPECT_TRUE(fs::is_directory(root / "usr/share/doc/palvoritenda/guide/images"));

    // Both validators run through runOk, so any non-zero exit is a failure and their messages are
    // shown.
    runOk("desktop-file-validate " +
          shellQuote((root / "usr/share/applications/palvoritenda.desktop").string()));
    runOk("appstreamcli validate --no-net " +
          shellQuote(
              (root / "usr/share/metainfo/fr.palvoritenda.palvoritenda.metainfo.xml").string()));

    // Each manual page reads, in its language.
    struct Page {
        const char* file;
        const char* heading;
    };
    for (const Page& p : {Page{"usr/share/man/man1/palvoritenda.1.gz", "--dossier"},
                          Page{"usr/share/man/fr/man1/palvoritenda.1.gz", "DOSSIER DES DONNÉES"},
                          Page{"usr/share/man/man1/palvoritenda-db.1.gz", "EXIT STATUS"},
                          Page{"usr/share/man/fr/man1/palvoritenda-db.1.gz", "CODE DE RETOUR"}}) {
        // man -l reads the given file rather than searching installed pages. MANWIDTH fixes the
        // line width so the heading is not split, and --warnings reports formatting problems.
        const std::string text =
            runOk("MANWIDTH=80 man --warnings -E UTF-8 -l " + shellQuote((root / p.file).string()));
        EXPECT_NE(text.find(p.heading), std::string::npos) << p.file << "\n" << text;
    }
}

TEST(DebianPackage, ControlFieldsAndLintian) {
    ASSERT_TRUE(fs::is_regular_file(Deb)) << Deb;
    // dpkg-deb prints the requested fields as "Field: value" lines in the order asked, so the
    // whole output is compared exactly.
    EXPECT_EQ(runOk("dpkg-deb -f " + shellQuote(Deb.string()) + " Package Version Architecture"),
              "Package: palvoritenda\nVersion: " PALVORITENDA_VERSION "\nArchitecture: amd64\n");
    // The libraries come from the binaries themselves; the icon's plugin is named.
    const std::string depends = runOk("dpkg-deb -f " + shellQuote(Deb.string()) + " Depends");
    // Each library is looked for as a substring of the Depends line, so version constraints beside
    // it do not matter.
    for (const char* library : {"libqt6widgets6", "libqt6charts6", "libsqlite3-0", "libcurl4",
                                "libzint", "zlib1g", "libqt6svg6"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    // lintian returns non-zero only for findings of error level, which runOk turns into a failure.
    runOk("lintian --fail-on error " + shellQuote(Deb.string()));
}

// Starts `argv` with offscreen windows and the extra `env`; its process id.
pid_t startHeadless(std::vector<std::string> argv, const std::vector<std::string>& env) {
    // Every current variable is kept except QT_QPA_PLATFORM and those set again by env.
    // QT_QPA_PLATFORM=offscreen and env are appended last, so for example env "HOME=/t" replaces
    // the inherited HOME.
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        bool replaced = var.rfind("QT_QPA_PLATFORM=", 0) == 0;
        for (const auto& mine : env)
            replaced = replaced || var.rfind(mine.substr(0, mine.find('=') + 1), 0) == 0;
        if (!replaced) all.push_back(var);
    }
    all.emplace_back("QT_QPA_PLATFORM=offscreen");
    all.insert(all.end(), env.begin(), env.end());
    // The pointers point into the strings held by all and argv, which live until the function
    // returns. argv is taken by value so data() gives the char* that posix_spawnp needs.
    std::vector<char*> envp, args;
    for (auto& s : all)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : argv)
        args.push_back(s.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for the program, so a bare "setpriv" is found. A failed start
    // returns -1, which the caller rejects with ASSERT_GT.
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
    return pid;
}

// The condition is polled every 100 ms until the limit passes and then checked once more, so a
// condition met during the last sleep still counts.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// A folder counts as holding the tables only when each of the four tables has both its .dbf and
// its .cpg file.
bool holdsTheTables(const fs::path& folder) {
    for (const char* t : {"compte", "offre", "offcpt", "bdvaleur"})
        if (!fs::exists(folder / (std::string(t) + ".dbf")) ||
            !fs::exists(folder / (std::string(t) + ".cpg")))
            return false;
    return true;
}

// The program unpacked, run by a user who cannot write to its folder (root
// can write anywhere: the test then runs it as nobody). Where the data go.
TEST_F(Unpacked, TheProgramKeepsItsDataInTheUsersFolderOrTheOneChosen) {
    TempDir home, chosen;
    // The temporary folders are opened to everyone so that the unprivileged user can reach them,
    // while bin is then set to read and execute only (0555), so the program cannot write beside
    // itself.
    for (const fs::path& p : {root.path(), home.path(), chosen.path()})
        fs::permissions(p, fs::perms::all, fs::perm_options::replace);
    const fs::path bin = root / "usr/bin";
    fs::permissions(bin,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        fs::path expected;
    };
    // The default folder comes from XDG_DATA_HOME; --dossier and PALVORITENDA_DATA each choose
    // one, and when both are given --dossier wins.
    const Case cases[] = {
        {"the user's data folder", {}, {}, home / "palvoritenda"},
        {"--dossier", {"--dossier", (chosen / "a").string()}, {}, chosen / "a"},
        {"PALVORITENDA_DATA", {}, {"PALVORITENDA_DATA=" + (chosen / "b").string()}, chosen / "b"},
        {"--dossier before the environment",
         {"--dossier", (chosen / "c").string()},
         {"PALVORITENDA_DATA=" + (chosen / "d").string()},
         chosen / "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv;
        // Root ignores folder permissions, so the program is run as user and group 65534 with no
        // extra groups for the read-only bin to matter.
        if (::geteuid() == 0)
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        argv.push_back((bin / "palvoritenda").string());
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // HOME and XDG_DATA_HOME both point at the temporary home, so the default folder lands
        // inside it and not in the real user's.
        std::vector<std::string> env = {"XDG_DATA_HOME=" + home.path().string(),
                                        "HOME=" + home.path().string()};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const pid_t pid = startHeadless(argv, env);
        ASSERT_GT(pid, 0);
        // The documents' folder is made just after the last table: wait for both.
        const bool created = waitFor(
            [&] { return holdsTheTables(c.expected) && fs::is_directory(c.expected / "doc"); },
            std::chrono::seconds(60));
        int status = 0;
        // WNOHANG returns 0 only while the child still runs, so checking it before the kill tells
        // an early exit apart. The blocking waitpid then reaps the terminated child.
        const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(created) << c.expected;
        EXPECT_TRUE(running) << "the program ended on its own";
        for (const auto& e : fs::directory_iterator(bin)) {
            EXPECT_NE(e.path().extension(), ".dbf") << e.path();
        }
        // The lock and the documents' folder follow the data.
        EXPECT_TRUE(fs::exists(c.expected / "palvoritenda.lck"));
        EXPECT_TRUE(fs::is_directory(c.expected / "doc"));
        // Only when another folder was chosen must the default one be absent. Removing it after
        // every case keeps later cases from seeing the first case's folder.
        if (c.expected != home / "palvoritenda") {
            EXPECT_FALSE(fs::exists(home / "palvoritenda"));
        }
        fs::remove_all(home / "palvoritenda");
    }
}

TEST(Tgz, UnpacksIntoAPortableFolder) {
    const fs::path tgz = Packages / ("palvoritenda-" PALVORITENDA_VERSION "-linux.tar.gz");
    ASSERT_TRUE(fs::is_regular_file(tgz)) << tgz;
    const std::string list = runOk("tar tzf " + shellQuote(tgz.string()));
    // Each name must appear as a full line under the versioned top folder; the trailing newline
    // keeps a longer name from matching.
    for (const char* name : {"palvoritenda", "palvoritenda-db", "guide/index.html",
                             "palvoritenda.desktop", "palvoritenda.svg", "add-to-menu.sh"})
        EXPECT_NE(
            list.find("palvoritenda-" PALVORITENDA_VERSION "-linux/" + std::string(name) + "\n"),
            std::string::npos)
            << name << " in\n"
            << list;
    // No entry may use system paths such as /usr/ or /share/, as the archive unpacks into its own
    // folder.
    EXPECT_EQ(list.find("/usr/"), std::string::npos) << list;
    EXPECT_EQ(list.find("/share/"), std::string::npos) << list;
}

} // namespace
