// The pack of a data folder ("Compression de la base", `palvoritenda-db pack`)
// as a whole process, beside the sqlite3 shell running VACUUM on a native
// database file holding the same rows, in alternating runs on fresh copies:
// median wall and CPU seconds, peak memory and the ratios.
//
//   bench-pack FOLDER [RUNS=3]
//
// FOLDER is a data folder (palvoritenda-demo DIR --offers 100000 --accounts 200
// --purchases 1000000); FOLDER.sqlite is built beside it the first time, as
// bench-shell does. The copies go to the temporary folder.

#include "nativecopy.h"
#include "process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Figures {
    std::vector<double> wall, cpu, peakMiB;
};

// `command` through sh, its output thrown away.
void run(Figures& f, const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", (command + " > /dev/null").c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    f.wall.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    f.cpu.push_back(double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6);
    f.peakMiB.push_back(double(ru.ru_maxrss) / 1024);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string shellWord(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-pack FOLDER [RUNS]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path folder = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path native = folder.string() + ".sqlite";
    if (!fs::exists(native)) {
        std::printf("building %s\n", native.c_str());
        benchnative::buildNative(folder, native);
    }
    const fs::path tool = fs::canonical("/proc/self/exe").parent_path() / "palvoritenda-db";
    std::string pattern = (fs::temp_directory_path() / "pack-bench-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    const fs::path copy = root / "data", nativeCopy = root / "native.sqlite";

    Figures ours, theirs;
    for (int i = 0; i < runs; ++i) {
        benchnative::copyFolder(folder, copy);
        run(ours, shellWord(tool) + " pack " + shellWord(copy));
        fs::copy_file(native, nativeCopy, fs::copy_options::overwrite_existing);
        run(theirs, "sqlite3 " + shellWord(nativeCopy) + " VACUUM");
    }
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) bytes += e.file_size();
    std::printf("pack of %.1f MB of tables, VACUUM of a %.1f MB database; medians of %d "
                "alternating runs\n",
                double(bytes) / (1 << 20), double(fs::file_size(native)) / (1 << 20), runs);
    std::printf("  %-28s %8s %8s %9s\n", "whole process", "wall s", "cpu s", "peak MiB");
    std::printf("  %-28s %8.2f %8.2f %9.1f\n", "palvoritenda-db pack", median(ours.wall),
                median(ours.cpu), median(ours.peakMiB));
    std::printf("  %-28s %8.2f %8.2f %9.1f\n", "sqlite3 VACUUM", median(theirs.wall),
                median(theirs.cpu), median(theirs.peakMiB));
    std::printf("ratio wall %.2f, cpu %.2f (target <= 2)\n",
                median(ours.wall) / median(theirs.wall), median(ours.cpu) / median(theirs.cpu));
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
