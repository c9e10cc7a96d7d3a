// Damaged and hostile archives: refused cleanly, nothing written outside the target
// folder, no table left half written, no temporary file left behind.

#include "support.h"

#include <climits>

namespace {

// The temporary folder is the sandbox: target and archive inside, sentinels beside them.
class Hostile : public ArchiveTest {
protected:
    fs::path target = dir / "data" / "target";

    void SetUp() override {
        ArchiveTest::SetUp();
        writeBytes(dir / "evil.dbf", "sentinel");
        writeBytes(dir / "data" / "evil.dbf", "sentinel");
        resetTarget();
    }

    void resetTarget() {
        fs::remove_all(target);
        writeBytes(target / "compte.dbf", "old table");
        fs::create_symlink("../evil.dbf", target / "link.dbf");
    }

    // Restores, checks that nothing outside the target changed and what the target holds.
    void restoreExpecting(bool ok, const std::map<std::string, Bytes>& targetAfter) {
        auto outside = [&] {
            auto m = snapshot(dir.path());
            std::erase_if(m, [](auto& kv) { return kv.first.rfind("data/target", 0) == 0; });
            return m;
        };
        auto before = outside();
        EXPECT_EQ(file.restore(archive, target), ok);
        EXPECT_EQ(outside(), before);
        std::map<std::string, Bytes> inTarget;
        for (auto& e : fs::directory_iterator(target))
            inTarget[e.path().filename()] = e.is_symlink() ? "link" : readBytes(e.path());
        EXPECT_EQ(inTarget, targetAfter);
    }

    std::map<std::string, Bytes> untouched() {
        return {{"compte.dbf", "old table"}, {"link.dbf", "link"}};
    }
};

// Only the last component of a name counts, whatever the separator.
TEST_F(Hostile, NamesStayInsideTheTarget) {
    struct Case {
        Bytes name;
        const char* restoredAs; // nullptr: refused
    };
    const Case cases[] = {
        {"../evil.dbf", "evil.dbf"},
        {"..\\..\\evil.dbf", "evil.dbf"},
        {"/tmp/../../evil.dbf", "evil.dbf"},
        {"c:evil.dbf", "evil.dbf"},
        {"c:\\windows\\..\\evil.dbf", "evil.dbf"},
        {"link.dbf", "link.dbf"}, // replaces the link, never writes through it
        {"..", nullptr},
        {".", nullptr},
        {"c:\\data\\..", nullptr},
        {"a/.", nullptr},
        {"c:\\data\\", nullptr},
        {"d:", nullptr},
        {Bytes("evil\0.dbf", 9), nullptr},
        {"c:\\data\\evil\n.dbf", nullptr},
        {"evil\r", nullptr},
        {"\tevil.dbf", nullptr},
        {"evil\x1b[2J.dbf", nullptr},
        {"evil\x7f.dbf", nullptr},
        {"c:\\data\\.palvoritenda-restore", nullptr}, // the staging folder's name
        {"\xc9t\xe9.dbf", "\xc9t\xe9.dbf"},           // ANSI accents are names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetTarget();
        rec.errors.clear();
        writeBytes(
            archive,
            ByteBuilder().header(7, 1).entry(c.name, 0).packed("payload").i32(0).i32(0).bytes());
        auto expected = untouched();
        if (c.restoredAs) expected[c.restoredAs] = "payload";
        restoreExpecting(c.restoredAs != nullptr, expected);
        if (!c.restoredAs) {
            ASSERT_EQ(rec.errors.size(), 1u);
            EXPECT_EQ(rec.errors[0].first, backup::ErrorCode::CannotReadFile);
            EXPECT_EQ(rec.errors[0].second.rfind("Cannot read file: refused name \"", 0), 0u)
                << rec.errors[0].second;
            // Shown escaped: a name cannot forge lines of a message.
            EXPECT_EQ(rec.errors[0].second.find_first_of("\n\r\t\x1b\x7f"), std::string::npos);
        }
        EXPECT_EQ(readBytes(dir / "evil.dbf"), "sentinel");
    }
}

// The data folder is also the program's: an entry named like the lock file, the
// settings or the program would replace them. Only the kinds of file a backup saves
// come back; any other entry is left out and named, and the rest is restored.
TEST_F(Hostile, OnlyTablesIndexesAndMemosAreRestored) {
    const std::map<std::string, Bytes> sentinels = {{"palvoritenda.lck", "the lock"},
                                                    {"PALVORITENDA.PAR", "the settings"},
                                                    {"palvoritenda", "the program"},
                                                    {"notes.txt", "notes"}};
    const struct {
        Bytes name;
        const char* restoredAs; // nullptr: left out
    } cases[] = {
        {"c:\\x\\compte.dbf", "compte.dbf"},
        {"OFFRE.MDX", "OFFRE.MDX"},
        {"d:/y/Offre.Dbt", "Offre.Dbt"},
        {"c:\\x\\palvoritenda.lck", nullptr},
        {"PALVORITENDA.PAR", nullptr},
        {"palvoritenda", nullptr},
        {"notes.txt", nullptr},
        {"offre.dbf.sh", nullptr},
        {"offre.dbfx", nullptr},
        {".dbt", ".dbt"},
    };
    ByteBuilder b;
    b.header(0, std::int32_t(std::size(cases)));
    for (const auto& c : cases)
        b.entry(c.name, 0).stored("from the archive: " + c.name).i32(0);
    writeBytes(archive, b.i32(0).bytes());
    for (const auto& [name, bytes] : sentinels)
        writeBytes(target / name, bytes);

    auto expected = untouched();
    expected.insert(sentinels.begin(), sentinels.end());
    std::vector<std::string> skipped;
    for (const auto& c : cases) {
        if (c.restoredAs)
            expected[c.restoredAs] = "from the archive: " + c.name;
        else
            skipped.push_back(c.name.substr(c.name.find_last_of("\\/") + 1));
    }
    restoreExpecting(true, expected);
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(file.skipped(), skipped);

    // The next restore starts its own list.
    writeBytes(
        archive,
        ByteBuilder().header(0, 1).entry("compte.dbf", 0).stored("again").i32(0).i32(0).bytes());
    expected["compte.dbf"] = "again";
    restoreExpecting(true, expected);
    EXPECT_TRUE(file.skipped().empty());
}

// Broken blocks in the second chunk of a table: the error, and the old table intact.
TEST_F(Hostile, BadBlocksKeepTheOldTable) {
    auto bomb = zlibCompress(Bytes(8 << 20, '\0'));
    auto oneTooMany = zlibCompress(Bytes(16385, 'x'));
    auto valid = zlibCompress(textBytes(16384));
    struct Case {
        const char* what;
        Bytes block; // length and data
        backup::ErrorCode code;
    };
    auto block = [](std::int32_t length, const Bytes& data) {
        return ByteBuilder().i32(length).raw(data).bytes();
    };
    const Case cases[] = {
        {"stored 16385", block(-16385, Bytes(16385, 'x')), backup::ErrorCode::CannotReadArchive},
        {"packed 16385", block(16385, Bytes(16385, 'x')), backup::ErrorCode::CannotReadArchive},
        {"lowest length", block(INT_MIN, Bytes(100, 'x')), backup::ErrorCode::CannotReadArchive},
        {"highest length", block(INT_MAX, Bytes(100, 'x')), backup::ErrorCode::CannotReadArchive},
        {"past the end", block(5000, Bytes(100, 'x')), backup::ErrorCode::CannotReadArchive},
        {"zlib bomb", block(std::int32_t(bomb.size()), bomb), backup::ErrorCode::CompressionError},
        {"inflates to 16385", block(std::int32_t(oneTooMany.size()), oneTooMany),
         backup::ErrorCode::CompressionError},
        {"half a stream", block(std::int32_t(valid.size() / 2), valid.substr(0, valid.size() / 2)),
         backup::ErrorCode::CompressionError},
        {"not zlib", block(300, randomBytes(300)), backup::ErrorCode::CompressionError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec.errors.clear();
        writeBytes(archive, ByteBuilder()
                                .header(40000, 2)
                                .entry("c:\\x\\compte.dbf", 0)
                                .packed(textBytes(16384))
                                .raw(c.block)
                                .i32(0)
                                .entry("c:\\x\\offre.dbf", 0)
                                .stored("abc")
                                .i32(0)
                                .i32(0)
                                .bytes());
        restoreExpecting(false, untouched());
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0].first, c.code);
    }
}

TEST_F(Hostile, DamagedEntriesAreRefused) {
    const std::pair<const char*, Bytes> cases[] = {
        {"huge name", ByteBuilder().header(0, 1).i32(INT_MAX).raw("abc").bytes()},
        {"negative name length",
         ByteBuilder().header(3, 1).i32(-5).entry("x.dbf", 0).stored("abc").i32(0).i32(0).bytes()},
        {"lowest name length", ByteBuilder().header(0, 1).i32(INT_MIN).i32(0).bytes()},
        {"volume out of order", ByteBuilder().header(0, 1).text("NEXT:DISK001").bytes()},
        {"volume skipped", ByteBuilder().header(0, 1).text("NEXT:DISK003").bytes()},
    };
    writeBytes(dir / "a.001", ByteBuilder().mark().i32(0).text("NEXT:DISK001").bytes());
    writeBytes(dir / "a.003", ByteBuilder().mark().i32(0).i32(0).bytes());
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        rec.errors.clear();
        writeBytes(archive, bytes);
        restoreExpecting(false, untouched());
        EXPECT_TRUE(rec.questions.empty());
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0].first, backup::ErrorCode::CannotReadArchive);
    }
}

// Cut anywhere, or damaged after a complete entry, an archive changes nothing in the
// target: not the tables it holds whole, not the ones it holds in part.
TEST_F(Hostile, TruncatedOrDamagedArchivesChangeNothing) {
    auto compte = textBytes(20000), offre = randomBytes(500);
    auto head = ByteBuilder()
                    .header(20500, 3)
                    .entry("c:\\x\\compte.dbf", 0)
                    .packed(compte.substr(0, 16384))
                    .packed(compte.substr(16384))
                    .i32(0)
                    .entry("c:\\x\\offre.dbf", 0)
                    .stored(offre)
                    .i32(0)
                    .bytes();
    auto whole = ByteBuilder().raw(head).entry("c:\\x\\offre.dbt", 0).i32(0).i32(0).bytes();
    writeBytes(target / "offre.dbt", "old memo");
    writeBytes(target / "offre.dbf", "old offers");
    auto before = snapshot(target);
    rec.answer = [](const backup::DiskRequest& r) {
        return fs::exists(r.file) ? backup::Answer::Ok : backup::Answer::Cancel;
    };

    auto expectUnchanged = [&](const Bytes& bytes) {
        writeBytes(archive, bytes);
        try {
            EXPECT_FALSE(file.restore(archive, target));
        } catch (const backup::ArchiveError& e) {
            EXPECT_EQ(e.code(), backup::ErrorCode::CannotReadArchive);
        }
        EXPECT_TRUE(snapshot(target) == before);
    };
    // Every cut in the entries' heads and tails, every few bytes inside the blocks (each
    // failed restore costs a flush to the disk).
    for (std::size_t cut = 0; cut < whole.size();
         cut += cut < 80 || cut + 80 > whole.size() ? 1 : 7) {
        SCOPED_TRACE(cut);
        expectUnchanged(whole.substr(0, cut));
    }
    const std::pair<const char*, Bytes> damage[] = {
        {"bad block mark", ByteBuilder().text("c:\\x\\offre.dbt").i32(0).raw("EC3").i32(0).bytes()},
        {"not zlib", ByteBuilder().entry("offre.dbt", 0).i32(40).raw(randomBytes(40)).bytes()},
        {"oversized block", ByteBuilder().entry("offre.dbt", 0).i32(-16385).bytes()},
        {"hostile name", ByteBuilder().entry("..", 0).stored("x").i32(0).i32(0).bytes()},
        {"name with a newline",
         ByteBuilder().entry("a\nb.dbt", 0).stored("x").i32(0).i32(0).bytes()},
        {"negative name length", ByteBuilder().i32(-1).i32(0).bytes()},
        {"volume missing", ByteBuilder().text("NEXT:DISK002").bytes()},
    };
    for (const auto& [what, tail] : damage) {
        SCOPED_TRACE(what);
        expectUnchanged(head + tail);
    }

    writeBytes(archive, whole);
    ASSERT_TRUE(file.restore(archive, target));
    EXPECT_TRUE(sameBytes(readBytes(target / "compte.dbf"), compte));
    EXPECT_TRUE(sameBytes(readBytes(target / "offre.dbf"), offre));
    EXPECT_EQ(readBytes(target / "offre.dbt"), "");
    EXPECT_EQ(readBytes(target / "link.dbf"), "sentinel"); // still the link, followed
}

} // namespace
