// Fuzzes the .dbf/.dbt reader: the input is split into a table file and a
// memo file, opened read-only, and every field of every record decoded.

#include "dbase/error.h"
#include "dbase/table.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

static fs::path folder() {
    static fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("palvoritenda-fuzz-dbase-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

static void put(const fs::path& p, const uint8_t* data, size_t n) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t split = (data[0] | (data[1] << 8)) % (size - 1);
    data += 2;
    size -= 2;
    put(folder() / "f.dbf", data, split);
    put(folder() / "f.dbt", data + split, size - split);
    try {
        auto t = dbase::Table::open(folder() / "f.dbf", {.readOnly = true});
        size_t sum = 0;
        for (auto s = t->scanAll(); s.next();)
            for (size_t i = 0; i < t->fields().size(); ++i)
                sum += t->value(s.record(), static_cast<int>(i)).toText().size();
        static volatile size_t sink;
        sink = sum; // keeps the decoding from being optimised away
    } catch (const dbase::Error&) {
    }
    return 0;
}
