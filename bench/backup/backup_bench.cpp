// Backup and restore of a synthetic data folder against gzip -9 and gunzip of the same
// bytes, in the same run. Prints throughput and ratios; not a test.
//
//   bench-backup [MEGABYTES=100] [REPEAT=1]

#include "backup/archive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// Table-like content: fixed-width records, blank padding, digits, a limited vocabulary.
class Tables {
public:
    explicit Tables(unsigned seed) : gen_(seed) {
        static const char* syllables[] = {"ca", "ro", "mi", "la", "ve", "do", "ni", "pa",
                                          "tu", "se", "ri", "bo", "ga", "le", "fo", "xi"};
        for (int i = 0; i < 400; ++i) {
            std::string w;
            for (int s = 0, n = 2 + int(gen_() % 3); s < n; ++s)
                w += syllables[gen_() % 16];
            words_.push_back(w);
        }
    }

    std::string pick(const std::vector<std::string>& v) { return v[zipf(v.size())]; }
    std::string word() { return pick(words_); }
    std::string upper(std::string s) {
        for (auto& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    std::string text(std::size_t width, std::string s) {
        s.resize(width, ' ');
        return s;
    }
    std::string right(std::size_t width, const std::string& s) {
        return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
    }
    std::string number(std::size_t width, unsigned long below) {
        return right(width, std::to_string(gen_() % below));
    }
    std::string amount(std::size_t width) {
        char b[32];
        std::snprintf(b, sizeof b, "%lu.%02lu", (unsigned long)(gen_() % 60),
                      (unsigned long)(gen_() % 20 * 5));
        return right(width, b);
    }
    std::string date() {
        char b[16];
        std::snprintf(b, sizeof b, "20%02u%02u%02u", 15 + unsigned(gen_() % 10),
                      1 + unsigned(gen_() % 12), 1 + unsigned(gen_() % 28));
        return b;
    }
    std::string digits(std::size_t n) {
        std::string s;
        while (s.size() < n)
            s += char('0' + gen_() % 10);
        return s;
    }
    std::string phrase(std::size_t width) {
        std::string s;
        while (s.size() + 8 < width && gen_() % 6)
            s += word() + ' ';
        return text(width, s);
    }
    bool coin(unsigned oneIn) { return gen_() % oneIn == 0; }

    // Record-oriented table: a header, then records from the given maker.
    void writeTable(const fs::path& file, std::size_t bytes,
                    const std::function<std::string()>& record) {
        std::ofstream out(file, std::ios::binary);
        std::string head(32 + 32 * 20 + 1, '\0');
        for (std::size_t i = 32; i + 32 <= head.size(); i += 32)
            std::snprintf(head.data() + i, 11, "F_%s", upper(word()).substr(0, 8).c_str());
        out << head;
        std::size_t written = head.size();
        while (written < bytes) {
            auto r = (coin(40) ? "*" : " ") + record();
            out << r;
            written += r.size();
        }
    }

    // Index pages: sorted keys with binary record numbers.
    void writeIndex(const fs::path& file, std::size_t bytes) {
        std::ofstream out(file, std::ios::binary);
        std::size_t written = 0;
        std::uint32_t rec = 1;
        while (written < bytes) {
            std::string page(512, '\0');
            std::vector<std::string> keys;
            for (int i = 0; i < 20; ++i)
                keys.push_back(text(16, upper(word()) + " " + digits(3)));
            std::sort(keys.begin(), keys.end());
            std::size_t p = 8;
            for (auto& k : keys) {
                rec += 1 + gen_() % 7;
                std::memcpy(&page[p], &rec, 4);
                std::memcpy(&page[p + 4], k.data(), 16);
                p += 24;
            }
            out << page;
            written += page.size();
        }
    }

    // Memo blocks of 512 bytes: free text, end marks, padding.
    void writeMemo(const fs::path& file, std::size_t bytes) {
        std::ofstream out(file, std::ios::binary);
        std::size_t written = 0;
        while (written < bytes) {
            std::string block = phrase(200 + gen_() % 300);
            while (block.size() && block.back() == ' ')
                block.pop_back();
            block += "\x1a\x1a";
            block.resize(512, '\0');
            out << block;
            written += block.size();
        }
    }

private:
    // Common values come up often, as brands and towns do in real tables.
    std::size_t zipf(std::size_t n) {
        double u = std::uniform_real_distribution<double>(0, 1)(gen_);
        return std::min(n - 1, std::size_t(double(n) * u * u * u));
    }

    std::mt19937_64 gen_;
    std::vector<std::string> words_;
};

void makeDataFolder(const fs::path& dir, std::size_t megabytes) {
    fs::create_directories(dir);
    Tables t(42);
    const std::size_t mb = 1 << 20, total = megabytes * mb;
    std::vector<std::string> brands, towns;
    for (int i = 0; i < 120; ++i)
        brands.push_back(t.upper(t.word()));
    for (int i = 0; i < 300; ++i)
        towns.push_back(t.upper(t.word() + " " + t.word()));
    auto offer = [&] {
        static const char* types[] = {"ODR", "SOR", "PR ", "AU ", "PAR"};
        return std::string(types[t.coin(3) ? 0 : 1 + t.number(1, 4)[0] - '0']) +
               t.text(30, t.pick(brands)) + t.phrase(60) + t.digits(13) +
               (t.coin(3) ? t.digits(13) : std::string(13, ' ')) + t.date() + t.date() +
               t.phrase(120) + t.text(40, t.pick(towns)) + t.digits(5) + (t.coin(2) ? "O" : "N") +
               (t.coin(3) ? "O" : "N") + t.text(30, t.pick(brands)) + t.text(20, t.word()) +
               t.number(8, 200000) + t.number(4, 30) + (t.coin(5) ? "X" : " ");
    };
    auto purchase = [&] {
        return t.number(8, 900000) + t.number(8, 200000) + t.number(6, 500) + t.date() +
               t.amount(10) + t.amount(10) + t.amount(10) + t.date() + (t.coin(2) ? "O" : "N") +
               t.phrase(80);
    };
    auto account = [&] {
        return t.number(6, 5000) + t.text(30, t.upper(t.word())) + t.text(30, t.word()) +
               t.phrase(60) + t.digits(5) + t.text(40, t.pick(towns)) + "FR76" + t.digits(23) +
               t.text(11, t.upper(t.word()));
    };
    auto value = [&] { return t.number(2, 3) + t.text(40, t.pick(brands)); };
    t.writeTable(dir / "offre.dbf", total * 52 / 100, offer);
    t.writeTable(dir / "offcpt.dbf", total * 20 / 100, purchase);
    t.writeTable(dir / "compte.dbf", total * 2 / 100, account);
    t.writeTable(dir / "bdvaleur.dbf", total * 1 / 100, value);
    t.writeIndex(dir / "offre.mdx", total * 10 / 100);
    t.writeIndex(dir / "offcpt.mdx", total * 6 / 100);
    t.writeIndex(dir / "compte.mdx", total * 1 / 100);
    t.writeIndex(dir / "bdvaleur.mdx", total * 1 / 100);
    t.writeMemo(dir / "offre.dbt", total * 7 / 100);
}

struct Timing {
    double wall = 1e30, cpu = 1e30; // best over the rounds
};

double cpuSeconds() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(self.ru_utime) + s(self.ru_stime) + s(children.ru_utime) + s(children.ru_stime);
}

void measure(Timing& t, const std::function<void()>& work) {
    auto cpu0 = cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    work();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.wall = std::min(t.wall, wall);
    t.cpu = std::min(t.cpu, cpuSeconds() - cpu0);
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::uintmax_t sizeOf(const std::vector<fs::path>& files) {
    std::uintmax_t n = 0;
    for (auto& f : files)
        n += fs::file_size(f);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
    int repeat = argc > 2 ? std::stoi(argv[2]) : 1;
    std::string tmpl = (fs::temp_directory_path() / "pvd-bench-XXXXXX").string();
    fs::path root = ::mkdtemp(tmpl.data());
    fs::path data = root / "data";

    std::printf("generating %zu MB of tables in %s\n", megabytes, data.c_str());
    makeDataFolder(data, megabytes);
    std::vector<fs::path> files;
    for (auto ext : {".dbf", ".mdx", ".dbt"})
        for (auto& e : fs::directory_iterator(data))
            if (e.path().extension() == ext) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    const double input = double(sizeOf(files)), mb = 1 << 20;
    std::string fileList;
    for (auto& f : files)
        fileList += " '" + f.string() + "'";

    backup::BackupFile archive;
    archive.options.compressionLevel = backup::clMax;
    const std::vector<fs::path> patterns{data / "*.dbf", data / "*.mdx", data / "*.dbt"};
    auto pvd = root / "s.pvd";
    auto gz = root / "all.gz";
    Timing gzip, one, all, gunzip, restore;
    // Rounds interleave the contenders, so a busy moment on the machine hits them alike.
    for (int round = 0; round < repeat; ++round) {
        measure(gzip, [&] { shell("gzip -9 -c" + fileList + " > '" + gz.string() + "'"); });
        archive.options.threads = 1;
        measure(one, [&] {
            if (!archive.backup(patterns, pvd)) std::exit(1);
        });
        archive.options.threads = 0;
        measure(all, [&] {
            if (!archive.backup(patterns, pvd)) std::exit(1);
        });
        measure(gunzip, [&] {
            shell("gunzip -c '" + gz.string() + "' > '" + (root / "all.bin").string() + "'");
        });
        measure(restore, [&] {
            if (!archive.restore(pvd, root / "back")) std::exit(1);
        });
    }

    const double pvdSize = double(fs::file_size(pvd)), gzSize = double(fs::file_size(gz));
    std::printf("input %.1f MB in %zu files, %u cores, best of %d rounds\n", input / mb,
                files.size(), std::thread::hardware_concurrency(), repeat);
    std::printf("  %-20s %8s %10s %8s %7s\n", "", "wall s", "MB/s", "cpu s", "ratio");
    auto row = [&](const char* what, const Timing& t, double ratio) {
        std::printf("  %-20s %8.2f %10.1f %8.2f", what, t.wall, input / mb / t.wall, t.cpu);
        if (ratio > 0) std::printf(" %7.2f", ratio);
        std::printf("\n");
    };
    row("gzip -9", gzip, input / gzSize);
    row("backup, one thread", one, input / pvdSize);
    row("backup, all cores", all, input / pvdSize);
    row("gunzip", gunzip, 0);
    row("restore", restore, 0);
    std::printf("backup throughput / gzip -9: %.2fx (one thread %.2fx); cpu per MB: %.2fx less\n",
                gzip.wall / all.wall, gzip.wall / one.wall, gzip.cpu / all.cpu);
    std::printf("restore throughput / gunzip: %.2fx\n", gunzip.wall / restore.wall);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
