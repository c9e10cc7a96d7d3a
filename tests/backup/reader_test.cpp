/*
 * Drives backup::BackupFile restore and list in-process against archives built byte by byte with
 * ByteBuilder or written by BackupFile::backup, then checks the target folder, the recorded
 * questions, errors and blocks, and any thrown ArchiveError. Reader adds a target folder, a
 * restore shortcut and a sorted listing of the target; ReaderOfVolumes first writes a real
 * two-volume archive. Damage inside an entry goes to the error event and makes restore return
 * false, while a bad header or a second volume of the wrong type is thrown to the caller.
 */
#include "support.h"

namespace {

class Reader : public ArchiveTest {
protected:
    fs::path target = dir / "target";

    bool restore() { return file.restore(archive, target); }
    // Empty when the target does not exist; sorted so results do not depend on directory order.
    std::vector<std::string> targetFiles() {
        std::vector<std::string> out;
        if (fs::exists(target))
            for (auto& e : fs::directory_iterator(target))
                out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// An archive as another machine wrote it: its own folders and separators, a title,
// an identity list, both block forms and a file continued on a second volume.
TEST_F(Reader, RestoresAnArchiveWrittenByHand) {
    // compte is one full 16384-byte chunk plus 500; offre is 29000 bytes: 16384 on the first
    // volume, then 3616 stored and 9000 packed on the second.
    auto compte = textBytes(16384 + 500), offre = randomBytes(20000) + textBytes(9000);
    ByteBuilder first;
    // The header carries the total size (16884 + 29000 = 45884), three files and the title; the
    // FILE:LIST entry is an identity list, not a table, and is neither restored nor listed.
    first.header(std::int32_t(compte.size() + offre.size()), 3, "sauvegarde")
        .entry("FILE:LIST", 0)
        .stored("ids")
        .i32(0)
        .entry("c:\\donnees\\compte.dbf", dosStamp(2021, 3, 4, 5, 6, 8))
        .packed(compte.substr(0, 16384))
        .stored(compte.substr(16384))
        .i32(0)
        .entry("d:/autre/offre.dbt", dosStamp(2010, 11, 30, 22, 0, 58))
        .stored(offre.substr(0, 16384))
        .i32(0)
        .text("NEXT:DISK002");
    ByteBuilder second;
    // The second volume opens with its mark, then continues offre.dbt's blocks before the empty
    // vide.mdx.
    second.mark()
        .stored(offre.substr(16384, 3616))
        .packed(offre.substr(20000))
        .i32(0)
        .entry("e:vide.mdx", dosStamp(2000, 1, 1, 0, 0, 0))
        .i32(0)
        .i32(0);
    writeBytes(archive, first.bytes());
    writeBytes(dir / "a.002", second.bytes());

    ASSERT_TRUE(restore());

    EXPECT_EQ(rec.questions,
              std::vector<std::string>{"Please insert disk 2 and click OK to continue."});
    EXPECT_EQ(targetFiles(), (std::vector<std::string>{"compte.dbf", "offre.dbt", "vide.mdx"}));
    EXPECT_TRUE(sameBytes(readBytes(target / "compte.dbf"), compte));
    EXPECT_TRUE(sameBytes(readBytes(target / "offre.dbt"), offre));
    EXPECT_EQ(readBytes(target / "vide.mdx"), "");
    // Times come from the DOS stamps as local time; DOS stamps keep even seconds only, hence 8 and
    // 58.
    EXPECT_EQ(mtimeOf(target / "compte.dbf"), localTime(2021, 3, 4, 5, 6, 8));
    EXPECT_EQ(mtimeOf(target / "offre.dbt"), localTime(2010, 11, 30, 22, 0, 58));
    EXPECT_TRUE(rec.errors.empty());
    // Six blocks: the identity list, compte's packed and stored ones, offre's block on volume 1
    // and its two on volume 2; vide.mdx has none.
    EXPECT_EQ(rec.blocks, 6);

    backup::Listing listing;
    ASSERT_TRUE(file.list(archive, listing));
    EXPECT_EQ(listing.title, "sauvegarde");
    // fileCount comes from the header; the list keeps names as written and records the volumes
    // each file spans.
    EXPECT_EQ(listing.fileCount, 3);
    ASSERT_EQ(listing.files.size(), 3u);
    EXPECT_EQ(listing.files[1].name, "d:/autre/offre.dbt");
    EXPECT_EQ(listing.files[1].size, offre.size());
    EXPECT_EQ(listing.files[1].firstVolume, 1);
    EXPECT_EQ(listing.files[1].lastVolume, 2);
    EXPECT_EQ(listing.files[2].firstVolume, 2);
    EXPECT_EQ(listing.volumes, (std::vector<fs::path>{archive, dir / "a.002"}));
}

// A missing archive returns false with no error event, lastError None, and no target folder
// created.
TEST_F(Reader, MissingArchiveFailsSilently) {
    EXPECT_FALSE(restore());
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(file.lastError(), backup::ErrorCode::None);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(Reader, ReportsDamageThroughTheErrorEvent) {
    struct Case {
        const char* what;
        Bytes bytes;
        backup::ErrorCode code;
        const char* message;
    };
    auto entry = [](const Bytes& mark) {
        // The name and a zero stamp are written by hand so each case can choose the block mark
        // after them.
        return ByteBuilder().header(5, 1).text("c:\\d\\compte.dbf").i32(0).raw(mark);
    };
    const Case cases[] = {
        {"block mark EC3", entry(Bytes("EC3\0", 4)).stored("12345").i32(0).i32(0).bytes(),
         backup::ErrorCode::CannotReadFile, "Cannot read file"},
        {"no end mark", entry(Bytes("EC2\0", 4)).stored("12345").i32(0).bytes(),
         backup::ErrorCode::CannotReadArchive, "Cannot read archive"},
        {"target is a folder",
         ByteBuilder().header(0, 1).entry("c:\\d\\dossier.dbf", 0).i32(0).i32(0).bytes(),
         backup::ErrorCode::OverwritingFileFailed,
         "Overwriting file failed dossier.dbf: Is a directory"},
    };
    // The folder stays for every case, so an unchanged listing shows no partial file was left
    // behind.
    fs::create_directories(target / "dossier.dbf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec.errors.clear();
        writeBytes(archive, c.bytes);
        EXPECT_FALSE(restore());
        ASSERT_EQ(rec.errors.size(), 1u);
        EXPECT_EQ(rec.errors[0].first, c.code);
        EXPECT_EQ(rec.errors[0].second, c.message);
        EXPECT_EQ(targetFiles(), std::vector<std::string>{"dossier.dbf"});
    }
}

// These failures throw ArchiveError whose what() is the message; no error event fires, busy() is
// false again, and the target stays empty.
TEST_F(Reader, RaisesHeaderAndVolumeTypeFailuresToTheCaller) {
    struct Case {
        const char* what;
        Bytes first, second;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", "", "", "Cannot read archive"},
        {"short header", ByteBuilder().i32(0).i32(5).bytes(), "", "Cannot read archive"},
        {"title past the end", ByteBuilder().i32(1000).raw("abc").bytes(), "",
         "Cannot read archive"},
        {"negative file count", ByteBuilder().header(3, -1).entry("x.dbf", 0).i32(0).i32(0).bytes(),
         "", "Cannot read archive"},
        {"absurd file count",
         ByteBuilder().header(3, 0x7FFFFFFF).entry("x.dbf", 0).i32(0).i32(0).bytes(), "",
         "Cannot read archive"},
        {"second volume without its mark",
         ByteBuilder().header(3, 1).entry("x.dbf", 0).i32(0).text("NEXT:DISK002").bytes(),
         ByteBuilder().raw("PK\3\4").stored("abc").i32(0).i32(0).bytes(), "Invalid archive type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(archive, c.first);
        writeBytes(dir / "a.002", c.second);
        try {
            restore();
            ADD_FAILURE() << "no exception";
        } catch (const backup::ArchiveError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(rec.errors.empty());
        EXPECT_FALSE(file.busy());
        EXPECT_TRUE(targetFiles().empty());
    }
}

class ReaderOfVolumes : public Reader {
protected:
    // Two million bytes against maxSize 1300000 make the writer spill into a.002; its needDisk
    // always answers Ok.
    Bytes compte = textBytes(40'000), offre = randomBytes(2'000'000, 5);

    void SetUp() override {
        Reader::SetUp();
        TempDir data;
        writeBytes(data / "compte.dbf", compte);
        writeBytes(data / "offre.dbf", offre);
        backup::BackupFile writer;
        writer.events.needDisk = [](const backup::DiskRequest&) { return backup::Answer::Ok; };
        writer.options.maxSize = 1'300'000;
        ASSERT_TRUE(writer.backup({data / "*.dbf"}, archive));
        ASSERT_TRUE(fs::exists(dir / "a.002"));
    }
};

// Cancel at the second volume restores nothing, not even the table the first one held.
TEST_F(ReaderOfVolumes, CancelOrStopLeavesTheTargetAsItWas) {
    // Both tables are lost, even compte.dbf, which was whole on volume 1; the old offre.dbf stays.
    writeBytes(target / "offre.dbf", "old table");
    rec.answer = [](const backup::DiskRequest&) { return backup::Answer::Cancel; };
    EXPECT_FALSE(restore());
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(rec.questions.size(), 1u);
    EXPECT_EQ(targetFiles(), std::vector<std::string>{"offre.dbf"});
    EXPECT_EQ(readBytes(target / "offre.dbf"), "old table");

    // The same for a stop button pressed on the second volume.
    rec.answer = [](const backup::DiskRequest&) { return backup::Answer::Ok; };
    // onBlock fires per block; stopping once a question was asked means stopping on the second
    // volume.
    rec.onBlock = [&] {
        if (!rec.questions.empty()) file.stop();
    };
    EXPECT_FALSE(restore());
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(targetFiles(), std::vector<std::string>{"offre.dbf"});
    EXPECT_EQ(readBytes(target / "offre.dbf"), "old table");
}

TEST_F(ReaderOfVolumes, AsksAgainWhileTheVolumeIsMissing) {
    fs::rename(dir / "a.002", dir / "elsewhere");
    rec.answer = [&](const backup::DiskRequest& r) {
        EXPECT_EQ(r.file, dir / "a.002");
        // The first two answers are Ok while a.002 is missing, so the restore asks again; the
        // third moves it back, for three questions in all.
        if (rec.questions.size() == 3) fs::rename(dir / "elsewhere", dir / "a.002");
        return backup::Answer::Ok;
    };
    ASSERT_TRUE(restore());
    EXPECT_EQ(rec.questions.size(), 3u);
    EXPECT_TRUE(sameBytes(readBytes(target / "offre.dbf"), offre));
}

} // namespace
