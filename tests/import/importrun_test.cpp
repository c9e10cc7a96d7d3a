// The import page and its progress window against a site served on
// 127.0.0.1: the numbers fetched, in order, for each mode and outcome, the
// base address kept per origin, "Arreter", a server that is down, and a
// record that cannot be written to the data folder.

#include "import/importpage.h"
#include "import/tfimpquozelt.h"
#include "net/netfixture.h"
#include "recordfixture.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <fstream>

namespace {

using Kind = ui::ScriptedPrompts::Kind;
// (Never `import::` first on a line: the formatter reads it as a module import.)
using import::Hosts;
using import::RunPlan;

// The redirection file the publisher serves for `address`.
QByteArray scrambled(const QString& address) {
    // The inverse of import::unscramble: byte k-1 of the address plus k goes to position size-k.
    // Reading back from the last byte and subtracting 1, 2, … therefore restores the address; "ab"
    // becomes "db". The sum wraps modulo 256.
    const QByteArray a = address.toLatin1();
    QByteArray out(a.size(), '\0');
    for (qsizetype k = 1; k <= a.size(); ++k)
        out[a.size() - k] = char(quint8(a[k - 1]) + quint8(k));
    return out;
}

// A record of the site for number n with the type word given.
QByteArray offerRecord(qint64 n, const char* type = "1er produit remboursé") {
    // The fields go in the order importtest::record takes them; only the first, the site number,
    // and the seventh, the type word, vary in these tests.
    return importtest::record({QString::number(n), "x", "2030-12-31", "Marque", "Produit", "Rayon",
                               QString::fromUtf8(type), "x", "SOGEC", "3012345678901", "Oui",
                               "Cond", "1", "Suite"});
}

// The site's hosts at `site`, the publisher's at `publisher`.
Hosts hostsAt(const QString& site, const QString& publisher) {
    // belgian and forum hang under the site host, while the publisher host serves the redirection
    // files.
    Hosts h;
    h.french = site;
    h.belgian = site + "/be";
    h.forum = site + "/forum";
    h.publisher = publisher;
    return h;
}

class ImportRunTest : public testsupport::WindowFixture {
protected:
    testsupport::TempDir site;
    // Declared after site so the folder exists when the server starts, since members are
    // initialised in declaration order.
    testsupport::ServerProcess server = nettest::httpServer(site.path());
    std::unique_ptr<import::ImportPage> page;
    QWidget* root() override { return page.get(); }

    QString local(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + path;
    }
    // The site and the publisher on the test's server: the redirection files
    // point at /files, and so does the default base (French host + "/pvd"
    // reaches /files/x/pvd/NAME, served as NAME).
    Hosts localHosts() const { return hostsAt(local("/files/x"), local("/files")); }

    void SetUp() override {
        // Port 0 means the server did not start, and every test needs it.
        ASSERT_NE(server.port(), 0);
        page = std::make_unique<import::ImportPage>(services());
        page->setHosts(localHosts());
        // The French origin is checked, so runs fetch F files unless a test switches origin.
        page->setBelgianOrigin(false);
        page->show();
        // Both redirection files point at /files, where the tests' records are served.
        serve("quozelts.txt", scrambled(local("/files")));
        serve("bquozelt.txt", scrambled(local("/files")));
    }

    void serve(const char* name, const QByteArray& bytes) {
        std::ofstream((site / name).string(), std::ios::binary)
            .write(bytes.constData(), bytes.size());
    }
    void unserve(const char* name) { std::filesystem::remove(site / name); }

    // The paths asked of the server since the last call, their last component.
    QStringList requests(bool keep = false) {
        // Reads requests.log, which the server appends to one path per line. Only the file name is
        // kept, so tests can compare names such as "F5.txt".
        QStringList out;
        QFile log(QString::fromStdString((site / "requests.log").string()));
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                if (!line.isEmpty()) out << QString::fromLatin1(line).section('/', -1);
        // Deleting the log makes the next call report only newer requests; keep=true leaves the
        // log for a later call while an import is still running.
        if (!keep) log.remove();
        return out;
    }

    // As the tests use them, tab 0 takes one number, tab 1 a list, tab 2 a range and tab 3 an
    // update.
    void showPage(int index) { find<QTabWidget>("pageimport")->setCurrentIndex(index); }
    void addToList(const QStringList& numbers) {
        showPage(1);
        for (const QString& n : numbers) {
            retype("enumero", n);
            // Each number goes through the page's own add button, so the page's input checks apply
            // to it.
            click("bajoutenumero");
        }
    }
    void range(qint64 first, qint64 last) {
        showPage(2);
        retype("eimpnumerodeb", QString::number(first));
        retype("eimpnumerofin", QString::number(last));
    }

    // Starts a run with `start`, waits for its end inside the progress
    // window, runs `during` first if given, and closes the window.
    void runImport(const std::function<void()>& start,
                   const std::function<void(import::Tfimpquozelt*)>& during = {}) {
        // Fetched before the run so that during() and the wait both use the same window.
        auto* window = page->progressWindow();
        // Armed before start(), which opens the progress window. While the window is up, the
        // handler runs during(), waits up to 20 s for the run to finish, then closes the window
        // with sretour.
        testsupport::onModal("Tfimpquozelt", [&](QDialog*) {
            if (during) during(window);
            EXPECT_TRUE(QTest::qWaitFor([&] { return window->finished(); }, 20000));
            QTest::mouseClick(window->findChild<QPushButton*>("sretour"), Qt::LeftButton);
        });
        start();
    }
    void importClick() {
        runImport([this] { click("bimporter"); });
    }

    QString endMessage() {
        // The text of the last prompt, or empty when none was shown.
        return prompts.calls().isEmpty() ? QString() : prompts.calls().last().text;
    }
    QStringList offers() {
        // One "numzelt|type" string per offer, in site-number order.
        return tableRows("select * from offre order by o_numzelt", {"o_numzelt", "o_type"});
    }
    QStringList leftInFolder() {
        QDir d(folder);
        // Finds downloads left behind, whole or partial, and directories with such names; the
        // result is empty after a clean run.
        return d.entryList({"*.txt", "*.txt.*"}, QDir::Files | QDir::Dirs);
    }
};

// Read from the last byte to the first, the k-th byte read minus k.
TEST(RedirectionFile, UnscramblesFromTheLastByteWithAGrowingOffset) {
    EXPECT_EQ(import::unscramble(""), "");
    // For "db": 'b' minus 1 is 'a', then 'd' minus 2 is 'b'.
    EXPECT_EQ(import::unscramble("db"), "ab");
    // 1 minus 1 is 0, with nothing carried into the next byte.
    EXPECT_EQ(import::unscramble(QByteArray("\x01", 1)), QString(QChar(0))) << "no borrow";
    // 0 minus 1 wraps around to 0xFF.
    EXPECT_EQ(import::unscramble(QByteArray("\x00", 1)), QString(QChar(0xFF))) << "modulo 256";
    const QString address = "http://www.quozelt.fr/pvd";
    EXPECT_EQ(import::unscramble(scrambled(address)), address);
}

TEST_F(ImportRunTest, ASelectionFetchesEachEntryInOrderAndImportsIt) {
    serve("F5.txt", offerRecord(5));
    serve("F7.txt", offerRecord(7, "Satisfait ou remboursé"));
    addToList({"5", "005", "x", "7"});
    // "x" is rejected and "005" enters as 5, so 5 is listed twice.
    EXPECT_EQ(find<QListWidget>("ListBox1")->count(), 3) << "\"x\" is not added, \"005\" is 5";
    QSignalSpy imported(page.get(), &import::ImportPage::offersImported);
    QSignalSpy origin(page.get(), &import::ImportPage::originChosen);

    importClick();

    // The redirection file comes first, then each entry in list order; 5 is fetched twice because
    // it is listed twice.
    EXPECT_EQ(requests(), QStringList({"quozelts.txt", "F5.txt", "F5.txt", "F7.txt"}));
    // The second fetch of 5 still leaves a single row. The type word "1er produit remboursé" gives
    // ODR, and "Satisfait ou remboursé" gives SOR.
    EXPECT_EQ(offers(), QStringList({"5|ODR", "7|SOR"}));
    ASSERT_FALSE(prompts.calls().isEmpty());
    EXPECT_EQ(prompts.calls().last().kind, Kind::Information);
    EXPECT_EQ(prompts.calls().last().caption, QString::fromUtf8("Opération terminée"));
    // The count is of entries imported, 3, not of distinct offers.
    EXPECT_EQ(endMessage(),
              QString::fromUtf8("Telechargement terminée:3 offres ont été importées"));
    EXPECT_EQ(imported.count(), 1);
    ASSERT_EQ(origin.count(), 1);
    // originChosen carries false for the French origin and is emitted once for the run.
    EXPECT_EQ(origin[0][0].toBool(), false);
    EXPECT_TRUE(leftInFolder().isEmpty()) << leftInFolder().join(' ').toStdString();
    // The stop button is hidden once the run has ended.
    EXPECT_FALSE(page->progressWindow()->findChild<QPushButton*>("barretfermer")->isVisible());

    click("bvideliste");
    EXPECT_EQ(find<QListWidget>("ListBox1")->count(), 0);
}

// Every row of the retry table, number by number: 100 written, 101 missing
// after a written record, 102 empty, 103 missing after a record not written,
// 104 of a type not taken.
TEST_F(ImportRunTest, ARangeRetriesAsTheTableSays) {
    serve("F100.txt", offerRecord(100));
    serve("F102.txt", "");
    // A type word this run does not take.
    serve("F104.txt", offerRecord(104, "Bon plan 2 pour 1"));
    range(100, 104);
    importClick();
    // 101 is asked for once, while 102 and 103 are asked for twice each.
    EXPECT_EQ(requests(), QStringList({"quozelts.txt", "F100.txt", "F101.txt", "F102.txt",
                                       "F102.txt", "F103.txt", "F103.txt", "F104.txt"}));
    EXPECT_EQ(offers(), QStringList({"100|ODR"}));
    EXPECT_EQ(endMessage(),
              QString::fromUtf8("Telechargement terminée:1 offres ont été importées"));
    EXPECT_TRUE(leftInFolder().isEmpty()) << leftInFolder().join(' ').toStdString();

    struct Case {
        qint64 first, last;
        QStringList fetched;
        const char* why;
    } cases[] = {
        {200, 200, {"F200.txt"}, "the first number of a range is fetched at most once"},
        {201, 202, {"F201.txt", "F202.txt", "F202.txt"}, "later ones get their retry"},
        {120, 100, {}, "first above last: nothing is fetched"},
    };
    // None of these numbers is served, so each run imports nothing.
    for (const Case& c : cases) {
        prompts.clear();
        range(c.first, c.last);
        importClick();
        EXPECT_EQ(requests(), c.fetched) << c.why; // the base address is kept
        EXPECT_EQ(endMessage(),
                  QString::fromUtf8("Telechargement terminée:0 offres ont été importées"));
    }
    // The first info line is empty after these runs.
    EXPECT_EQ(find<QLabel>("labinfo1")->text(), QString());
}

// Site number 0 belongs to offers typed by hand, and o_numzelt holds six
// digits: such records are counted as refused, not fetched again, and the
// run goes on.
TEST_F(ImportRunTest, RecordsWithASiteNumberOutOfRangeAreRefusedAndCounted) {
    // A hand-typed offer with site number 0, which the refused record 0 must leave alone.
    ASSERT_TRUE(db().runStatement("INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_numzelt) "
                                  "VALUES (1,\"ODR\",\"A LA MAIN\",0)"));
    serve("F300.txt", offerRecord(0));
    serve("F301.txt", offerRecord(-5));
    serve("F302.txt", offerRecord(1234567));
    serve("F303.txt", offerRecord(303));
    range(300, 303);
    importClick();
    // Each refused number is asked for once: a refusal is not retried.
    EXPECT_EQ(requests(),
              QStringList({"quozelts.txt", "F300.txt", "F301.txt", "F302.txt", "F303.txt"}));
    // "0|ODR" is the hand-typed row, unchanged, as the next check confirms through its brand.
    EXPECT_EQ(offers(), QStringList({"0|ODR", "303|ODR"}));
    EXPECT_EQ(tableRows("select * from offre where o_nuoffre=1", {"o_marque"}),
              QStringList({"A LA MAIN"}));
    // Refusals get their own line after the import count.
    EXPECT_EQ(endMessage(), QString::fromUtf8("Telechargement terminée:1 offres ont été importées\n"
                                              "3 fiches refusées : numéro d'offre du site égal à "
                                              "0, négatif ou de plus de 6 chiffres."));
    EXPECT_TRUE(leftInFolder().isEmpty()) << leftInFolder().join(' ').toStdString();

    // One number on tab 0 gives the same refusal, now in its singular form.
    prompts.clear();
    showPage(0);
    retype("eNuoffre", "300");
    importClick();
    EXPECT_TRUE(endMessage().endsWith(QString::fromUtf8(
        "\n1 fiche refusée : numéro d'offre du site égal à 0, négatif ou de plus de 6 chiffres.")))
        << endMessage().toStdString();
}

TEST_F(ImportRunTest, AnUpdateRunGoesFromTheNewestOfferToTheIndexRecord) {
    // The index record's first field, 949, is the newest site number.
    serve("pvd.txt", importtest::record({"949"}));
    for (int n : {947, 948, 949})
        serve(qPrintable(QString("F%1.txt").arg(n)), offerRecord(n));
    showPage(3);
    importClick();
    // With no French offers stored, the run starts at 947 and goes up to 949.
    EXPECT_EQ(requests(),
              QStringList({"quozelts.txt", "pvd.txt", "F947.txt", "F948.txt", "F949.txt"}))
        << "a French update of an empty table starts at 947";
    EXPECT_EQ(offers(), QStringList({"947|ODR", "948|ODR", "949|ODR"}));

    importClick();
    EXPECT_EQ(requests(), QStringList({"pvd.txt"})) << "nothing newer than 949";

    // Belgian: its own redirection file, its own highest number, "B" files.
    serve("B1.txt", offerRecord(1));
    // The Belgian index record now gives 1.
    serve("pvd.txt", importtest::record({"1"}));
    // Switching origin makes the next run read the Belgian redirection file, bquozelt.txt.
    page->setBelgianOrigin(true);
    QSignalSpy origin(page.get(), &import::ImportPage::originChosen);
    importClick();
    EXPECT_EQ(requests(), QStringList({"bquozelt.txt", "pvd.txt", "B1.txt"}));
    // The Belgian record is stored with type BOD beside the French ones.
    EXPECT_EQ(offers(), QStringList({"1|BOD", "947|ODR", "948|ODR", "949|ODR"}));
    ASSERT_EQ(origin.count(), 1);
    EXPECT_EQ(origin[0][0].toBool(), true);

    // An index record that cannot be fetched: nothing more.
    unserve("pvd.txt");
    prompts.clear();
    importClick();
    // Without the index record, the run asks for nothing else and imports nothing.
    EXPECT_EQ(requests(), QStringList({"pvd.txt"}));
    EXPECT_EQ(endMessage(),
              QString::fromUtf8("Telechargement terminée:0 offres ont été importées"));
}

// Checks through prepareRun, without fetching anything, how the update's first number follows the
// stored offers.
TEST_F(ImportRunTest, TheUpdateStartsAfterTheHighestSiteNumberOfTheOrigin) {
    struct Case {
        QStringList stored; // "type numzelt"
        bool belgian;
        qint64 first;
    } cases[] = {
        {{}, false, 947},
        {{}, true, 1},
        {{"ODR 1200"}, false, 1201},
        {{"ODR 12"}, false, 947},
        {{"ODR 1200", "BSR 2000"}, false, 2001}, // French takes Belgian numbers too
        {{"ODR 1200", "BSR 30"}, true, 31},
        {{"ODR 1200", "BA 5000", "BZZ 6000"}, true, 1}, // not Belgian types
    };
    // French starts after the highest o_numzelt stored, BSR rows included, but never below 947.
    // Belgian counts BSR but not BA or BZZ, and with no counted row it starts at 1.
    for (const Case& c : cases) {
        // Each case starts from an empty offre table.
        ASSERT_TRUE(db().runStatement("delete from offre"));
        int n = 0;
        for (const QString& o : c.stored)
            ASSERT_TRUE(db().runStatement(
                QString("INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_numzelt) VALUES "
                        "(%1,\"%2\",\"M\",%3)")
                    .arg(++n)
                    .arg(o.section(' ', 0, 0), o.section(' ', 1))));
        page->setBelgianOrigin(c.belgian);
        showPage(3);
        RunPlan plan;
        ASSERT_TRUE(page->prepareRun(plan));
        EXPECT_EQ(plan.mode, import::RunMode::Update);
        EXPECT_EQ(plan.first, c.first) << c.stored.join(',').toStdString() << c.belgian;
    }
}

TEST_F(ImportRunTest, InputsThatGiveNothingToFetchStartNoRun) {
    RunPlan plan;
    showPage(0);
    // Empty, containing a letter, or with a leading space: none of these gives a number.
    for (const char* text : {"", "12a", " 12"}) {
        retype("eNuoffre", text);
        EXPECT_FALSE(page->prepareRun(plan)) << text;
    }
    showPage(1);
    EXPECT_FALSE(page->prepareRun(plan)) << "an empty list";
    for (auto [first, last] : {std::pair{"", "5"}, std::pair{"5", "x"}}) {
        // Switches to the range tab before both fields are overwritten.
        range(0, 0);
        retype("eimpnumerodeb", first);
        retype("eimpnumerofin", last);
        EXPECT_FALSE(page->prepareRun(plan)) << first << "-" << last;
    }
    // The run's options come from the boxes.
    find<QCheckBox>("chSor")->setChecked(false);
    page->setBelgianOrigin(true);
    range(3, 4);
    ASSERT_TRUE(page->prepareRun(plan));
    EXPECT_TRUE(plan.options.belgian);
    EXPECT_TRUE(plan.options.acceptOdr);
    EXPECT_FALSE(plan.options.acceptSor);
    EXPECT_TRUE(plan.options.acceptPartial);
    // prepareRun only plans the run, so nothing is fetched.
    EXPECT_EQ(requests(), QStringList());
}

TEST_F(ImportRunTest, ImporterNeedsAnOriginEnterDoesNotAndLeavesIt) {
    // Replaces SetUp's page, which is destroyed, with one whose origin has never been set.
    page = std::make_unique<import::ImportPage>(services()); // neither origin checked
    page->setHosts(localHosts());
    page->show();
    serve("F5.txt", offerRecord(5));
    retype("eNuoffre", "5");
    QSignalSpy imported(page.get(), &import::ImportPage::offersImported);
    QSignalSpy origin(page.get(), &import::ImportPage::originChosen);

    click("bimporter");
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].kind, Kind::Warning);
    EXPECT_EQ(prompts.calls()[0].caption, "Impossible de continuer");
    // bimporter refuses to run with no origin chosen and fetches nothing.
    EXPECT_EQ(prompts.calls()[0].text, "il faut choisir entre les offres belges et francaises");
    EXPECT_EQ(imported.count(), 0);
    EXPECT_EQ(requests(), QStringList());

    // Return in the number field starts a run all the same.
    runImport([this] { QTest::keyClick(find<QLineEdit>("eNuoffre"), Qt::Key_Return); });
    EXPECT_EQ(requests(), QStringList({"quozelts.txt", "F5.txt"}));
    EXPECT_EQ(offers(), QStringList({"5|ODR"})) << "French when no origin is checked";
    EXPECT_EQ(imported.count(), 1);
    // That run picks French without emitting originChosen.
    EXPECT_EQ(origin.count(), 0);
}

// The redirection file is read once per origin and application run, and
// only when it gave an address.
TEST_F(ImportRunTest, TheBaseAddressIsKeptPerOriginOnceARedirectionGaveOne) {
    serve("F5.txt", offerRecord(5));
    serve("B5.txt", offerRecord(5));
    // With no redirection file, the French host's default base is used instead.
    unserve("quozelts.txt");
    showPage(0);
    retype("eNuoffre", "5");
    importClick();
    EXPECT_EQ(requests(), QStringList({"quozelts.txt", "F5.txt"})) << "the default base serves";
    EXPECT_EQ(offers(), QStringList({"5|ODR"}));
    // An empty file gives no address, so it is read again on the next run.
    serve("quozelts.txt", "");
    importClick();
    EXPECT_EQ(requests(), QStringList({"quozelts.txt", "F5.txt"})) << "an empty one gives nothing";
    serve("quozelts.txt", scrambled(local("/files")));
    // A readable file gives an address, so it is read this once.
    importClick();
    EXPECT_EQ(requests(), QStringList({"quozelts.txt", "F5.txt"}));
    importClick();
    // Later runs reuse that address without asking again.
    EXPECT_EQ(requests(), QStringList({"F5.txt"}));
    page->setBelgianOrigin(true);
    importClick();
    // Belgian keeps its own base, so its redirection file is read on its first run.
    EXPECT_EQ(requests(), QStringList({"bquozelt.txt", "B5.txt"}));
    importClick();
    EXPECT_EQ(requests(), QStringList({"B5.txt"}));
}

TEST_F(ImportRunTest, ArreterEndsTheRunDuringASlowDownload) {
    // The site sits under /slow and the publisher at /none, so the default base on the slow host
    // is used.
    page->setHosts(hostsAt(local("/slow"), local("/none")));
    addToList({"5", "6"});
    QElapsedTimer waited;
    runImport([this] { click("bimporter"); },
              [&](import::Tfimpquozelt* w) {
                  // The download of 5 is under way.
                  EXPECT_TRUE(QTest::qWaitFor([&] { return requests(true).contains("F5.txt"); }));
                  QTest::qWait(200);
                  EXPECT_TRUE(w->running());
                  // Closing waits for the end of the run.
                  QTest::mouseClick(w->findChild<QPushButton*>("sretour"), Qt::LeftButton);
                  EXPECT_TRUE(w->isVisible());
                  EXPECT_TRUE(w->running());
                  waited.start();
                  // barretfermer stops the run within 2.5 s, without waiting for the download to
                  // finish.
                  QTest::mouseClick(w->findChild<QPushButton*>("barretfermer"), Qt::LeftButton);
                  EXPECT_TRUE(QTest::qWaitFor([w] { return w->finished(); }, 5000));
                  EXPECT_LT(waited.elapsed(), 2500);
                  EXPECT_FALSE(w->isVisible()) << "closed once its message was seen";
              });
    // 6 is never asked for.
    EXPECT_EQ(requests(), QStringList({"quozelts.txt", "F5.txt"}));
    EXPECT_EQ(endMessage(),
              QString::fromUtf8("Telechargement terminée:0 offres ont été importées"));
    EXPECT_TRUE(leftInFolder().isEmpty()) << leftInFolder().join(' ').toStdString();
}

// A site that stalls: the window names the number under way and counts the
// seconds of waiting; "Arreter" still ends the run at once.
TEST_F(ImportRunTest, AStalledDownloadShowsItsNumberAndTheWaitEverySecond) {
    page->setHosts(hostsAt(local("/slow"), local("/none")));
    range(205, 206);
    runImport([this] { click("bimporter"); },
              [&](import::Tfimpquozelt* w) {
                  // labinfo1 names the number under way, and labinfo2 shows the waiting time.
                  auto* line1 = w->findChild<QLabel*>("labinfo1");
                  auto* line2 = w->findChild<QLabel*>("labinfo2");
                  EXPECT_TRUE(QTest::qWaitFor(
                      [&] {
                          return line1->text() ==
                                 QString::fromUtf8("Téléchargement de l'offre 205 en cours...");
                      },
                      5000))
                      << line1->text().toStdString();
                  QStringList seen;
                  QElapsedTimer clock;
                  clock.start();
                  while (clock.elapsed() < 2600) {
                      // Records each new text of labinfo2. value() at index -1 gives an empty
                      // string, so the very first text is recorded too.
                      if (seen.value(seen.size() - 1) != line2->text()) seen << line2->text();
                      QTest::qWait(20);
                  }
                  // The 1 s and 2 s texts appear one right after the other.
                  EXPECT_EQ(seen.mid(seen.indexOf("En attente du site depuis 1 s"), 2),
                            QStringList(
                                {"En attente du site depuis 1 s", "En attente du site depuis 2 s"}))
                      << seen.join('|').toStdString();
                  EXPECT_EQ(line1->text(),
                            QString::fromUtf8("Téléchargement de l'offre 205 en cours..."));
                  QElapsedTimer waited;
                  waited.start();
                  QTest::mouseClick(w->findChild<QPushButton*>("barretfermer"), Qt::LeftButton);
                  EXPECT_TRUE(QTest::qWaitFor([w] { return w->finished(); }, 5000));
                  EXPECT_LT(waited.elapsed(), 2500);
              });
    // Stopping during 205 means 206 is never asked for.
    EXPECT_FALSE(requests().contains("F206.txt"));
}

TEST_F(ImportRunTest, AServerThatIsDownEndsTheRunWithNothing) {
    // A port that nothing listens on.
    const QString down = QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedPort());
    page->setHosts(hostsAt(down, down));
    range(1, 3);
    importClick();
    // The run ends naming 3, the last number of the range.
    EXPECT_EQ(find<QLabel>("labinfo1")->text(),
              QString::fromUtf8("Téléchargement non effectuée offre:3"));
    EXPECT_EQ(find<QLabel>("labinfo2")->text(), QString());
    EXPECT_EQ(endMessage(),
              QString::fromUtf8("Telechargement terminée:0 offres ont été importées"));
    EXPECT_EQ(offers(), QStringList());
}

TEST_F(ImportRunTest, ARecordThatCannotBeWrittenEndsTheRunWithAMessage) {
    serve("F5.txt", offerRecord(5));
    serve("F6.txt", offerRecord(6));
    serve("F7.txt", offerRecord(7));
    // A directory with the downloaded file's name blocks writing that file.
    QDir(folder).mkdir("F6.txt"); // where the record would go
    addToList({"5", "6", "7"});
    importClick();
    EXPECT_EQ(offers(), QStringList({"5|ODR"}));
    // 6 and 7 are never asked for.
    EXPECT_EQ(requests(), QStringList({"quozelts.txt", "F5.txt"}));
    ASSERT_FALSE(prompts.calls().isEmpty());
    const auto& box = prompts.calls().last();
    EXPECT_EQ(box.kind, Kind::Error);
    EXPECT_EQ(box.caption, QString::fromUtf8("Opération Impossible"));
    EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(
        "Le fichier téléchargé n'a pas pu être enregistré dans le dossier des données")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("F6.txt"));
    // The message also gives the count imported before the failure.
    EXPECT_TRUE(box.text.contains(QString::fromUtf8("1 offres ont été importées")));
    // Only the blocking directory remains.
    EXPECT_EQ(leftInFolder(), QStringList({"F6.txt"})) << "nothing half-written beside it";
}

} // namespace
