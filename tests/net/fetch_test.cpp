// HTTP GET into a file against a real server on 127.0.0.1.

#include "net/background.h"
#include "net/fetch.h"
#include "netfixture.h"
#include "support/smalldisk.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// One HTTP server and its served folder are shared by the whole suite, built once in
// SetUpTestSuite and deleted in TearDownTestSuite. Each test has its own dir_, which holds the
// target file the fetches write.
class FetchTest : public ::testing::Test {
protected:
    // The served folder and its file are written before the server process starts on that folder.
    static void SetUpTestSuite() {
        nettest::ensureApp();
        root_ = new testsupport::TempDir;
        writeFile(*root_ / "F1234.txt", "1234#x#2008-12-31#MARQUE\r\n");
        server_ = new testsupport::ServerProcess(nettest::httpServer(root_->path()));
    }
    static void TearDownTestSuite() {
        // The server is deleted before the folder it serves.
        delete server_;
        delete root_;
    }
    static QString url(const std::string& path) {
        return QString::fromStdString("http://127.0.0.1:" + std::to_string(server_->port()) + path);
    }
    // Files of the target's folder other than the target: a temporary file
    // left behind would show here.
    std::vector<std::string> strays() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (e.path().filename() != "target.txt") names.push_back(e.path().filename());
        return names;
    }
    // Lies inside dir_, so strays() lists everything beside it.
    QString target() const { return QString::fromStdString((dir_ / "target.txt").string()); }

    // These are raw pointers because the suite-wide setup and teardown create and delete them.
    static testsupport::TempDir* root_;
    static testsupport::ServerProcess* server_;
    testsupport::TempDir dir_;
};
// They stay null until SetUpTestSuite runs. Static members need these definitions outside the
// class.
testsupport::TempDir* FetchTest::root_ = nullptr;
testsupport::ServerProcess* FetchTest::server_ = nullptr;

TEST_F(FetchTest, OnlyAWhole2xxBodyReplacesTheTarget) {
    ASSERT_GT(server_->port(), 0);
    // The limit is 1048576 bytes. "/big/1048576" is exactly at the limit and succeeds, while
    // "/big/1048577" is one byte over and fails. A 1500000-byte stream must fail the same way.
    net::FetchLimits limits; // 1 MB
    struct Case {
        std::string path;
        bool ok;
        std::string body;      // when ok
        std::string errorPart; // when not
    } cases[] = {
        {"/files/F1234.txt", true, "1234#x#2008-12-31#MARQUE\r\n", ""},
        {"/status/204", true, "", ""},
        {"/to/files/F1234.txt", true, "1234#x#2008-12-31#MARQUE\r\n", ""},
        {"/big/1048576", true, std::string(1048576, 'x'), ""},
        {"/files/F9.txt", false, "", "404"},
        {"/status/500", false, "", "500"},
        {"/status/302", false, "", "302"}, // a redirection without an address
        {"/to-file", false, "", "rotocol"},
        {"/loop/0", false, "", "redirect"},
        {"/big/1048577", false, "", "larger than 1048576"},
        {"/stream/1500000", false, "", "larger than 1048576"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each pass starts from "old record". A success must replace it with the body, and a
        // failure must leave it untouched.
        writeFile(dir_ / "target.txt", "old record");
        net::Result r = net::fetchFile(url(c.path), target(), nullptr, limits);
        EXPECT_EQ(r.ok(), c.ok) << r.error.toStdString();
        // None of these cases has a local file problem, so any failure must be reported as the
        // transfer's fault.
        EXPECT_NE(r.status, net::Status::FileError);
        if (c.ok) {
            EXPECT_EQ(readFile(dir_ / "target.txt"), c.body);
        } else {
            EXPECT_EQ(readFile(dir_ / "target.txt"), "old record");
            // The expected part is a substring, so "rotocol" matches "Protocol" and "protocol"
            // alike.
            EXPECT_NE(r.error.indexOf(QString::fromStdString(c.errorPart)), -1)
                << r.error.toStdString();
        }
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(strays().empty()) << strays().front();
    }
}

// No target exists beforehand, so the check is that a refused scheme creates none.
TEST_F(FetchTest, OtherSchemesAreRefusedBeforeAnyTransfer) {
    writeFile(dir_ / "secret.txt", "local");
    // The ftp address points at the HTTP server's own port, so a live listener is there.
    for (QString address : {QString::fromStdString("file://" + (dir_ / "secret.txt").string()),
                            QStringLiteral("ftp://127.0.0.1:%1/x").arg(server_->port()),
                            QStringLiteral("gopher://127.0.0.1/")}) {
        SCOPED_TRACE(address.toStdString());
        net::Result r = net::fetchFile(address, target());
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(fs::exists(dir_ / "target.txt"));
    }
}

// The refusal is the fetcher's own: an address of another scheme never
// reaches a file or a server, whatever would answer there.
TEST_F(FetchTest, FileAndFtpAddressesAreRefusedByTheFetcherItself) {
    writeFile(dir_ / "secret.txt", "local");
    const QString secret = QString::fromStdString((dir_ / "secret.txt").string());
    // Nothing listens on this port. An error mentioning a connection would mean the fetcher tried
    // to reach it.
    const QString closed = QString::number(testsupport::closedPort());
    for (const QString& address :
         {"file://" + secret, "FILE://" + secret, "file://localhost" + secret,
          "ftp://127.0.0.1:" + closed + "/F1234.txt", "FTP://127.0.0.1:" + closed + "/x",
          "ftps://127.0.0.1:" + closed + "/x", "dict://127.0.0.1:" + closed + "/x"}) {
        SCOPED_TRACE(address.toStdString());
        writeFile(dir_ / "target.txt", "old record");
        net::Result r = net::fetchFile(address, target());
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.status, net::Status::FileError);
        // libcurl's words for a scheme it was told not to speak, not a
        // failed read or connection.
        EXPECT_TRUE(r.error.contains("rotocol") && r.error.contains("disabled"))
            << r.error.toStdString();
        EXPECT_EQ(readFile(dir_ / "target.txt"), "old record");
    }
}

TEST_F(FetchTest, AServerThatIsDownFailsAtOnce) {
    QElapsedTimer clock;
    clock.start();
    net::Result r = net::fetchFile(
        QStringLiteral("http://127.0.0.1:%1/F1.txt").arg(testsupport::closedPort()), target());
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.isEmpty());
    // A refused connection must fail within 5 s, not wait out a timeout.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(fs::exists(dir_ / "target.txt"));
}

TEST_F(FetchTest, AFolderThatCannotBeWrittenIsTheFilesFault) {
    // The "none" subfolder is never created, so the file cannot be opened. That is reported as
    // FileError, not as a network failure.
    net::Result r = net::fetchFile(url("/files/F1234.txt"),
                                   QString::fromStdString((dir_ / "none" / "F.txt").string()));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, net::Status::FileError);
}

// A record that cannot be written whole (a full disk) is the file's fault and
// leaves the old one, not an empty file in its place.
TEST_F(FetchTest, AFullDiskLeavesTheTargetAsItWas) {
    // A 64 KB disk. REQUIRE_MOUNTED comes before any use of it.
    testsupport::SmallDisk disk(64 * 1024);
    REQUIRE_MOUNTED(disk);
    writeFile(disk / "F1234.txt", "old record");
    // The old record is written before the disk is filled, so it exists while no room is left for
    // the new body.
    disk.fill();
    net::Result r = net::fetchFile(url("/files/F1234.txt"),
                                   QString::fromStdString((disk / "F1234.txt").string()));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, net::Status::FileError);
    // The system's text for running out of space must reach the error message.
    EXPECT_TRUE(r.error.contains("No space left on device")) << r.error.toStdString();
    EXPECT_EQ(readFile(disk / "F1234.txt"), "old record");
}

// The window's form: events keep flowing while the body trickles in, and a
// stop ends the transfer long before the network would.
TEST_F(FetchTest, AStopEndsASlowTransferPromptlyWhileEventsFlow) {
    writeFile(dir_ / "target.txt", "old record");
    net::Background background;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Ticks every 50 ms. Reaching 20 ticks means at least 1000 ms of timer events were handled
    // while run() was working.
    ticker.start(50);
    QElapsedTimer sinceStop;
    // The stop is issued from a timer during run(), so it only happens if run() keeps the caller's
    // events flowing.
    QTimer::singleShot(1500, [&] {
        sinceStop.start();
        background.stop();
    });
    net::Result r = background.run(net::fetchJob(url("/slow"), target()));
    // The transfer must end less than 2000 ms after the stop.
    EXPECT_LT(sinceStop.elapsed(), 2000);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, net::Status::Stopped);
    EXPECT_GE(ticks, 20);
    EXPECT_EQ(readFile(dir_ / "target.txt"), "old record");
    // A stopped transfer leaves neither a changed target nor a temporary file behind it.
    EXPECT_TRUE(strays().empty());
}

TEST_F(FetchTest, FinishedComesOnTheCallersThread) {
    net::Background background;
    net::Result got;
    bool done = false;
    QObject::connect(&background, &net::Background::finished, [&](const net::Result& r) {
        // The slot must run on the application's main thread, even though the job ran elsewhere.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        got = r;
        done = true;
    });
    ASSERT_TRUE(background.start(net::fetchJob(url("/files/F1234.txt"), target())));
    // A second start while the first job is still busy is refused.
    EXPECT_FALSE(background.start(net::fetchJob(url("/files/F1234.txt"), target())));
    QElapsedTimer clock;
    clock.start();
    // Events are pumped in waits of up to 100 ms, for at most 10 s, until finished arrives.
    while (!done && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_TRUE(got.ok()) << got.error.toStdString();
    EXPECT_FALSE(background.busy());
}

// A stop while destroying the runner does not wait for the network either.
TEST_F(FetchTest, DestroyingTheRunnerStopsItsTransfer) {
    QElapsedTimer clock;
    {
        net::Background background;
        ASSERT_TRUE(background.start(net::fetchJob(url("/slow"), target())));
        // Gives the slow transfer 300 ms to get under way before the runner is destroyed.
        QThread::msleep(300);
        // The clock starts just before the scope ends, so it measures only the destructor.
        clock.start();
    }
    EXPECT_LT(clock.elapsed(), 2000);
    // The destroyed transfer never completed, so no target appears.
    EXPECT_FALSE(fs::exists(dir_ / "target.txt"));
}

} // namespace
