// Feeds arbitrary bytes to restore() and list(). The input is cut into volumes at each
// "|VOL|" so volume changes get exercised too. Aborts when anything outside the target
// folder changes or when a restore leaves a file the archive does not name.

#include "backup/archive.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path root, target, sentinel;
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "pvd-fuzz-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        target = root / "data" / "target";
        sentinel = root / "data" / "outside.dbf";
        fs::create_directories(root / "data");
        std::ofstream(sentinel) << "sentinel";
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void write(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch s;
    for (auto& e : fs::directory_iterator(s.root))
        if (e.path().extension() != "" && e.path().filename() != "data") fs::remove(e.path());
    fs::remove_all(s.target);

    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto archive = s.root / "a.pvd";
    for (int volume = 1;; ++volume) {
        auto cut = input.find("|VOL|");
        write(backup::volumePath(archive, volume), input.substr(0, cut));
        if (cut == std::string_view::npos) break;
        input.remove_prefix(cut + 5);
    }

    backup::BackupFile file;
    file.events.needDisk = [](const backup::DiskRequest& r) {
        return fs::exists(r.file) ? backup::Answer::Ok : backup::Answer::Cancel;
    };
    try {
        file.restore(archive, s.target);
    } catch (const backup::ArchiveError&) {
    }
    backup::Listing listing;
    try {
        file.list(archive, listing);
    } catch (const backup::ArchiveError&) {
    }

    // Only plain files directly in the target, each named after an archived file (so no
    // temporary file was left behind); the rest as it was.
    std::set<std::string> names;
    for (const auto& f : listing.files) {
        auto cut = f.name.find_last_of("\\/:");
        names.insert(cut == std::string::npos ? f.name : f.name.substr(cut + 1));
    }
    for (auto& e : fs::directory_iterator(s.root / "data"))
        check(e.path() == s.target || e.path() == s.sentinel);
    if (fs::exists(s.target))
        for (auto& e : fs::directory_iterator(s.target))
            check(e.is_regular_file() && names.count(e.path().filename().string()));
    std::ifstream in(s.sentinel);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    check(content == "sentinel");
    return 0;
}
