// Restore and list: one walk over the entries and volumes, with the blocks going to a
// file beside the target (restore), to a counter (list) or nowhere (identity lists).

#include "backup/archive_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace backup {

namespace {

// Reads one volume at a time; open() closes any previous volume first, so the same reader follows
// the archive from volume to volume.
class VolumeReader {
public:
    ~VolumeReader() { close(); }

    bool open(const fs::path& path) {
        close();
        file_ = std::fopen(path.c_str(), "rb");
        // A 256 KiB buffer, since entries are read in many small pieces (4-byte lengths, 4-byte
        // marks).
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
        return file_ != nullptr;
    }
    void close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    // False both when no volume is open and on a short read, so running off a volume's end reads
    // as damage.
    bool read(void* out, std::size_t n) { return file_ && std::fread(out, 1, n, file_) == n; }
    bool readI32(std::int32_t& v) {
        unsigned char b[4];
        if (!read(b, 4)) return false;
        v = loadI32(b);
        return true;
    }
    // A name or title of n bytes, refusing lengths no real name has.
    bool readText(std::int32_t n, std::string& out) {
        // A negative length read from a damaged header is refused here too, before resize() could
        // be asked for a huge size.
        if (n < 0 || n > format::kMaxName) return false;
        out.resize(static_cast<std::size_t>(n));
        return read(out.data(), out.size());
    }

private:
    std::FILE* file_ = nullptr;
};

// Where one archived file's bytes go.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool write(const unsigned char* data, std::size_t n) = 0;
    virtual void enterVolume(int) {}
    // The file is complete: its last blocks were followed by another entry or the end.
    virtual bool commit() { return true; }
    // After a failed write or commit: the file and errno.
    virtual std::string name() const { return {}; }
    virtual int error() const { return 0; }
};

// Takes the file-list entry, files of refused kinds and blocks that continue no file, so their
// bytes are still read and the walk stays in step.
class Discard : public Sink {
public:
    bool write(const unsigned char*, std::size_t) override { return true; }
};

// Keeps an index rather than a reference to the entry, because later push_back calls on the same
// vector may reallocate it.
class Counter : public Sink {
public:
    Counter(std::vector<ListedFile>& files, std::size_t index) : files_(files), index_(index) {}
    bool write(const unsigned char*, std::size_t n) override {
        files_[index_].size += n;
        return true;
    }
    // A file that continues into a later volume records that volume as its last one.
    void enterVolume(int volume) override { files_[index_].lastVolume = volume; }

private:
    std::vector<ListedFile>& files_;
    std::size_t index_;
};

// One file in the staging folder, flushed to the disk once complete.
class RestoredFile : public Sink {
public:
    RestoredFile(fs::path path, std::string name, std::uint32_t dosTime)
        : path_(std::move(path)), name_(std::move(name)), dosTime_(dosTime) {
        // The staging folder is the restore's own: a second entry of the same name
        // replaces the first, as it would have in the target.
        file_ = std::fopen(path_.c_str(), "wb");
        if (file_)
            std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
        else
            error_ = errno;
    }
    ~RestoredFile() override {
        if (file_) std::fclose(file_);
    }
    bool opened() const { return file_ != nullptr; }
    bool write(const unsigned char* data, std::size_t n) override {
        // On a short write, failed() keeps the first errno and the write returns false.
        return std::fwrite(data, 1, n, file_) == n || failed();
    }
    bool commit() override {
        // Flush, then fsync (not on Windows), then fclose. fclose runs even after an earlier
        // failure, and file_ is cleared so the destructor does not close the file twice.
        bool ok = std::fflush(file_) == 0 || failed();
#ifndef _WIN32
        ok = ok && (::fsync(fileno(file_)) == 0 || failed());
#endif
        ok = (std::fclose(file_) == 0 || failed()) && ok;
        file_ = nullptr;
        if (!ok) return false;
        // The time is set only after the close, so no later write can change it.
        setDosTime(path_, dosTime_);
        if (restoreStepHook) restoreStepHook("staged");
        return true;
    }
    std::string name() const override {
        return name_;
    }
    int error() const override {
        return error_;
    }

private:
    bool failed() {
        if (!error_) error_ = errno;
        return false;
    }

    fs::path path_;
    std::string name_;
    std::uint32_t dosTime_;
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

// One pass over the archive; a restore is chosen by target, a list by listing.
class Walk {
public:
    Walk(Run& run, const fs::path& archive, const fs::path* target, Listing* listing,
         const std::vector<std::string>* replaced, std::vector<std::string>& skipped)
        : run_(run), archive_(archive), target_(target), listing_(listing), replaced_(replaced),
          skipped_(skipped) {}

    bool go() {
        if (!in_.open(archive_)) run_.raise(ErrorCode::CannotReadArchive);
        std::int32_t titleLength = 0, total = 0, count = 0;
        std::string title;
        // Header layout: title length, title, total size, file count. A count below 0 or above
        // kMaxFiles is treated as damage.
        if (!in_.readI32(titleLength) || !in_.readText(titleLength, title) || !in_.readI32(total) ||
            !in_.readI32(count) || count < 0 || count > format::kMaxFiles)
            run_.raise(ErrorCode::CannotReadArchive);
        // The header's int32 total is read as unsigned, so a wrapped total such as -1 becomes
        // 4294967295 rather than a negative progress total.
        run_.setTotal(static_cast<std::uint32_t>(total));
        if (listing_) {
            *listing_ = Listing{title, total, count, {}, {archive_}};
        }
        if (target_) {
            std::error_code ec;
            // The target is created when it is missing. If it is still not a folder afterwards,
            // the failure reports ENOTDIR unless the filesystem call gave an error of its own.
            fs::create_directories(*target_, ec);
            if (!fs::is_directory(*target_, ec))
                return run_.failSystem(ErrorCode::CannotWriteFile, target_->string(),
                                       ec ? ec.value() : ENOTDIR);
            staging_.emplace(*target_, replaced_ ? *replaced_ : std::vector<std::string>{});
            if (!staging_->create(run_)) return false;
        }

        while (run_.going()) {
            std::int32_t length = 0;
            std::string name;
            if (!in_.readI32(length)) return run_.fail(ErrorCode::CannotReadArchive);
            // A zero length ends the archive. The last file is committed before the staged files
            // are swapped into the target.
            if (length == 0) return commit() && (!staging_ || staging_->swapIn(run_));
            if (!in_.readText(length, name)) return run_.fail(ErrorCode::CannotReadArchive);
            if (auto number = volumeEntryNumber(name)) {
                // A volume entry continues the current file's blocks in the next volume; the
                // current sink is kept.
                if (!nextVolume(*number) || !readBlocks()) return false;
                continue;
            }
            // A new name means the previous file's blocks are complete, so that file is committed
            // first.
            if (!commit() || !startFile(name) || !readBlocks()) return false;
        }
        // Reached only when the run was stopped, for example by a cancel at a volume question.
        return false;
    }

private:
    bool commit() {
        if (sink_ && !sink_->commit())
            return run_.failSystem(ErrorCode::CannotWriteFile, sink_->name(), sink_->error());
        // Resetting the sink makes a second commit() with no file in between a no-op.
        sink_.reset();
        return true;
    }

    bool startFile(const std::string& name) {
        std::int32_t stamp = 0;
        if (!in_.readI32(stamp)) return run_.fail(ErrorCode::CannotReadArchive);
        auto dosTime = static_cast<std::uint32_t>(stamp);
        if (name == format::kFileList) {
            sink_ = std::make_unique<Discard>();
        } else if (listing_) {
            // The file starts and, so far, ends in the current volume; a Counter raises lastVolume
            // later.
            listing_->files.push_back({name, dosTime, 0, volume_, volume_});
            sink_ = std::make_unique<Counter>(listing_->files, listing_->files.size() - 1);
        } else {
            auto file = restoredName(name);
            if (!file)
                return run_.fail(ErrorCode::CannotReadFile,
                                 ": refused name \"" + printableName(name) + "\"");
            if (!restoredKind(*file)) {
                skipped_.push_back(printableName(*file));
                sink_ = std::make_unique<Discard>();
                // A skipped kind still has its block mark checked and its blocks read, into a
                // Discard.
                return readMark();
            }
            auto restored =
                std::make_unique<RestoredFile>(staging_->fileFor(*file), *file, dosTime);
            if (!restored->opened())
                return run_.failSystem(ErrorCode::CannotWriteFile, *file, restored->error());
            sink_ = std::move(restored);
        }
        return readMark();
    }

    bool readMark() {
        char mark[4];
        if (!in_.read(mark, 4)) return run_.fail(ErrorCode::CannotReadArchive);
        if (!std::equal(mark, mark + 4, format::kBlockMark))
            return run_.fail(ErrorCode::CannotReadFile);
        return true;
    }

    bool nextVolume(int number) {
        // Only the next volume in line: a damaged entry must not send the walk in circles.
        if (number != volume_ + 1) return run_.fail(ErrorCode::CannotReadArchive);
        in_.close();
        auto file = volumePath(archive_, number);
        std::error_code ec;
        // The question repeats until the named volume exists. Any answer but Ok cancels the run
        // without an error.
        do {
            if (run_.ask(number, file) != Answer::Ok) return run_.cancel();
        } while (!fs::exists(file, ec));
        if (!in_.open(file)) return run_.fail(ErrorCode::CannotReadArchive);
        volume_ = number;
        if (listing_) listing_->volumes.push_back(file);
        char mark[4];
        // Each continuation volume starts with the block mark.
        if (!in_.read(mark, 4) || !std::equal(mark, mark + 4, format::kBlockMark))
            run_.raise(ErrorCode::InvalidArchiveType);
        // Blocks continuing no file (a damaged first entry) are read and dropped.
        if (!sink_) sink_ = std::make_unique<Discard>();
        sink_->enterVolume(number);
        return true;
    }

    bool readBlocks() {
        for (;;) {
            if (!run_.going()) return false;
            std::int32_t length = 0;
            if (!in_.readI32(length)) return run_.fail(ErrorCode::CannotReadArchive);
            // A zero length ends this run of blocks. The next entry may name another file or a
            // further volume.
            if (length == 0) return true;
            // Neither form of a block ever holds more than one chunk.
            std::int64_t size = length < 0 ? -std::int64_t(length) : length;
            if (size > std::int64_t(format::kChunk)) return run_.fail(ErrorCode::CannotReadArchive);
            if (!in_.read(block_.data(), std::size_t(size)))
                return run_.fail(ErrorCode::CannotReadArchive);
            const unsigned char* data = block_.data();
            std::size_t n = std::size_t(size);
            // Positive lengths are zlib streams, inflated into chunk_. Negative lengths are the
            // raw chunk, used straight from block_.
            if (length > 0) {
                auto inflated = inflater_.decode(block_.data(), n, chunk_.data());
                if (!inflated) return run_.fail(ErrorCode::CompressionError);
                data = chunk_.data();
                n = *inflated;
            }
            if (!sink_->write(data, n))
                return run_.failSystem(ErrorCode::CannotWriteFile, sink_->name(), sink_->error());
            // Progress counts the inflated bytes, the same measure as the total in the header.
            run_.blockDone(n);
        }
    }

    Run& run_;
    const fs::path& archive_;
    const fs::path* target_;
    Listing* listing_;
    const std::vector<std::string>* replaced_;
    std::vector<std::string>& skipped_;
    std::optional<Staging> staging_;
    VolumeReader in_;
    Inflater inflater_;
    std::unique_ptr<Sink> sink_;
    int volume_ = 1;
    std::vector<unsigned char> block_ = std::vector<unsigned char>(format::kChunk);
    std::vector<unsigned char> chunk_ = std::vector<unsigned char>(format::kChunk);
};

} // namespace

// The target and listing pointers choose the mode; replaced is passed to Staging.
bool BackupFile::readArchive(const fs::path& archive, const fs::path* target, Listing* listing,
                             const std::vector<std::string>* replaced) {
    Run run(*this);
    // A run that did not start returns at once, before skipped_ is cleared.
    if (!run.started()) return false;
    skipped_.clear();
    std::error_code ec;
    if (!fs::exists(archive, ec)) return false; // silently, as callers expect
    if (target) {
        // A restore interrupted earlier is finished (or undone) before this one starts.
        auto recovery = recoverRestore(*target);
        if (recovery.outcome == Recovery::Failed) {
            run.fail(ErrorCode::OverwritingFileFailed, ": " + recovery.message);
            // finish(false) fires the error event for the recorded failure.
            return run.finish(false);
        }
    }
    bool completed = Walk(run, archive, target, listing, replaced, skipped_).go();
    return run.finish(completed);
}

bool BackupFile::restore(const fs::path& archive, const fs::path& targetFolder,
                         const std::vector<std::string>& replaced) {
    return readArchive(archive, &targetFolder, nullptr, &replaced);
}

bool BackupFile::list(const fs::path& archive, Listing& out) {
    return readArchive(archive, nullptr, &out, nullptr);
}

} // namespace backup
