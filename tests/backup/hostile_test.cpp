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
            EXPECT_EQ(rec.errors[0].second, "Cannot read file");
        }
        EXPECT_EQ(readBytes(dir / "evil.dbf"), "sentinel");
    }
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

// Cut anywhere, an archive restores each of its tables whole or not at all.
TEST_F(Hostile, TruncatedArchivesNeverLeaveHalfATable) {
    auto compte = textBytes(20000), offre = randomBytes(500);
    auto whole = ByteBuilder()
                     .header(20500, 2)
                     .entry("c:\\x\\compte.dbf", 0)
                     .packed(compte.substr(0, 16384))
                     .packed(compte.substr(16384))
                     .i32(0)
                     .entry("c:\\x\\offre.dbf", 0)
                     .stored(offre)
                     .i32(0)
                     .i32(0)
                     .bytes();
    fs::remove(target / "link.dbf");
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        writeBytes(target / "compte.dbf", "old table");
        writeBytes(archive, whole.substr(0, cut));
        bool ok = true;
        try {
            ok = file.restore(archive, target);
        } catch (const backup::ArchiveError& e) {
            ok = false;
            EXPECT_EQ(e.code(), backup::ErrorCode::CannotReadArchive);
        }
        EXPECT_FALSE(ok);
        auto c = readBytes(target / "compte.dbf");
        EXPECT_TRUE(c == "old table" || c == compte);
        if (fs::exists(target / "offre.dbf")) {
            EXPECT_TRUE(sameBytes(readBytes(target / "offre.dbf"), offre));
        }
        for (auto& e : fs::directory_iterator(target))
            EXPECT_TRUE(e.path().filename() == "compte.dbf" || e.path().filename() == "offre.dbf")
                << e.path();
        fs::remove(target / "offre.dbf");
    }
    writeBytes(archive, whole);
    ASSERT_TRUE(file.restore(archive, target));
    EXPECT_TRUE(sameBytes(readBytes(target / "offre.dbf"), offre));
}

} // namespace
