// Fuzzes the .dbf/.dbt reader: the input is split into a table file and a
// memo file, opened read-only, and every field of every record decoded. Every
// memo is also read by the system (as from a large file) and must come back
// as through the mapping.

#include "dbase/error.h"
#include "dbase/memo.h"
#include "dbase/table.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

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

// Every memo block the records point to, forwards then backwards (so that
// reads fall both inside and outside the blocks the last read brought in).
static void compareMemoReads(const dbase::Table& t) {
    std::vector<uint32_t> blocks;
    for (auto s = t.scanAll(); s.next();)
        for (size_t i = 0; i < t.fields().size(); ++i)
            if (t.fields()[i].type == 'M')
                blocks.push_back(dbase::Table::memoBlock(t.rawField(s.record(), int(i))));
    const auto kind = dbase::MemoFile::Kind::DBase4;
    auto memo = dbase::MemoFile::open(t.memoPath(), kind, true);
    std::string viewed, copied;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < blocks.size(); ++k) {
            const uint32_t b = blocks[pass ? blocks.size() - 1 - k : k];
            if (memo.view(b, viewed) != memo.copy(b, copied)) std::abort();
        }
    }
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
        if (t->hasMemoFile()) compareMemoReads(*t);
    } catch (const dbase::Error&) {
    }
    return 0;
}
