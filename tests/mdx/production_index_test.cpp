// The production index of the application's tables, kept in step with the
// records, checked by an independent reader, and repaired when it is bad.

#include "dbase/error.h"
#include "dbase/index.h"
#include "store/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbase;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, uint32_t>>;

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("mdx-index-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

const store::TableSchema& schema(const char* name) { return *store::schemaFor(name); }

// Plausible records with many repeated key values.
std::vector<Value> randomRecord(const std::string& table, uint32_t n, std::mt19937& rng) {
    static const char* titles[] = {"DUPONT HÉLÈNE", "MARTIN", "LEFÈVRE ÉMILE", "DURAND", "MOREAU ZOÉ", "ÉLODIE", "BERNARD"};
    static const char* brands[] = {"Lustucru", "Danone", "Nestlé", "Panzani", "Bonduelle", "L'Oréal", "Évian", "Lu"};
    static const char* products[] = {"Pâtes fraîches 400 g", "Yaourt nature x8", "Café moulu", "Petits pois",
                                     "Shampooing 250 ml", "Eau minérale 6x1,5 l", "Biscuits"};
    auto pick = [&](const auto& list) { return std::string(list[rng() % std::size(list)]); };
    if (table == "compte")
        return {Value::integer(n), Value::text(pick(titles) + (rng() % 3 ? "" : " " + std::to_string(rng() % 90))),
                Value::text("Nom"), Value::text("1 rue de la Paix")};
    if (table == "offre")
        return {Value::integer(n), Value::text("ODR"), Value::text(pick(brands)), Value::text(pick(products)),
                Value::text("3017620422003"), Value::date({2024, 1, 1}), Value::date({2024, 12, 31})};
    if (table == "offcpt")
        return {Value::integer(n), Value::integer(rng() % 1500 + 1), Value::integer(rng() % 40 + 1),
                Value::date({2024, 3, 1}), Value::integer(rng() % 10000), Value::integer(rng() % 10000)};
    return {Value::integer(rng() % 10), Value::integer(rng() % 10), Value::text("Café")};
}

// What the index must hold: the keys of the live records, ordered by key then record.
Entries expected(const Table& t, const TagDef& tag) {
    KeyExpression e(tag.expression, t.fields());
    Entries out;
    for (auto s = t.scan(); s.next();)
        if (!s.deleted()) out.emplace_back(e.key(s.record()), s.recno());
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        return compareKeys(e.type(), a.first, b.first) < 0;
    });
    return out;
}

Entries walk(const MdxFile& f, const std::string& tag) {
    Entries out;
    for (auto c = f.first(f.tagIndex(tag)); c.valid(); c.next()) out.emplace_back(c.key(), c.recno());
    return out;
}

int levels(const MdxFile& f, int tag) {
    const MdxTag& t = f.tags()[tag];
    std::ifstream in(f.path(), std::ios::binary);
    std::string b(f.blockSize(), '\0');
    auto word = [&](size_t at) {
        auto u = reinterpret_cast<const unsigned char*>(b.data() + at);
        return u[0] | (u[1] << 8) | (u[2] << 16) | (uint32_t(u[3]) << 24);
    };
    uint32_t page = t.root;
    for (int n = 1;; ++n) {
        in.seekg(std::streamoff(page) * 512);
        in.read(b.data(), b.size());
        if (word(8 + word(0) * t.itemLength) == 0) return n;
        page = word(8);
    }
}

void expectInStep(Table& t, const store::TableSchema& s) {
    ASSERT_NE(t.index(), nullptr);
    const MdxFile& f = t.index()->file();
    for (const auto& tag : s.tags) {
        SCOPED_TRACE(tag.name);
        EXPECT_EQ(walk(f, tag.name), expected(t, tag));
        EXPECT_EQ(f.verify(f.tagIndex(tag.name), {}), std::vector<std::string>{});
    }
}

// Appends, key changes, deletions, a committed and a rolled-back group of changes.
void mixedChanges(Table& t, const std::string& table, uint32_t appends, std::mt19937& rng) {
    uint32_t next = t.recordCount() + 1;
    for (uint32_t i = 0; i < appends; ++i) t.append(randomRecord(table, next++, rng));
    auto some = [&] { return uint32_t(rng() % t.recordCount() + 1); };
    for (uint32_t i = 0; i < appends / 4; ++i) {
        auto v = randomRecord(table, next++, rng);
        std::vector<std::pair<int, Value>> changes;
        for (int f = 0; f < 4 && f < int(v.size()); ++f)
            if (rng() % 2) changes.emplace_back(f, v[f]);
        t.update(some(), changes);
    }
    for (uint32_t i = 0; i < appends / 5; ++i) t.markDeleted(some());
    for (bool keep : {true, false}) {
        t.begin();
        for (int i = 0; i < 50; ++i) t.append(randomRecord(table, next++, rng));
        for (int i = 0; i < 50; ++i) t.update(some(), {{1, randomRecord(table, next, rng)[1]}});
        for (int i = 0; i < 20; ++i) t.markDeleted(some());
        keep ? t.commit() : t.rollback();
    }
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string rtrim(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// A tag as Perl's XBase::Index walks it: character keys through index_dump,
// numeric ones decoded by the one-liner of the format notes.
std::vector<std::pair<std::string, std::string>> perlWalk(const fs::path& mdx, const MdxTag& tag) {
    std::string cmd;
    if (tag.type == KeyType::Numeric)
        cmd = "perl -MXBase::Index -e '$i=XBase::Index->new($ARGV[0],tag=>$ARGV[1]) or die XBase::Index->errstr; "
              "$i->prepare_select; while(my($k,$r)=$i->fetch){my($e,$f,$d)=unpack(\"CCH20\",$k); "
              "my $v=(($f>>2)&31)?(\"0.$d\")*10**($e-52):0; $v=-$v if $f&128; print \"$v\\t$r\\n\"}' " +
              mdx.string() + " " + tag.name;
    else
        cmd = "index_dump --tag " + tag.name + " " + mdx.string();
    std::vector<std::pair<std::string, std::string>> out;
    std::string text = run(cmd + " 2>&1");
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t cut = line.find_last_of(tag.type == KeyType::Numeric ? '\t' : ' ');
        if (cut == std::string::npos) {
            out.emplace_back("unexpected output", line);
            continue;
        }
        out.emplace_back(rtrim(line.substr(0, cut)), line.substr(cut + 1));
    }
    return out;
}

} // namespace

class EveryTable : public ::testing::TestWithParam<const char*> {};

// Thousands of records, so that every tree has several levels; the index must
// equal the keys of the live records after every kind of change and a pack,
// and Perl's independent reader must walk it to the same keys.
TEST_P(EveryTable, IndexFollowsChangesAndPackAndReadsInPerl) {
    TempDir dir;
    const auto& s = schema(GetParam());
    std::mt19937 rng(42);
    auto t = store::openOrCreate(dir.path, s);
    ASSERT_NE(t->index(), nullptr);
    EXPECT_TRUE(t->productionIndexFlag());
    const uint32_t n = s.name == "offre" ? 3500 : 6000;
    mixedChanges(*t, s.name, n, rng);
    expectInStep(*t, s);
    for (const auto& tag : s.tags) {
        const MdxFile& f = t->index()->file();
        EXPECT_GE(levels(f, f.tagIndex(tag.name)), 3) << tag.name;
    }

    t->pack();
    expectInStep(*t, s);
    mixedChanges(*t, s.name, n / 3, rng);
    expectInStep(*t, s);

    const fs::path mdx = t->index()->path();
    std::vector<std::pair<MdxTag, std::vector<std::pair<std::string, std::string>>>> ours;
    for (const auto& tag : t->index()->file().tags()) {
        ours.push_back({tag, {}});
        for (const auto& [k, r] : walk(t->index()->file(), tag.name))
            ours.back().second.emplace_back(tag.type == KeyType::Numeric ? numericKeyText(k) : rtrim(k),
                                            std::to_string(r));
    }
    t.reset(); // closed, as another program would find it
    for (const auto& [tag, entries] : ours) {
        SCOPED_TRACE(tag.name);
        auto theirs = perlWalk(mdx, tag);
        ASSERT_EQ(theirs.size(), entries.size());
        EXPECT_TRUE(theirs == entries);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryTable, ::testing::Values("compte", "offre", "offcpt", "bdvaleur"));
