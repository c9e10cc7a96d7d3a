/*
 * Checks the archive writer against the layout read back by the test's own parser. The tests cover
 * the exact bytes of a small archive, 16384-byte chunking, stored versus compressed blocks, and
 * which files a set of patterns selects. They also cover how volumes split against maxSize, and
 * that cancelling, stopping or a failed write leaves any older archive as it was. The Writer
 * fixture keeps tables in a Data folder and backs them up with three patterns into ArchiveTest's
 * archive; volumes() parses each existing volume from the first on. The last tests show that
 * neither thread count nor encoder changes the bytes or stops any block inflating alone with zlib.
 */
#include "support.h"

namespace {

// Archive entry names are the lower-cased full paths. The cast keeps tolower defined for bytes
// above 127.
std::string lower(std::string s) {
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class Writer : public ArchiveTest {
protected:
    fs::path data = dir / "Data";

    void SetUp() override {
        ArchiveTest::SetUp();
        fs::create_directories(data);
    }
    bool backupTables() {
        // Patterns are applied in this order: dbf, then mdx, then dbt.
        return file.backup({data / "*.dbf", data / "*.mdx", data / "*.dbt"}, archive);
    }
    std::vector<Volume> volumes() {
        std::vector<Volume> out;
        // Volume n is read while volumePath(archive, n) exists. Only the first volume starts with
        // the header, so n == 1 picks the parser mode.
        for (int n = 1; fs::exists(backup::volumePath(archive, n)); ++n)
            out.push_back(parseVolume(readBytes(backup::volumePath(archive, n)), n == 1));
        return out;
    }
};

TEST_F(Writer, WritesTheLayoutByteForByte) {
    auto text = textBytes(20000), noise = randomBytes(16384);
    writeBytes(data / "Compte.DBF", text);
    writeBytes(data / "offre.dbf", noise);
    setMtime(data / "Compte.DBF", localTime(2023, 5, 17, 14, 32, 11));
    setMtime(data / "offre.dbf", localTime(1999, 12, 31, 23, 59, 58));
    file.options.compressionLevel = backup::clMax;

    ASSERT_TRUE(backupTables());

    ByteBuilder expected;
    // Compte.DBF's 20000 bytes make one full chunk and one of 3616, both compressible; the 16384
    // random bytes make one stored chunk. Each entry ends its blocks with a zero, and one more
    // zero ends the volume. Its 11 seconds are expected as 10 because the stamp keeps two-second
    // steps, while 58 is even and stays.
    expected.header(20000 + 16384, 2)
        .entry(lower((data / "Compte.DBF").string()), dosStamp(2023, 5, 17, 14, 32, 10))
        .packed(text.substr(0, 16384))
        .packed(text.substr(16384))
        .i32(0)
        .entry(lower((data / "offre.dbf").string()), dosStamp(1999, 12, 31, 23, 59, 58))
        .stored(noise)
        .i32(0)
        .i32(0);
    EXPECT_TRUE(sameBytes(readBytes(archive), expected.bytes()));
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(Writer, CutsFilesIntoChunksOf16384) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> chunks;
    };
    // Size 0 gives an entry with no blocks. One byte past a multiple of 16384 gives a trailing
    // one-byte chunk.
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {16384, {16384}},
        {16385, {16384, 1}},
        {3 * 16384 + 7, {16384, 16384, 16384, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Seeding by size makes each case's text differ. The same archive path is overwritten each
        // round.
        auto content = textBytes(c.size, unsigned(c.size));
        writeBytes(data / "t.dbf", content);
        ASSERT_TRUE(backupTables());
        auto v = volumes();
        ASSERT_EQ(v.size(), 1u);
        ASSERT_EQ(v[0].entries.size(), 1u);
        const auto& e = v[0].entries[0];
        EXPECT_EQ(e.mark, Bytes("EC2\0", 4));
        Bytes joined;
        std::vector<std::size_t> sizes;
        for (const auto& b : e.blocks) {
            // Text always shrinks, so every block here is compressed.
            EXPECT_GT(b.length, 0);
            auto chunk = inflateBlock(b);
            sizes.push_back(chunk.size());
            joined += chunk;
        }
        EXPECT_EQ(sizes, c.chunks);
        EXPECT_TRUE(sameBytes(joined, content));
        EXPECT_TRUE(v[0].endMark);
    }
}

TEST_F(Writer, StoresRandomChunksAndCompressesZeros) {
    auto noise = randomBytes(16384);
    // A random chunk followed by a zero chunk: the first cannot shrink and is stored as -16384,
    // while the second deflates to under 100 bytes.
    writeBytes(data / "t.dbf", noise + Bytes(16384, '\0'));
    ASSERT_TRUE(backupTables());
    auto v = volumes();
    const auto& blocks = v[0].entries[0].blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].length, -16384);
    EXPECT_TRUE(sameBytes(blocks[0].data, noise));
    EXPECT_GT(blocks[1].length, 0);
    EXPECT_LT(blocks[1].length, 100);
    EXPECT_TRUE(sameBytes(inflateBlock(blocks[1]), Bytes(16384, '\0')));
}

TEST_F(Writer, TakesEachMatchingFileOncePatternByPattern) {
    // A name no restore would write back is left out rather than spoil the archive.
    for (auto name : {"b.DBF", "a.dbf", "A.DBF", ".hidden.dbf", "z.Mdx", "m.dbt", "notes.txt",
                      "line\nbreak.dbf"})
        writeBytes(data / name, name);
    // A folder whose name matches must not become an entry.
    fs::create_directories(data / "folder.dbf");
    archive = data / "save.dbf"; // the archive itself matches and is left out

    // The expected list groups files by pattern in the order given and sorts them within each.
    // *.dbt yields m.dbt, and *.DBF already takes .hidden.dbf, a.dbf and b.dbf, so *.dbf adds
    // nothing. notes.txt, the line-break name, the folder and the archive are absent.
    ASSERT_TRUE(
        file.backup({data / "*.dbt", data / "*.DBF", data / "*.mdx", data / "*.dbf"}, archive));

    auto v = volumes();
    std::vector<std::string> names;
    for (const auto& e : v[0].entries)
        names.push_back(fs::path(e.name).filename().string());
    // "A.DBF" lower-cases to the name of "a.dbf": one entry for both.
    EXPECT_EQ(names, (std::vector<std::string>{"m.dbt", ".hidden.dbf", "a.dbf", "b.dbf", "z.mdx"}));
    // The count in the header agrees with the number of entries.
    EXPECT_EQ(v[0].count, 5);
}

TEST_F(Writer, SplitsVolumesBelowTheSizeLimit) {
    // Random bytes are stored: about 3 MB of archive, so three volumes.
    auto big = randomBytes(3'000'000, 7), small = textBytes(50'000);
    writeBytes(data / "compte.dbf", small);
    writeBytes(data / "offre.dbf", big);
    file.options.compressionLevel = backup::clMax;
    file.options.maxSize = 1'300'000;

    ASSERT_TRUE(backupTables());

    EXPECT_EQ(rec.questions,
              (std::vector<std::string>{"Please insert disk 2 and click OK to continue.",
                                        "Please insert disk 3 and click OK to continue."}));
    // Volumes after the first take the archive's stem with a three-digit number.
    EXPECT_EQ(rec.volumes, (std::vector<fs::path>{dir / "a.002", dir / "a.003"}));
    auto v = volumes();
    ASSERT_EQ(v.size(), 3u);
    // The margin from the next test: a chunk found at or past this position goes to the next
    // volume.
    const std::int64_t limit = 1'300'000 - 16484;
    for (std::size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(v[i].size, 1'300'000u);
        const bool last = i + 1 == v.size();
        EXPECT_EQ(v[i].endMark, last);
        if (last) continue;
        // Each full volume closes with the entry naming the next one...
        ASSERT_FALSE(v[i].entries.empty());
        EXPECT_EQ(v[i].entries.back().name, "NEXT:DISK00" + std::to_string(i + 2));
        // ...written before the first chunk found at or past the limit, and only then.
        auto& blocks = i == 0 ? v[i].entries[1].blocks : v[i].leading;
        for (const auto& b : blocks)
            EXPECT_LT(b.offset, limit);
        // After the last block come its zero terminator and the NEXT:DISK00n entry: 4 + 4 + 12 =
        // 20 bytes. So the last block ended at or past the limit.
        EXPECT_GE(std::int64_t(v[i].size) - 20, limit);
    }
    // offre.dbf continues into the second volume as leading blocks rather than as a new entry
    // there.
    EXPECT_GT(v[1].leading.size(), 0u);

    TempDir out;
    backup::BackupFile reader;
    Recorder readRec;
    readRec.attach(reader);
    // A separate reader restores across the three volumes and must ask the same disk questions in
    // the same order.
    ASSERT_TRUE(reader.restore(archive, out.path()));
    EXPECT_EQ(readRec.questions, rec.questions);
    EXPECT_TRUE(sameBytes(readBytes(out / "offre.dbf"), big));
    EXPECT_TRUE(sameBytes(readBytes(out / "compte.dbf"), small));
}

// Stored chunks make every block 16388 bytes, so the position before the third one is
// known: the volume is full when that position is not below maxSize - 16484.
TEST_F(Writer, SplitsWhenThePositionReachesTheMargin) {
    writeBytes(data / "t.dbf", randomBytes(5 * 16384));
    // 12 header bytes with an empty title, then the name's length field and bytes, 8 for stamp and
    // mark, and two stored blocks of 4 + 16384 bytes each.
    const std::int64_t beforeThird =
        12 + 4 + std::int64_t((data / "t.dbf").string().size()) + 8 + 2 * 16388;
    for (std::int64_t slack : {0, 1}) {
        SCOPED_TRACE(slack);
        // With slack 0 the limit, maxSize - 16484, equals beforeThird, so the third chunk moves to
        // volume 2. With slack 1 the position is below the limit and the third chunk stays.
        file.options.maxSize = beforeThird + 16484 + slack;
        ASSERT_TRUE(backupTables());
        auto v = volumes();
        EXPECT_EQ(v[0].entries[0].blocks.size(), slack ? 3u : 2u);
        // Five chunks never fit either way, so volume 1 still ends by naming volume 2.
        EXPECT_EQ(v[0].entries.back().name, "NEXT:DISK002");
    }
}

// Files of the archive's folder, to show no temporary volume is left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename());
    // Sorted so the comparison does not depend on directory order.
    std::sort(out.begin(), out.end());
    return out;
}

// Cancel and stop keep the older archive of that name whole: no volume of the new one
// was renamed into place.
TEST_F(Writer, CancelOrStopEndsWithoutAnError) {
    // 2,000,000 random bytes with maxSize 1,300,000 force a request for disk 2, which Cancel
    // answers.
    writeBytes(data / "offre.dbf", randomBytes(2'000'000));
    writeBytes(archive, "older archive");
    file.options.maxSize = 1'300'000;

    rec.answer = [](const backup::DiskRequest&) { return backup::Answer::Cancel; };
    EXPECT_FALSE(backupTables());
    EXPECT_TRUE(rec.errors.empty());
    // Cancel is not an error: none is reported and lastError stays None.
    EXPECT_EQ(file.lastError(), backup::ErrorCode::None);
    EXPECT_TRUE(sameBytes(readBytes(archive), "older archive"));
    // Only Data and the older a.pvd remain, so no volume of the new archive is left behind.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Data", "a.pvd"}));

    // A stop button pressed while the window handles its events.
    rec.blocks = 0;
    // stop() called from the first block event ends the backup before a second block event.
    rec.onBlock = [&] { file.stop(); };
    EXPECT_FALSE(backupTables());
    EXPECT_EQ(rec.blocks, 1);
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_TRUE(sameBytes(readBytes(archive), "older archive"));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Data", "a.pvd"}));
}

// The message says which archive and why, in English.
TEST_F(Writer, ReportsArchiveWriteFailures) {
    writeBytes(data / "offre.dbf", textBytes(100'000));
    struct Case {
        fs::path target;
        std::string reason;
    };
    const Case cases[] = {
        {dir / "missing" / "a.pvd", "No such file or directory"},
        // A device is written straight into: there is no older archive to keep.
        {"/dev/full", "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Skipped where /dev/full is not a character device.
        if (c.target == "/dev/full" && !fs::is_character_file(c.target)) continue;
        rec.errors.clear();
        archive = c.target;
        EXPECT_FALSE(backupTables());
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0].first, backup::ErrorCode::CannotWriteArchive);
        EXPECT_EQ(rec.errors[0].second,
                  "Cannot write to archive " + c.target.string() + ": " + c.reason);
        // lastMessage holds the same text that was passed to the error event.
        EXPECT_EQ(file.lastMessage(), rec.errors[0].second);
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full") || !fs::exists("/dev/full"));
}

// A backup that fills the disk leaves the older archive (every volume) byte for byte,
// still restorable, and no temporary volume.
TEST_F(Writer, FullDiskKeepsTheOlderArchive) {
    // A 2 MiB file system: the old archive fits, but 3,000,000 random bytes that cannot shrink do
    // not.
    SmallDisk disk(2 << 20);
    REQUIRE_MOUNTED(disk);
    auto oldCompte = textBytes(200'000), oldOffre = randomBytes(500'000, 11);
    // maxSize 0 writes one volume and 300,000 writes two, so every volume of the older archive is
    // checked in both shapes.
    for (std::int64_t maxSize : {0, 300'000}) {
        SCOPED_TRACE(maxSize);
        // Empties the disk so that before holds only this round's archive.
        for (auto& e : fs::directory_iterator(disk.path()))
            fs::remove(e.path());
        fs::remove_all(data);
        writeBytes(data / "compte.dbf", oldCompte);
        writeBytes(data / "offre.dbf", oldOffre);
        archive = disk / "good.pvd";
        file.options.maxSize = maxSize;
        ASSERT_TRUE(backupTables());
        std::map<std::string, Bytes> before;
        for (auto& e : fs::directory_iterator(disk.path()))
            before[e.path().filename()] = readBytes(e.path());
        EXPECT_EQ(before.size(), maxSize ? 2u : 1u);

        writeBytes(data / "offre.dbf", randomBytes(3'000'000, 12));
        rec.errors.clear();
        EXPECT_FALSE(backupTables());
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0].first, backup::ErrorCode::CannotWriteArchive);
        EXPECT_NE(rec.errors[0].second.find(": No space left on device"), std::string::npos)
            << rec.errors[0].second;

        std::map<std::string, Bytes> after;
        for (auto& e : fs::directory_iterator(disk.path()))
            after[e.path().filename()] = readBytes(e.path());
        // Every volume keeps its name and its bytes.
        EXPECT_TRUE(after == before);
        TempDir out;
        backup::BackupFile reader;
        // The two-volume round needs its disk question answered.
        reader.events.needDisk = [](const backup::DiskRequest&) { return backup::Answer::Ok; };
        ASSERT_TRUE(reader.restore(archive, out.path()));
        EXPECT_TRUE(sameBytes(readBytes(out / "offre.dbf"), oldOffre));
        EXPECT_TRUE(sameBytes(readBytes(out / "compte.dbf"), oldCompte));
    }
}

// Compressing on several threads must not change a byte, volume splits included.
TEST_F(Writer, ParallelOutputMatchesOneThread) {
    writeBytes(data / "a.dbf", randomBytes(50'000));
    writeBytes(data / "b.dbf", textBytes(200'000));
    writeBytes(data / "c.dbf", Bytes(40'000, '\0'));
    writeBytes(data / "d.dbf", "");
    writeBytes(data / "e.mdx", textBytes(16384, 9));
    writeBytes(data / "f.dbt", randomBytes(70'000, 3) + textBytes(33'000));
    auto allVolumes = [&] {
        std::vector<Bytes> out;
        // Each volume is read and then removed, so the next run starts from an empty set and the
        // comparison sees only its own volumes.
        for (int n = 1; fs::exists(backup::volumePath(archive, n)); ++n) {
            out.push_back(readBytes(backup::volumePath(archive, n)));
            fs::remove(backup::volumePath(archive, n));
        }
        return out;
    };
    for (auto encoder : {backup::Encoder::Zlib, backup::Encoder::Libdeflate}) {
        file.options.encoder = encoder;
        // The levels include 0 and -1. With maxSize 40,000 the output splits, so the split points
        // must match too.
        for (int level : {9, 1, 0, -1}) {
            for (std::int64_t maxSize : {0, 40'000}) {
                file.options.compressionLevel = level;
                file.options.maxSize = maxSize;
                // One thread gives the reference output for this encoder, level and size.
                file.options.threads = 1;
                ASSERT_TRUE(backupTables());
                auto reference = allVolumes();
                EXPECT_EQ(reference.size() > 1, maxSize != 0);
                for (unsigned threads : {2u, 3u, 8u}) {
                    SCOPED_TRACE(testing::Message()
                                 << "encoder " << int(encoder) << " level " << level << " max "
                                 << maxSize << " threads " << threads);
                    file.options.threads = threads;
                    ASSERT_TRUE(backupTables());
                    EXPECT_TRUE(allVolumes() == reference);
                }
            }
        }
    }
}

// Whatever writes the blocks, each one inflates alone with zlib into its chunk, a chunk
// that does not shrink is stored, and the restore gives the files back.
TEST_F(Writer, EveryEncoderWritesBlocksZlibInflatesAlone) {
    struct Case {
        backup::Encoder encoder;
        int level;
    };
    const Case cases[] = {
        {backup::Encoder::Zlib, 9},        {backup::Encoder::Zlib, 1},
        {backup::Encoder::Libdeflate, 6},  {backup::Encoder::Libdeflate, 12},
        {backup::Encoder::Libdeflate, 1},  {backup::Encoder::Libdeflate, 0},
        {backup::Encoder::Libdeflate, -1}, {backup::Encoder::Libdeflate, 99},
    };
    const auto text = textBytes(2 * 16384, 5), noise = randomBytes(16384, 11);
    // Two text chunks, one random chunk and one zero chunk make four blocks, of which the random
    // one must be stored.
    const auto content = text + noise + Bytes(16384, '\0');
    writeBytes(data / "offre.dbf", content);
    // A second, small file accounts for the two entries checked below.
    writeBytes(data / "offre.mdx", textBytes(100, 6));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoder " << int(c.encoder) << " level " << c.level);
        file.options.encoder = c.encoder;
        file.options.compressionLevel = c.level;
        file.options.threads = 2;
        ASSERT_TRUE(backupTables());

        auto v = volumes();
        ASSERT_EQ(v.size(), 1u);
        ASSERT_EQ(v[0].entries.size(), 2u);
        const auto& blocks = v[0].entries[0].blocks;
        ASSERT_EQ(blocks.size(), 4u);
        Bytes joined;
        for (const auto& b : blocks) {
            // No block, stored or compressed, is longer than a chunk.
            EXPECT_LE(std::abs(b.length), 16384);
            joined += inflateBlock(b);
        }
        EXPECT_TRUE(sameBytes(joined, content));
        EXPECT_EQ(blocks[2].length, -16384); // the random chunk
        // Compressed sizes are checked only for non-zero levels.
        if (c.level != 0) {
            EXPECT_GT(blocks[0].length, 0);
            EXPECT_LT(blocks[0].length, 16384 / 2);
            EXPECT_GT(blocks[3].length, 0);
            EXPECT_LT(blocks[3].length, 100);
        }

        backup::BackupFile reader;
        const fs::path out = dir / "back";
        // Cleared each round so the snapshot holds only this restore's files.
        fs::remove_all(out);
        ASSERT_TRUE(reader.restore(archive, out));
        // Relative names make the restored folder comparable with Data: same file names and the
        // same bytes.
        EXPECT_TRUE(sameFiles(snapshot(out), snapshot(data)));
    }
}

} // namespace
