// The offers export ("Exportation" of the offers page, every offer in the
// page's first sort) as a whole process, beside the sqlite3 shell writing the
// same columns of the same rows as CSV through iconv into Windows-1252, in
// alternating runs: median wall and CPU seconds and their ratios.
//
//   bench-offers-export FOLDER [RUNS=5]
//
// FOLDER is a data folder (palvoritenda-demo DIR --offers 100000 --accounts 200
// --purchases 1000000); FOLDER.sqlite is built beside it the first time, as
// bench-shell does. `bench-offers-export --export FOLDER FILE` is the measured
// process: the page's command with the save dialog answered FILE.

#include "nativecopy.h"
#include "offers/offerspage.h"
#include "output/export.h"
#include "store/database.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QApplication>
#include <QDir>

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

int exportProcess(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    store::Database db(QString::fromLocal8Bit(argv[2]));
    db.reopenTables();
    ui::ScriptedPrompts prompts;
    ui::ScriptedDesktop desktop;
    ui::PdfFileTarget printer(QDir::temp().filePath("bench-offers-export.pdf"));
    ui::Services services{db, prompts, desktop, printer};
    offers::OffersPage page(services);
    prompts.answerFile(QString::fromLocal8Bit(argv[3]));
    output::exportOffers(services, page);
    // The command ends with one box: "L'exportation est terminée" or the error.
    const bool done =
        !prompts.calls().isEmpty() && prompts.calls().back().text.contains("terminée");
    if (!done) std::fprintf(stderr, "export failed\n");
    return done ? 0 : 1;
}

struct Figures {
    std::vector<double> wall, cpu;
};

// `command` through sh; the CPU of the whole pipeline.
void run(Figures& f, const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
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
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string shellWord(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--export") return exportProcess(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-offers-export FOLDER [RUNS]\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path native = folder.string() + ".sqlite";
    if (!fs::exists(native)) {
        std::printf("building %s\n", native.c_str());
        benchnative::buildNative(folder, native);
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path ours = fs::temp_directory_path() / "bench-offers-export.txt";
    const fs::path theirs = fs::temp_directory_path() / "bench-offers-export.csv";
    const std::string columns =
        "o_type, o_marque, o_produit, o_datefin, o_preuve, o_nbachat, o_cbcomp, o_rayon";
    const std::string shell =
        "sqlite3 -csv -separator ';' " + shellWord(native.string()) + " " +
        shellWord("select " + columns + " from offre order by o_type, o_marque, o_produit") +
        " | iconv -c -f UTF-8 -t WINDOWS-1252 > " + shellWord(ours.string() + ".csv");

    Figures o, s;
    for (int i = 0; i < runs; ++i) {
        run(o, shellWord(self) + " --export " + shellWord(folder.string()) + " " +
                   shellWord(ours.string()));
        run(s, shell);
    }
    fs::rename(ours.string() + ".csv", theirs);
    std::printf("offers export, medians of %d alternating runs\n", runs);
    std::printf("  %-30s %8s %8s %10s\n", "whole process", "wall s", "cpu s", "output MB");
    std::printf("  %-30s %8.3f %8.3f %10.2f\n", "export command", median(o.wall), median(o.cpu),
                double(fs::file_size(ours)) / (1 << 20));
    std::printf("  %-30s %8.3f %8.3f %10.2f\n", "sqlite3 -csv | iconv", median(s.wall),
                median(s.cpu), double(fs::file_size(theirs)) / (1 << 20));
    std::printf("ratio wall %.2f, cpu %.2f (target <= 1.5)\n", median(o.wall) / median(s.wall),
                median(o.cpu) / median(s.cpu));
    fs::remove(ours);
    fs::remove(theirs);
    return 0;
}
