// Backup: lists the files, then reads chunks ahead on this thread while worker threads
// compress them; blocks are written strictly in order, so the volume split and the
// archive bytes are those of a one-thread write.

#include "backup/archive_internal.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace backup {

namespace {

struct Source {
    fs::path path;
    std::string name; // as archived
};

std::vector<Source> listSources(const std::vector<fs::path>& patterns, const fs::path& archive,
                                std::uint64_t& total) {
    std::error_code ec;
    auto archiveName = lowerAscii(fs::absolute(archive, ec).lexically_normal().string());
    std::unordered_set<std::string> seen{archiveName};
    std::vector<Source> out;
    total = 0;
    for (const auto& pattern : patterns) {
        auto full = fs::absolute(pattern, ec).lexically_normal();
        auto folder = full.parent_path();
        auto mask = full.filename().string();
        std::vector<fs::path> matches;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeEc;
            if (!it->is_regular_file(typeEc)) continue; // folders excluded, links followed
            if (wildcardMatch(mask, it->path().filename().string())) matches.push_back(it->path());
        }
        // Directory order is arbitrary here; sort the way the original file system listed.
        std::sort(matches.begin(), matches.end(), [](const fs::path& a, const fs::path& b) {
            auto la = lowerAscii(a.filename().string()), lb = lowerAscii(b.filename().string());
            return la != lb ? la < lb : a.filename() < b.filename();
        });
        for (auto& path : matches) {
            auto name = lowerAscii(path.string());
            // A name no restore would write back (a control character in it) is left out
            // rather than make the whole archive refused.
            if (!restoredName(name)) continue;
            if (!seen.insert(name).second) continue;
            std::error_code sizeEc;
            auto size = fs::file_size(path, sizeEc);
            if (!sizeEc) total += size;
            out.push_back({std::move(path), std::move(name)});
        }
    }
    return out;
}

// One chunk on its way through a worker.
struct Job {
    std::vector<unsigned char> raw;
    std::vector<unsigned char> packed = std::vector<unsigned char>(format::kChunk);
    std::int32_t length = 0; // as written: > 0 packed, < 0 stored, 0 zlib failed
    bool done = false;
};

class CompressPool {
public:
    CompressPool(unsigned threads, Encoder encoder, int level) {
        for (unsigned i = 0; i < threads; ++i)
            workers_.emplace_back([this, encoder, level] { work(encoder, level); });
    }
    ~CompressPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_)
            t.join();
    }
    void submit(std::shared_ptr<Job> job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    void wait(const Job& job) {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return job.done; });
    }

private:
    void work(Encoder encoder, int level) {
        Deflater deflater(encoder, level);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            auto job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            job->length = deflater.encode(job->raw.data(), job->raw.size(), job->packed.data());
            lock.lock();
            job->done = true;
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// What the reading side hands to the writing side, in archive order.
struct Item {
    enum Kind { FileStart, Chunk, FileEnd, ReadFailure } kind;
    std::string name;
    std::uint32_t dosTime = 0;
    std::shared_ptr<Job> job;
    int error = 0; // ReadFailure: errno

    explicit Item(Kind k, std::string n = {}, std::uint32_t t = 0, std::shared_ptr<Job> j = {})
        : kind(k), name(std::move(n)), dosTime(t), job(std::move(j)) {}
};

// Reads the listed files chunk by chunk, ahead of the writer.
class SourceReader {
public:
    explicit SourceReader(const std::vector<Source>& sources) : sources_(sources) {}
    ~SourceReader() { closeFile(); }

    // nullopt once every file was read.
    std::optional<Item> next() {
        if (file_ && atEnd_) {
            closeFile();
            return Item{Item::FileEnd};
        }
        while (!file_) {
            if (index_ == sources_.size()) return std::nullopt;
            const auto& src = sources_[index_++];
            std::error_code ec;
            if (!fs::exists(src.path, ec)) continue; // gone since the listing: skipped
            file_ = std::fopen(src.path.c_str(), "rb");
            if (!file_) return failure(src.path);
            return Item{Item::FileStart, src.name, dosTimeOf(src.path)};
        }
        auto job = std::make_shared<Job>();
        job->raw.resize(format::kChunk);
        auto n = std::fread(job->raw.data(), 1, format::kChunk, file_);
        if (std::ferror(file_)) return failure(sources_[index_ - 1].path);
        if (n == 0) {
            closeFile();
            return Item{Item::FileEnd};
        }
        job->raw.resize(n);
        atEnd_ = n < format::kChunk;
        return Item{Item::Chunk, {}, 0, std::move(job)};
    }

private:
    void closeFile() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        atEnd_ = false;
    }
    Item failure(const fs::path& path) {
        Item item{Item::ReadFailure, path.string()};
        item.error = errno;
        return item;
    }

    const std::vector<Source>& sources_;
    std::size_t index_ = 0;
    std::FILE* file_ = nullptr;
    bool atEnd_ = false;
};

// The volumes of one backup. Each is written under a temporary name beside its own;
// commit() renames them all into place once the last is complete, so an older archive
// of the same name stays whole until the new one is. A name that exists and is not a
// regular file (a device) is written straight into: there is no older archive to keep.
class VolumeWriter {
public:
    ~VolumeWriter() {
        closeFile();
        discard();
    }

    bool open(const fs::path& path) {
        std::error_code ec;
        Volume v{path, path, false};
        if (fs::exists(path, ec)) {
            // Through a link, the file it names is the one replaced.
            auto real = fs::canonical(path, ec);
            if (!ec) v.final = real;
            v.inPlace = !fs::is_regular_file(v.final, ec);
        }
        if (v.inPlace) {
            file_ = std::fopen(v.final.c_str(), "wb");
        } else {
            for (int i = 0; i < 1000 && !file_; ++i) {
                v.temp = fs::path(v.final.string() + "." + std::to_string(i) + ".part");
                // "x": never through an existing file or link.
                file_ = std::fopen(v.temp.c_str(), "wbx");
                if (!file_ && errno != EEXIST) break;
            }
        }
        if (!file_) return failed();
        volumes_.push_back(v);
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        position_ = 0;
        return true;
    }
    bool put(const void* data, std::size_t n) {
        position_ += static_cast<std::int64_t>(n);
        if (!file_) return false;
        return std::fwrite(data, 1, n, file_) == n || failed();
    }
    bool putI32(std::int32_t v) {
        unsigned char b[4];
        storeI32(b, v);
        return put(b, 4);
    }
    bool putText(const std::string& s) {
        return putI32(static_cast<std::int32_t>(s.size())) && put(s.data(), s.size());
    }
    // Flushes the current volume to the disk and closes it.
    bool close() {
        if (!file_) return true;
        bool ok = std::fflush(file_) == 0 || failed();
#ifndef _WIN32
        ok = ok && (::fsync(fileno(file_)) == 0 || volumes_.back().inPlace || failed());
#endif
        ok = (std::fclose(file_) == 0 || failed()) && ok;
        file_ = nullptr;
        return ok;
    }
    // Renames the closed volumes into place: further volumes first, the first one last,
    // so until that last rename the old first volume is the archive.
    bool commit() {
        for (auto it = volumes_.rbegin(); it != volumes_.rend(); ++it) {
            if (it->inPlace) continue;
            std::error_code ec;
            fs::rename(it->temp, it->final, ec);
            if (ec) {
                error_ = ec.value();
                failedName_ = it->final;
                return false;
            }
            it->inPlace = true; // nothing left to discard
        }
        for (const auto& v : volumes_)
            syncFolder(v.final.parent_path());
        return true;
    }
    // Removes the temporary volumes of an archive that was not completed.
    void discard() {
        for (const auto& v : volumes_) {
            std::error_code ec;
            if (!v.inPlace) fs::remove(v.temp, ec);
        }
        volumes_.clear();
    }
    std::int64_t position() const {
        return position_;
    }
    int error() const {
        return error_;
    }
    // The volume the last failure concerns, under the name the user knows.
    fs::path failedName(const fs::path& fallback) const {
        return failedName_.empty() ? fallback : failedName_;
    }

private:
    struct Volume {
        fs::path final, temp;
        bool inPlace;
    };
    bool failed() {
        if (!error_) error_ = errno;
        return false;
    }
    void closeFile() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

    std::FILE* file_ = nullptr;
    std::int64_t position_ = 0;
    std::vector<Volume> volumes_;
    int error_ = 0;
    fs::path failedName_;
};

} // namespace

bool BackupFile::backup(const std::vector<fs::path>& patterns, const fs::path& archive) {
    Run run(*this);
    if (!run.started()) return false;

    std::uint64_t total = 0;
    auto sources = listSources(patterns, archive, total);
    run.setTotal(total);

    VolumeWriter out;
    fs::path current = archive; // the volume being written, for messages
    auto writeFailed = [&] {
        return run.failSystem(ErrorCode::CannotWriteArchive, out.failedName(current).string(),
                              out.error());
    };
    // The header's sizes are 32-bit: larger totals wrap, as they always have.
    if (!out.open(archive) || !out.putText(options.title) ||
        !out.putI32(static_cast<std::int32_t>(total)) ||
        !out.putI32(static_cast<std::int32_t>(sources.size()))) {
        writeFailed();
        return run.finish(false);
    }

    unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    threads = std::max(1u, threads);
    // One thread compresses on this thread, at write time: the reference order.
    std::unique_ptr<CompressPool> pool;
    std::unique_ptr<Deflater> sequential;
    if (threads > 1)
        pool = std::make_unique<CompressPool>(threads, options.encoder, options.compressionLevel);
    else
        sequential = std::make_unique<Deflater>(options.encoder, options.compressionLevel);
    // Enough chunks ahead to keep every worker busy while this thread writes.
    const std::size_t ahead = threads > 1 ? 4 * std::size_t(threads) : 1;

    SourceReader reader(sources);
    std::deque<Item> items;
    bool inputDone = false;
    int volume = 1;
    bool freshVolume = false; // a continuation volume holding nothing but its block mark
    bool completed = false;

    auto changeVolume = [&]() -> bool {
        ++volume;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", volume);
        auto name = std::string(format::kVolumePrefix) + digits;
        if (!out.putI32(0) || !out.putText(name) || !out.close()) return writeFailed();
        auto next = volumePath(archive, volume);
        if (run.ask(volume, next) != Answer::Ok) return run.cancel();
        current = next;
        if (!out.open(next) || !out.put(format::kBlockMark, 4)) return writeFailed();
        freshVolume = true;
        return true;
    };

    for (;;) {
        while (items.size() < ahead && !inputDone) {
            auto item = reader.next();
            if (!item || item->kind == Item::ReadFailure) inputDone = true;
            if (!item) break;
            if (item->kind == Item::Chunk && pool) pool->submit(item->job);
            items.push_back(std::move(*item));
        }
        if (items.empty()) {
            completed = true;
            break;
        }
        auto item = std::move(items.front());
        items.pop_front();
        if (!run.going()) break;

        if (item.kind == Item::ReadFailure) {
            run.failSystem(ErrorCode::CannotReadFile, item.name, item.error);
            break;
        }
        if (item.kind == Item::FileStart) {
            unsigned char stamp[4];
            storeI32(stamp, static_cast<std::int32_t>(item.dosTime));
            if (!out.putText(item.name) || !out.put(stamp, 4) || !out.put(format::kBlockMark, 4)) {
                writeFailed();
                break;
            }
            continue;
        }
        if (item.kind == Item::FileEnd) {
            if (!out.putI32(0)) {
                writeFailed();
                break;
            }
            continue;
        }

        // A chunk: the split depends only on the position before it, so the order of
        // writing alone decides it.
        Job& job = *item.job;
        if (pool)
            pool->wait(job);
        else
            job.length = sequential->encode(job.raw.data(), job.raw.size(), job.packed.data());
        if (job.length == 0) {
            run.fail(ErrorCode::CompressionError);
            break;
        }
        if (options.maxSize > 0 && !freshVolume &&
            out.position() >= options.maxSize - format::kVolumeMargin && !changeVolume())
            break;
        const auto& bytes = job.length > 0 ? job.packed : job.raw;
        if (!out.putI32(job.length) ||
            !out.put(bytes.data(), static_cast<std::size_t>(std::abs(job.length)))) {
            writeFailed();
            break;
        }
        freshVolume = false;
        run.blockDone(job.raw.size());
    }

    if (completed && (!out.putI32(0) || !out.close() || !out.commit())) writeFailed();
    out.close();
    out.discard(); // whatever was not renamed into place
    return run.finish(completed);
}

} // namespace backup
