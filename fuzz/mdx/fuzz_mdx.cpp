// libFuzzer target for the .mdx reader: any bytes may arrive as an index file.
// Opening, walking, checking, seeking and changing entries must either work
// or throw dbase::Error; never crash, hang or read out of bounds.
//   scripts/fuzz.sh SECONDS runs it over fuzz/mdx/corpus.

#include "dbase/error.h"
#include "dbase/mdx.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path path =
        fs::temp_directory_path() / ("fuzz-mdx-" + std::to_string(::getpid()) + ".mdx");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        auto f = dbase::MdxFile::open(path, true);
        for (int tag = 0; tag < static_cast<int>(f->tags().size()); ++tag) {
            const auto& t = f->tags()[tag];
            try {
                f->verify(tag, [](std::string_view, uint32_t) {});
            } catch (const dbase::Error&) {
            }
            try {
                int n = 0;
                for (auto c = f->first(tag); c.valid() && n < 100000; c.next(), ++n)
                    (void)c.recno();
            } catch (const dbase::Error&) {
            }
            std::string key(t.keyLength, t.type == dbase::KeyType::Character ? 'M' : '\0');
            if (t.type == dbase::KeyType::Numeric) key = dbase::numericKey(int64_t(42));
            try {
                f->seekEqual(tag, key);
                f->seekPrefix(tag, key.substr(0, 1));
            } catch (const dbase::Error&) {
            }
            try {
                for (uint32_t r = 1; r <= 40; ++r)
                    f->insert(tag, key, r);
                for (uint32_t r = 1; r <= 40; r += 2)
                    f->remove(tag, key, r);
            } catch (const dbase::Error&) {
            }
        }
    } catch (const dbase::Error&) {
    }
    return 0;
}
