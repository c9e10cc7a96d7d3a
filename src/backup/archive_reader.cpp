// Restore and list: one walk over the entries and volumes, with the blocks going to a
// file beside the target (restore), to a counter (list) or nowhere (identity lists).

#include "backup/archive_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace backup {

namespace {

class VolumeReader {
public:
    ~VolumeReader() { close(); }

    bool open(const fs::path& path) {
        close();
        file_ = std::fopen(path.c_str(), "rb");
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
        return file_ != nullptr;
    }
    void close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    bool read(void* out, std::size_t n) { return file_ && std::fread(out, 1, n, file_) == n; }
    bool readI32(std::int32_t& v) {
        unsigned char b[4];
        if (!read(b, 4)) return false;
        v = loadI32(b);
        return true;
    }
    // A name or title of n bytes, refusing lengths no real name has.
    bool readText(std::int32_t n, std::string& out) {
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
};

class Discard : public Sink {
public:
    bool write(const unsigned char*, std::size_t) override { return true; }
};

class Counter : public Sink {
public:
    Counter(std::vector<ListedFile>& files, std::size_t index) : files_(files), index_(index) {}
    bool write(const unsigned char*, std::size_t n) override {
        files_[index_].size += n;
        return true;
    }
    void enterVolume(int volume) override { files_[index_].lastVolume = volume; }

private:
    std::vector<ListedFile>& files_;
    std::size_t index_;
};

// Writes beside the target and replaces it only once the file is whole, so a table's
// name never holds half a file.
class RestoredFile : public Sink {
public:
    static std::unique_ptr<RestoredFile> create(const fs::path& folder, const std::string& name,
                                                std::uint32_t dosTime) {
        auto self = std::unique_ptr<RestoredFile>(new RestoredFile(folder / name, dosTime));
        for (int i = 0; i < 1000 && !self->file_; ++i) {
            self->temp_ = folder / (".restoring-" + std::to_string(i) + ".tmp");
            // "x": never through an existing file or link.
            self->file_ = std::fopen(self->temp_.c_str(), "wbx");
            if (!self->file_ && errno != EEXIST) break;
        }
        if (!self->file_) return nullptr;
        std::setvbuf(self->file_, nullptr, _IOFBF, 1 << 18);
        return self;
    }
    ~RestoredFile() override {
        if (file_) std::fclose(file_);
        if (!committed_) {
            std::error_code ec;
            fs::remove(temp_, ec);
        }
    }
    bool write(const unsigned char* data, std::size_t n) override {
        return std::fwrite(data, 1, n, file_) == n;
    }
    bool commit() override {
        bool ok = std::fflush(file_) == 0;
#ifndef _WIN32
        ok = ok && ::fsync(fileno(file_)) == 0;
#endif
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (!ok) return false;
        setDosTime(temp_, dosTime_);
        std::error_code ec;
        fs::rename(temp_, target_, ec);
        committed_ = !ec;
        return committed_;
    }

private:
    RestoredFile(fs::path target, std::uint32_t dosTime)
        : target_(std::move(target)), dosTime_(dosTime) {}

    fs::path target_, temp_;
    std::uint32_t dosTime_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

class Walk {
public:
    Walk(Run& run, const fs::path& archive, const fs::path* target, Listing* listing)
        : run_(run), archive_(archive), target_(target), listing_(listing) {}

    bool go() {
        if (!in_.open(archive_)) run_.raise(ErrorCode::CannotReadArchive);
        std::int32_t titleLength = 0, total = 0, count = 0;
        std::string title;
        if (!in_.readI32(titleLength) || !in_.readText(titleLength, title) || !in_.readI32(total) ||
            !in_.readI32(count))
            run_.raise(ErrorCode::CannotReadArchive);
        run_.setTotal(static_cast<std::uint32_t>(total));
        if (listing_) {
            *listing_ = Listing{title, total, count, {}, {archive_}};
        }
        if (target_) {
            std::error_code ec;
            fs::create_directories(*target_, ec);
            if (!fs::is_directory(*target_, ec)) return run_.fail(ErrorCode::CannotReadFile);
        }

        while (run_.going()) {
            std::int32_t length = 0;
            std::string name;
            if (!in_.readI32(length)) return run_.fail(ErrorCode::CannotReadArchive);
            if (length == 0) return commit();
            if (length < 0) continue;
            if (!in_.readText(length, name)) return run_.fail(ErrorCode::CannotReadArchive);
            if (auto number = volumeEntryNumber(name)) {
                if (!nextVolume(*number) || !readBlocks()) return false;
                continue;
            }
            if (!commit() || !startFile(name) || !readBlocks()) return false;
        }
        return false;
    }

private:
    bool commit() {
        if (sink_ && !sink_->commit()) return run_.fail(ErrorCode::OverwritingFileFailed);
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
            listing_->files.push_back({name, dosTime, 0, volume_, volume_});
            sink_ = std::make_unique<Counter>(listing_->files, listing_->files.size() - 1);
        } else {
            auto file = restoredName(name);
            if (!file) return run_.fail(ErrorCode::CannotReadFile);
            sink_ = RestoredFile::create(*target_, *file, dosTime);
            if (!sink_) return run_.fail(ErrorCode::CannotReadFile);
        }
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
        do {
            if (run_.ask(number, file) != Answer::Ok) return run_.cancel();
        } while (!fs::exists(file, ec));
        if (!in_.open(file)) return run_.fail(ErrorCode::CannotReadArchive);
        volume_ = number;
        if (listing_) listing_->volumes.push_back(file);
        char mark[4];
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
            if (length == 0) return true;
            // Neither form of a block ever holds more than one chunk.
            std::int64_t size = length < 0 ? -std::int64_t(length) : length;
            if (size > std::int64_t(format::kChunk)) return run_.fail(ErrorCode::CannotReadArchive);
            if (!in_.read(block_.data(), std::size_t(size)))
                return run_.fail(ErrorCode::CannotReadArchive);
            const unsigned char* data = block_.data();
            std::size_t n = std::size_t(size);
            if (length > 0) {
                auto inflated = inflater_.decode(block_.data(), n, chunk_.data());
                if (!inflated) return run_.fail(ErrorCode::CompressionError);
                data = chunk_.data();
                n = *inflated;
            }
            if (!sink_->write(data, n)) return run_.fail(ErrorCode::CannotReadFile);
            run_.blockDone(n);
        }
    }

    Run& run_;
    const fs::path& archive_;
    const fs::path* target_;
    Listing* listing_;
    VolumeReader in_;
    Inflater inflater_;
    std::unique_ptr<Sink> sink_;
    int volume_ = 1;
    std::vector<unsigned char> block_ = std::vector<unsigned char>(format::kChunk);
    std::vector<unsigned char> chunk_ = std::vector<unsigned char>(format::kChunk);
};

} // namespace

bool BackupFile::readArchive(const fs::path& archive, const fs::path* target, Listing* listing) {
    Run run(*this);
    if (!run.started()) return false;
    std::error_code ec;
    if (!fs::exists(archive, ec)) return false; // silently, as callers expect
    bool completed = Walk(run, archive, target, listing).go();
    return run.finish(completed);
}

bool BackupFile::restore(const fs::path& archive, const fs::path& targetFolder) {
    return readArchive(archive, &targetFolder, nullptr);
}

bool BackupFile::list(const fs::path& archive, Listing& out) {
    return readArchive(archive, nullptr, &out);
}

} // namespace backup
