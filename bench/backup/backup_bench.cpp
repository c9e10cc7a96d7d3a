// Backup and restore of a data folder as whole processes: `palvoritenda-db backup`
// against tar piped into gzip -6, pigz and zstd, `palvoritenda-db restore` against
// gunzip piped into tar, in interleaved rounds of one run (medians). Then levels 1-9
// of zlib and of libdeflate on one thread in this process, the figures the backup's
// compression was chosen from. Prints figures; not a test.
//
//   bench-backup [FOLDER] [ROUNDS=3] [--no-levels]
//
// Without FOLDER a demo folder of 100,000 offers and 1,000,000 purchases is made.

#include "backup/archive.h"
#include "demo_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Figures {
    std::vector<double> wall, cpu;
};

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs `command` through sh and adds its wall time and the CPU time of the whole
// process tree (the pipeline's members are waited for by the shell).
void run(Figures& f, const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    f.wall.push_back(wall);
    f.cpu.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
}

std::string shellWord(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

double processCpu() {
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    return seconds(self.ru_utime) + seconds(self.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures as they come
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool levels = std::find(args.begin(), args.end(), "--no-levels") == args.end();
    args.erase(std::remove(args.begin(), args.end(), "--no-levels"), args.end());
    const int rounds = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 3;

    std::string pattern = (fs::temp_directory_path() / "pvd-bench-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    fs::path data = args.empty() ? root / "data" : fs::path(args[0]);
    if (args.empty()) {
        std::printf("generating 100,000 offers and 1,000,000 purchases in %s\n", data.c_str());
        demo::generate(data, {.offers = 100000, .accounts = 200, .purchases = 1000000});
    }
    const fs::path tool = fs::canonical("/proc/self/exe").parent_path() / "palvoritenda-db";

    // The files a backup takes, in the order it takes them.
    std::vector<std::string> names;
    std::uintmax_t input = 0;
    for (const char* ext : {".dbf", ".mdx", ".dbt"}) {
        std::vector<std::string> these;
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().extension() == ext) these.push_back(e.path().filename().string());
        std::sort(these.begin(), these.end());
        for (const auto& n : these) {
            names.push_back(n);
            input += fs::file_size(data / n);
        }
    }
    std::string tarList;
    for (const auto& n : names)
        tarList += " " + shellWord(n);
    const std::string tar = "tar -cf - -C " + shellWord(data) + tarList;
    const fs::path pvd = root / "s.pvd", gz = root / "s.tar.gz", pz = root / "p.tar.gz",
                   zst = root / "s.tar.zst", out = root / "out";

    std::map<std::string, Figures> f;
    // The restore flushes every file it writes to the disk before swapping them in:
    // "sync" does the same for the files tar wrote.
    const char* order[] = {"tar | gzip -6", "tar | pigz -6 (2 threads)", "tar | zstd -3 -T0",
                           "backup",        "gunzip | tar -x",           "gunzip | tar -x; sync",
                           "restore"};
    for (int r = 0; r < rounds; ++r) {
        run(f[order[0]], tar + " | gzip -6 > " + shellWord(gz));
        run(f[order[1]], tar + " | pigz -6 -p 2 > " + shellWord(pz));
        run(f[order[2]], tar + " | zstd -q -3 -T0 > " + shellWord(zst));
        run(f[order[3]], shellWord(tool) + " backup " + shellWord(data) + " " + shellWord(pvd));
        fs::remove_all(out);
        fs::create_directories(out);
        run(f[order[4]], "gunzip -c " + shellWord(gz) + " | tar -xf - -C " + shellWord(out));
        fs::remove_all(out);
        fs::create_directories(out);
        run(f[order[5]], "gunzip -c " + shellWord(gz) + " | tar -xf - -C " + shellWord(out) +
                             " && cd " + shellWord(out) + " && sync" + tarList);
        fs::remove_all(out);
        run(f[order[6]], shellWord(tool) + " restore " + shellWord(pvd) + " " + shellWord(out));
    }

    const double mb = 1 << 20, gzSize = double(fs::file_size(gz));
    std::printf("%.1f MB in %zu files, %u cores, medians of %d interleaved rounds\n",
                double(input) / mb, names.size(), std::thread::hardware_concurrency(), rounds);
    std::printf("  %-26s %8s %8s %10s\n", "whole process", "wall s", "cpu s", "output MB");
    auto row = [&](const char* what, const fs::path* file) {
        std::printf("  %-26s %8.2f %8.2f", what, median(f[what].wall), median(f[what].cpu));
        if (file) std::printf(" %10.2f", double(fs::file_size(*file)) / mb);
        std::printf("\n");
    };
    for (int i = 0; i < 7; ++i) {
        const fs::path* file[] = {&gz, &pz, &zst, &pvd, nullptr, nullptr, nullptr};
        row(order[i], file[i]);
    }
    auto ratio = [&](const char* a, const char* b, bool cpu) {
        return cpu ? median(f[a].cpu) / median(f[b].cpu) : median(f[a].wall) / median(f[b].wall);
    };
    std::printf("backup cpu / gzip -6 cpu:    %.2f (target <= 1.2)\n",
                ratio("backup", order[0], true));
    std::printf("backup wall / pigz wall:     %.2f (target <= 1.0)\n",
                ratio("backup", order[1], false));
    std::printf("archive size / gzip -6 size: %.3f (target <= 1.1)\n",
                double(fs::file_size(pvd)) / gzSize);
    std::printf("restore wall / gunzip wall:  %.2f (target <= 1.0); with sync %.2f\n",
                ratio("restore", order[4], false), ratio("restore", order[5], false));

    if (levels) {
        // One thread in this process: the CPU each level costs and the size it gives.
        std::printf("one thread, in process      %8s %8s %10s %10s\n", "wall s", "cpu s",
                    "archive MB", "/ gzip -6");
        backup::BackupFile archive;
        archive.options.threads = 1;
        const std::vector<fs::path> patterns{data / "*.dbf", data / "*.mdx", data / "*.dbt"};
        for (auto encoder : {backup::Encoder::Zlib, backup::Encoder::Libdeflate}) {
            for (int level = 1; level <= 9; ++level) {
                archive.options.encoder = encoder;
                archive.options.compressionLevel = level;
                const double cpu0 = processCpu();
                const auto start = std::chrono::steady_clock::now();
                if (!archive.backup(patterns, pvd)) return 1;
                const double wall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const double size = double(fs::file_size(pvd));
                std::printf("  %-10s level %d          %8.2f %8.2f %10.2f %10.3f\n",
                            encoder == backup::Encoder::Zlib ? "zlib" : "libdeflate", level, wall,
                            processCpu() - cpu0, size / mb, size / gzSize);
                std::fflush(stdout);
            }
        }
    }

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
