// The production index of the application's tables, kept in step with the
// records, checked by an independent reader, and repaired when it is bad.

#include "support/tempdir.h"

#include "dbase/error.h"
#include "dbase/index.h"
#include "store/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbase;
namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

using Entries = std::vector<std::pair<std::string, uint32_t>>;

const store::TableSchema& schema(const char* name) {
    return *store::schemaFor(name);
}

// Plausible records with many repeated key values.
std::vector<Value> randomRecord(const std::string& table, uint32_t n, std::mt19937& rng) {
    static const char* titles[] = {"DUPONT HÉLÈNE", "MARTIN", "LEFÈVRE ÉMILE", "DURAND",
                                   "MOREAU ZOÉ",    "ÉLODIE", "BERNARD"};
    static const char* brands[] = {"Lustucru",  "Danone",  "Nestlé", "Panzani",
                                   "Bonduelle", "L'Oréal", "Évian",  "Lu"};
    static const char* products[] = {
        "Pâtes fraîches 400 g", "Yaourt nature x8",     "Café moulu", "Petits pois",
        "Shampooing 250 ml",    "Eau minérale 6x1,5 l", "Biscuits"};
    auto pick = [&](const auto& list) { return std::string(list[rng() % std::size(list)]); };
    if (table == "compte")
        return {Value::integer(n),
                Value::text(pick(titles) + (rng() % 3 ? "" : " " + std::to_string(rng() % 90))),
                Value::text("Nom"), Value::text("1 rue de la Paix")};
    if (table == "offre")
        return {
            Value::integer(n),           Value::text("ODR"),           Value::text(pick(brands)),
            Value::text(pick(products)), Value::text("3017620422003"), Value::date({2024, 1, 1}),
            Value::date({2024, 12, 31})};
    if (table == "offcpt")
        return {Value::integer(n),
                Value::integer(rng() % 1500 + 1),
                Value::integer(rng() % 40 + 1),
                Value::date({2024, 3, 1}),
                Value::integer(rng() % 10000),
                Value::integer(rng() % 10000)};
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
    for (auto c = f.first(f.tagIndex(tag)); c.valid(); c.next())
        out.emplace_back(c.key(), c.recno());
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
    for (uint32_t i = 0; i < appends; ++i)
        t.append(randomRecord(table, next++, rng));
    auto some = [&] { return uint32_t(rng() % t.recordCount() + 1); };
    for (uint32_t i = 0; i < appends / 4; ++i) {
        auto v = randomRecord(table, next++, rng);
        std::vector<std::pair<int, Value>> changes;
        for (int f = 0; f < 4 && f < int(v.size()); ++f)
            if (rng() % 2) changes.emplace_back(f, v[f]);
        t.update(some(), changes);
    }
    for (uint32_t i = 0; i < appends / 5; ++i)
        t.markDeleted(some());
    for (bool keep : {true, false}) {
        t.begin();
        for (int i = 0; i < 50; ++i)
            t.append(randomRecord(table, next++, rng));
        for (int i = 0; i < 50; ++i)
            t.update(some(), {{1, randomRecord(table, next, rng)[1]}});
        for (int i = 0; i < 20; ++i)
            t.markDeleted(some());
        keep ? t.commit() : t.rollback();
    }
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

std::string rtrim(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return std::string(s);
}

// A tag as Perl's XBase::Index walks it: character keys through index_dump,
// numeric ones decoded by the one-liner of the format notes.
std::vector<std::pair<std::string, std::string>> perlWalk(const fs::path& mdx, const MdxTag& tag) {
    std::string cmd;
    if (tag.type == KeyType::Numeric)
        cmd = "perl -MXBase::Index -e '$i=XBase::Index->new($ARGV[0],tag=>$ARGV[1]) or die "
              "XBase::Index->errstr; "
              "$i->prepare_select; while(my($k,$r)=$i->fetch){my($e,$f,$d)=unpack(\"CCH20\",$k); "
              "my $v=(($f>>2)&31)?(\"0.$d\")*10**($e-52):0; $v=-$v if $f&128; print "
              "\"$v\\t$r\\n\"}' " +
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
    auto t = store::openOrCreate(dir.path(), s);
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
            ours.back().second.emplace_back(
                tag.type == KeyType::Numeric ? numericKeyText(k) : rtrim(k), std::to_string(r));
    }
    t.reset(); // closed, as another program would find it
    for (const auto& [tag, entries] : ours) {
        SCOPED_TRACE(tag.name);
        auto theirs = perlWalk(mdx, tag);
        ASSERT_EQ(theirs.size(), entries.size());
        EXPECT_TRUE(theirs == entries);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryTable,
                         ::testing::Values("compte", "offre", "offcpt", "bdvaleur"));

// One key held by thousands of records, so that its entries span many
// leaves: entries of the same key stay in record order whether records join
// the run at its end (appends, changes in record order), at its start or in
// its middle.
TEST(ProductionIndex, ALongRunOfOneKeyStaysInRecordOrder) {
    TempDir dir;
    const auto& s = schema("offre");
    auto t = store::openOrCreate(dir.path(), s);
    const int brand = t->fieldIndex("o_marque");
    std::mt19937 rng(7);
    std::vector<Value> v(t->fields().size());
    v[brand] = Value::text("NESTLÉ");
    for (uint32_t n = 1; n <= 3000; ++n) {
        v[0] = Value::integer(n);
        v[brand] = Value::text(n % 2 ? "NESTLÉ" : "DANONE"); // two interleaved runs
        t->append(v);
    }
    expectInStep(*t, s);
    const std::vector<std::pair<const char*, std::function<uint32_t(uint32_t)>>> orders = {
        {"forwards", [](uint32_t i) { return i; }},
        {"backwards", [&](uint32_t i) { return t->recordCount() + 1 - i; }},
        {"at random", [&](uint32_t) { return uint32_t(rng() % t->recordCount() + 1); }},
    };
    for (const auto& [what, recno] : orders) {
        SCOPED_TRACE(what);
        for (const char* to : {"LU", "NESTLÉ"})
            for (uint32_t i = 1; i <= t->recordCount(); i += 3)
                t->update(recno(i), {{brand, Value::text(to)}});
        expectInStep(*t, s);
    }
}

namespace {

// The purchases table with records, closed, and what its tags must hold.
struct Purchases {
    TempDir dir;
    const store::TableSchema& s = schema("offcpt");
    fs::path mdx = dir.path() / "offcpt.mdx";
    std::map<std::string, Entries> want;

    Purchases() {
        std::mt19937 rng(3);
        auto t = store::openOrCreate(dir.path(), s);
        mixedChanges(*t, s.name, 2000, rng);
        for (const auto& tag : s.tags)
            want[tag.name] = expected(*t, tag);
    }
    std::string bytes() const {
        std::ifstream in(mdx, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::string& b) const {
        std::ofstream(mdx, std::ios::binary | std::ios::trunc) << b;
    }
    // Reopened as the application does; the index must be whole again.
    ProductionIndex::Attached reopen() const {
        auto t = Table::open(dir.path() / "offcpt.dbf", s.codePage);
        auto a = ProductionIndex::attach(*t, s.tags);
        EXPECT_NE(t->index(), nullptr);
        if (t->index()) {
            for (const auto& tag : s.tags)
                EXPECT_EQ(walk(t->index()->file(), tag.name), want.at(tag.name)) << tag.name;
        }
        return a;
    }
};

} // namespace

TEST(ProductionIndex, ABadIndexFileIsWrittenAfreshAndTheTableOpens) {
    struct Case {
        const char* what;
        std::function<void(Purchases&)> damage;
        ProductionIndex::Outcome outcome;
    } cases[] = {
        {"missing", [](Purchases& p) { fs::remove(p.mdx); }, ProductionIndex::Outcome::Created},
        {"truncated", [](Purchases& p) { p.put(p.bytes().substr(0, p.bytes().size() / 2)); },
         ProductionIndex::Outcome::Rebuilt},
        {"empty", [](Purchases& p) { p.put(""); }, ProductionIndex::Outcome::Rebuilt},
        {"header overwritten",
         [](Purchases& p) {
             auto b = p.bytes();
             std::fill(b.begin(), b.begin() + 600, '\x5A');
             p.put(b);
         },
         ProductionIndex::Outcome::Rebuilt},
        {"nodes overwritten",
         [](Purchases& p) {
             auto b = p.bytes();
             std::mt19937 rng(1);
             for (size_t i = 8192; i < b.size(); i += 97)
                 b[i] = char(rng());
             p.put(b);
         },
         ProductionIndex::Outcome::Rebuilt},
        {"made for other tags",
         [](Purchases& p) {
             auto t = Table::open(p.dir.path() / "offcpt.dbf", p.s.codePage);
             buildIndex(*t, {{"NU", "oc_nu"}}, p.mdx);
         },
         ProductionIndex::Outcome::Rebuilt},
        {"records added behind its back",
         [](Purchases& p) {
             auto t = Table::open(p.dir.path() / "offcpt.dbf", p.s.codePage);
             std::mt19937 rng(9);
             uint32_t n = t->append(randomRecord("offcpt", 99999, rng));
             for (const auto& tag : p.s.tags)
                 p.want[tag.name] = expected(*t, tag);
             (void)n;
         },
         ProductionIndex::Outcome::Rebuilt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Purchases p;
        c.damage(p);
        auto a = p.reopen();
        EXPECT_EQ(a.outcome, c.outcome) << a.reason;
        EXPECT_EQ(p.reopen().outcome, ProductionIndex::Outcome::Opened);
    }
}

// A process that dies in the middle of its changes leaves the index marked;
// the next open rewrites it to match the records that reached the table.
TEST(ProductionIndex, AnIndexLeftByACrashIsRebuilt) {
    Purchases p;
    pid_t pid = ::fork();
    if (pid == 0) {
        auto t = store::openOrCreate(p.dir.path(), p.s);
        std::mt19937 rng(5);
        for (int i = 0; i < 300; ++i)
            t->append(randomRecord("offcpt", 50000 + i, rng));
        t->markDeleted(1);
        ::_exit(0); // no destructors: as if killed
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    {
        auto t = Table::open(p.dir.path() / "offcpt.dbf", p.s.codePage);
        for (const auto& tag : p.s.tags)
            p.want[tag.name] = expected(*t, tag);
    }
    auto a = p.reopen();
    EXPECT_EQ(a.outcome, ProductionIndex::Outcome::Rebuilt);
    EXPECT_NE(a.reason.find("middle of a change"), std::string::npos) << a.reason;
}

// A rewrite of the index killed before its rename leaves its temporary file;
// the next opening for writing removes it, a reader leaves the folder alone.
TEST(ProductionIndex, ATemporaryIndexLeftByAKilledRewriteGoesAtTheNextOpeningForWriting) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "for writing");
        Purchases p;
        const fs::path leftover = p.dir.path() / "offcpt.mdx.tmp";
        std::ofstream(leftover, std::ios::binary) << p.bytes().substr(0, 4096);
        auto t = Table::open(p.dir.path() / "offcpt.dbf", {p.s.codePage, readOnly});
        ProductionIndex::attach(*t, p.s.tags);
        EXPECT_EQ(fs::exists(leftover), readOnly);
    }
}

// Copies the table's files the moment its first change reaches the records,
// before the index hears of it: what a process killed there leaves behind.
class SnapshotAtFirstChange : public RecordHook {
public:
    SnapshotAtFirstChange(fs::path from, fs::path to)
        : from_(std::move(from)), to_(std::move(to)) {}
    void changed(uint32_t, std::string_view, std::string_view) override {
        if (taken_) return;
        taken_ = true;
        for (const char* f : {"offcpt.dbf", "offcpt.mdx"})
            fs::copy_file(from_ / f, to_ / f, fs::copy_options::overwrite_existing);
    }
    void reset() override {}

private:
    fs::path from_, to_;
    bool taken_ = false;
};

TEST(ProductionIndex, AKillBetweenARecordAndItsIndexEntryLeavesTheIndexMarked) {
    struct Case {
        const char* what;
        std::function<void(Table&)> change;
    } cases[] = {
        {"key changed",
         [](Table& t) {
             t.update(3, {{0, Value::integer(77777)}});
         }},
        {"key changed in a group",
         [](Table& t) {
             t.begin();
             t.update(4, {{1, Value::integer(4321)}});
             t.commit();
         }},
        {"record deleted", [](Table& t) { t.markDeleted(6); }},
        {"record added",
         [](Table& t) {
             std::mt19937 rng(21);
             t.append(randomRecord("offcpt", 88888, rng));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Purchases p;
        const fs::path killed = p.dir.path() / "killed";
        fs::create_directory(killed);
        {
            auto t = Table::open(p.dir.path() / "offcpt.dbf", p.s.codePage);
            SnapshotAtFirstChange snapshot(p.dir.path(), killed);
            t->addHook(&snapshot); // told before the index
            ProductionIndex::attach(*t, p.s.tags);
            c.change(*t);
            t->removeHook(&snapshot);
        }
        auto t = Table::open(killed / "offcpt.dbf", p.s.codePage);
        ProductionIndex::attach(*t, p.s.tags);
        expectInStep(*t, p.s);
    }
}

// A record changed behind the index's back makes the index give up on the
// file; when it cannot be written afresh either (a folder in the way of its
// temporary file), the old file goes with the table's index flag, so the next
// open writes the index whole rather than trust one that lies.
TEST(ProductionIndex, AnIndexThatCouldNotBeRebuiltIsRebuiltAtTheNextOpen) {
    Purchases p;
    const fs::path table = p.dir.path() / "offcpt.dbf";
    {
        auto t = Table::open(table, p.s.codePage);
        ProductionIndex::attach(*t, p.s.tags);
        auto other = Table::open(table, p.s.codePage); // another program, no index
        other->update(5, {{0, Value::integer(60001)}});
        fs::create_directories(p.dir.path() / "offcpt.mdx.tmp" / "in the way");
        t->update(5, {{0, Value::integer(60002)}}); // its old key is not in the index
        t->update(6, {{0, Value::integer(60003)}});
        EXPECT_THROW(t->index()->file(), Error);
        for (const auto& tag : p.s.tags)
            p.want[tag.name] = expected(*t, tag);
    }
    EXPECT_FALSE(fs::exists(p.dir.path() / "offcpt.mdx"));
    fs::remove_all(p.dir.path() / "offcpt.mdx.tmp");
    auto a = p.reopen();
    EXPECT_EQ(a.outcome, ProductionIndex::Outcome::Created) << a.reason;
}

// Another program that changes records leaves the index as it was; the next
// open must notice without reading the index's pages and write it afresh,
// while our own changes, closed cleanly, never make it do so.
TEST(ProductionIndex, AnIndexLeftStaleByAnotherProgramIsRebuilt) {
    const auto& s = schema("offre");
    auto offers = [&](const fs::path& dir, int n) {
        auto t = store::openOrCreate(dir, s);
        std::mt19937 rng(1);
        for (int i = 1; i <= n; ++i)
            t->append(randomRecord("offre", i, rng));
    };
    auto largest = [&](Table& t) {
        const MdxFile& f = t.index()->file();
        auto c = f.last(f.tagIndex("NUOFFRE"));
        return c.valid() ? t.value(t.recordView(c.recno()), 0).toInteger() : -1;
    };
    auto clearSeal = [](const fs::path& mdx) {
        std::fstream f(mdx, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(56);
        f.write(std::string(40, '\0').data(), 40);
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change; // on a folder of 5 offers
        ProductionIndex::Outcome outcome;
        int64_t largest;
    } cases[] = {
        {"a record rewritten by Perl's XBase",
         [](const fs::path& dir) {
             ASSERT_EQ(
                 std::system(("perl -MXBase -e '$t=XBase->new(\"" + (dir / "offre.dbf").string() +
                              "\") or die; $t->update_record_hash(0, O_NUOFFRE=>6); "
                              "$t->close' 2>&1")
                                 .c_str()),
                 0);
         },
         ProductionIndex::Outcome::Rebuilt, 6},
        {"the index flag cleared by another program, on an index without a seal",
         [&](const fs::path& dir) {
             clearSeal(dir / "offre.mdx");
             std::fstream f(dir / "offre.dbf", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(28);
             f.put('\0');
             f.close();
             // The index looks newer than the table: only the flag tells.
             fs::last_write_time(dir / "offre.mdx",
                                 fs::last_write_time(dir / "offre.dbf") + std::chrono::seconds(1));
         },
         ProductionIndex::Outcome::Rebuilt, 5},
        {"a table written after an index without a seal",
         [&](const fs::path& dir) {
             clearSeal(dir / "offre.mdx");
             // A minute later (file times move in ticks of a few milliseconds).
             fs::last_write_time(dir / "offre.mdx",
                                 fs::last_write_time(dir / "offre.mdx") - std::chrono::minutes(1));
             auto t = Table::open(dir / "offre.dbf", s.codePage); // no index
             t->update(2, {{0, Value::integer(9)}});
         },
         ProductionIndex::Outcome::Rebuilt, 9},
        {"an index without a seal, in step",
         [&](const fs::path& dir) { clearSeal(dir / "offre.mdx"); },
         ProductionIndex::Outcome::Opened, 5},
        {"our own changes, closed cleanly",
         [&](const fs::path& dir) {
             auto t = store::openTable(dir, s);
             t->update(3, {{0, Value::integer(12)}});
             t->begin();
             std::mt19937 rng(2);
             t->append(randomRecord("offre", 7, rng));
             t->commit();
         },
         ProductionIndex::Outcome::Opened, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        offers(dir.path(), 5);
        c.change(dir.path());
        auto t = Table::open(dir.path() / "offre.dbf", s.codePage);
        auto a = ProductionIndex::attach(*t, s.tags);
        EXPECT_EQ(a.outcome, c.outcome) << a.reason;
        ASSERT_NE(t->index(), nullptr);
        EXPECT_EQ(largest(*t), c.largest);
        expectInStep(*t, s);
        t.reset();
        // Whatever happened, the index was sealed at this close.
        auto again = Table::open(dir.path() / "offre.dbf", s.codePage);
        EXPECT_EQ(ProductionIndex::attach(*again, s.tags).outcome,
                  ProductionIndex::Outcome::Opened);
    }
}

// Opening and closing without a change leaves both files as they were, so a
// folder only read is never written to, and the next open trusts the seal.
TEST(ProductionIndex, OpeningWithoutChangesWritesNothing) {
    Purchases p;
    (void)p.reopen(); // sealed at its first clean close
    const auto dbf = stampOf(p.dir.path() / "offcpt.dbf"), mdx = stampOf(p.mdx);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.reopen().outcome, ProductionIndex::Outcome::Opened);
    EXPECT_EQ(stampOf(p.dir.path() / "offcpt.dbf"), dbf);
    EXPECT_EQ(stampOf(p.mdx), mdx);
}

TEST(ProductionIndex, ARolledBackGroupLeavesTheIndexAsItWas) {
    TempDir dir;
    const auto& s = schema("offre");
    std::mt19937 rng(11);
    auto t = store::openOrCreate(dir.path(), s);
    for (uint32_t i = 1; i <= 800; ++i)
        t->append(randomRecord("offre", i, rng));
    t->markDeleted(5);
    std::map<std::string, Entries> before;
    for (const auto& tag : s.tags)
        before[tag.name] = walk(t->index()->file(), tag.name);

    t->begin();
    for (uint32_t i = 0; i < 300; ++i)
        t->append(randomRecord("offre", 1000 + i, rng));
    t->update(7, {{2, Value::text("Zzz")}, {3, Value::text("Aaa")}});
    t->update(9, {{0, Value::integer(123456)}});
    t->update(7, {{2, Value::text("Yyy")}}); // a record changed twice
    t->markDeleted(8);
    t->update(5, {{2, Value::text("Recalled")}}); // a deleted record changed
    t->rollback();

    for (const auto& tag : s.tags)
        EXPECT_EQ(walk(t->index()->file(), tag.name), before[tag.name]) << tag.name;
    expectInStep(*t, s);
}

// A mass change moves more keys than the index keeps waiting and rewrites
// more leaves than it holds in memory at once (long keys: few to a leaf):
// taken back, the index is as it was; committed and closed at once, the file
// sealed at the close opens trusted and holds the keys of the live records.
TEST(ProductionIndex, AMassChangeReachesTheFileWholeInKeyOrder) {
    const std::vector<TagDef> tags = {{"K", "k"}, {"N", "n"}};
    const store::TableSchema s{"mass", CodePage::Windows1252, {}, tags, {}};
    constexpr uint32_t kRecords = 30000;
    const auto keyText = [](uint32_t v) { return "key " + std::to_string(v * 7919 % 100003); };
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "committed" : "rolled back");
        TempDir dir;
        const fs::path path = dir.path() / "mass.dbf";
        std::map<std::string, Entries> before;
        {
            auto t =
                Table::create(path, {{"K", 'C', 100, 0}, {"N", 'N', 8, 0}}, CodePage::Windows1252);
            ASSERT_EQ(ProductionIndex::attach(*t, tags).outcome, ProductionIndex::Outcome::Created);
            t->begin();
            for (uint32_t i = 1; i <= kRecords; ++i)
                t->append({Value::text(keyText(i)), Value::integer(i % 500)});
            t->commit();
            for (const auto& tag : tags)
                before[tag.name] = walk(t->index()->file(), tag.name);

            std::mt19937 rng(29);
            t->begin();
            for (uint32_t k = 0; k < kRecords; ++k) {
                const uint32_t r = rng() % kRecords + 1;
                if (k % 5 == 0)
                    t->markDeleted(r);
                else if (k % 11 == 0) // out and back: the entry's changes keep their order
                    for (uint32_t v : {k + kRecords, r})
                        t->update(r, {{0, Value::text(keyText(v))}});
                else
                    t->update(
                        r, {{0, Value::text(keyText(k + kRecords))}, {1, Value::integer(k % 300)}});
            }
            if (keep) {
                t->commit(); // closed straight away: what waits goes to the file at the close
            } else {
                t->rollback();
                for (const auto& tag : tags)
                    EXPECT_EQ(walk(t->index()->file(), tag.name), before[tag.name]) << tag.name;
            }
        }
        auto t = Table::open(path, CodePage::Windows1252);
        EXPECT_EQ(ProductionIndex::attach(*t, tags).outcome, ProductionIndex::Outcome::Opened);
        expectInStep(*t, s);
        EXPECT_EQ(checkIndex(*t, t->index()->file(), true), std::vector<std::string>{});
    }
}

TEST(ProductionIndex, SeeksFindTheLiveRecordsOfAKey) {
    TempDir dir;
    std::mt19937 rng(13);
    auto seekScan = [](Table& t, int field, auto match) {
        std::vector<uint32_t> out;
        for (auto s = t.scan(); s.next();)
            if (!s.deleted() && match(t.value(s.record(), field))) out.push_back(s.recno());
        return out;
    };
    auto sorted = [](std::vector<uint32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };

    auto purchases = store::openOrCreate(dir.path(), schema("offcpt"));
    mixedChanges(*purchases, "offcpt", 3000, rng);
    ProductionIndex& pi = *purchases->index();
    for (int64_t nu : {1, 17, 2999, 3000, 4000}) {
        EXPECT_EQ(sorted(pi.seekEqual("nu", Value::integer(nu))),
                  seekScan(*purchases, 0, [&](const Value& v) { return v.toInteger() == nu; }))
            << nu;
    }
    for (int64_t offer : {1, 250, 1500, 1501}) {
        auto found = pi.seekEqual("OFFCPT", Value::integer(offer));
        EXPECT_EQ(sorted(found),
                  seekScan(*purchases, 1, [&](const Value& v) { return v.toInteger() == offer; }));
    }
    EXPECT_THROW(pi.seekEqual("NOSUCH", Value::integer(1)), Error);

    auto accounts = store::openOrCreate(dir.path(), schema("compte"));
    mixedChanges(*accounts, "compte", 500, rng);
    auto helene = accounts->index()->seekEqual("INTIT", Value::text("DUPONT HÉLÈNE"));
    EXPECT_FALSE(helene.empty());
    EXPECT_EQ(sorted(helene),
              seekScan(*accounts, 1, [](const Value& v) { return v.toText() == "DUPONT HÉLÈNE"; }));

    auto values = store::openOrCreate(dir.path(), schema("bdvaleur"));
    mixedChanges(*values, "bdvaleur", 500, rng);
    auto eight = values->index()->seekEqual("B_TYPE", Value::integer(8));
    std::vector<uint32_t> want;
    for (auto s = values->scan(); s.next();)
        if (!s.deleted() &&
            values->value(s.record(), 0).toInteger() + values->value(s.record(), 1).toInteger() ==
                8)
            want.push_back(s.recno());
    EXPECT_EQ(sorted(eight), want);
}

TEST(ProductionIndex, ForeignTableKeepsItsOwnTagsInStep) {
    TempDir dir;
    for (const char* f : {"TEST.DBF", "TEST.MDX"})
        fs::copy_file(fs::path(PALVORITENDA_FIXTURES) / "dbase" / f, dir.path() / f);
    auto t = Table::open(dir.path() / "TEST.DBF");
    auto tags = std::vector<TagDef>{{"TEST1", "TEST1"}, {"TEST2", "test2"}};
    auto a = ProductionIndex::attach(*t, tags);
    EXPECT_EQ(a.outcome, ProductionIndex::Outcome::Opened) << a.reason;
    EXPECT_EQ(t->index()->path(), dir.path() / "TEST.MDX");
    t->append({Value::text("abc"), Value::integer(-3)});
    t->update(2, {{0, Value::text("zz")}, {1, Value::integer(7)}});
    t->markDeleted(1);
    for (const auto& tag : tags)
        EXPECT_EQ(walk(t->index()->file(), tag.name), expected(*t, tag));
    EXPECT_EQ(t->index()->seekEqual("test2", Value::integer(-3)), std::vector<uint32_t>{4});
}

// The command-line tool over the same files.
TEST(PalvoritendaDb, ListsChecksRebuildsAndPacksIndexes) {
    TempDir dir;
    const std::string tool = std::string(PALVORITENDA_BIN) + "/palvoritenda-db ";
    const std::string fixtures = std::string(PALVORITENDA_FIXTURES) + "/dbase/";
    EXPECT_EQ(run(tool + "keys " + fixtures + "TEST.MDX"), "TEST1\tTEST1\nTEST2\ttest2\n");
    EXPECT_EQ(run(tool + "keys " + fixtures + "TEST.MDX test1"), "0test3\t3\ntest1\t1\ntest2\t2\n");
    EXPECT_EQ(run(tool + "keys " + fixtures + "TEST.MDX TEST2"), "10\t1\n15\t3\n20\t2\n");

    const std::string d = dir.path().string();
    run(tool + "create " + d);
    for (const char* t : {"compte", "offre", "offcpt", "bdvaleur"})
        EXPECT_TRUE(fs::exists(dir.path() / (std::string(t) + ".mdx")));
    {
        std::mt19937 rng(17);
        auto t = store::openOrCreate(dir.path(), schema("offcpt"));
        mixedChanges(*t, "offcpt", 300, rng);
        t->markDeleted(2);
    }
    EXPECT_EQ(run(tool + "check " + d + " 2>&1; echo $?"),
              "bdvaleur.dbf: ok\ncompte.dbf: ok\noffcpt.dbf: ok\noffre.dbf: ok\n0\n");
    {
        auto mdx = MdxFile::open(dir.path() / "offcpt.mdx");
        std::string nu, offcpt;
        for (const auto& [k, r] : walk(*mdx, "NU"))
            nu += numericKeyText(k) + "\t" + std::to_string(r) + "\n";
        for (const auto& [k, r] : walk(*mdx, "OFFCPT"))
            offcpt += rtrim(k) + "\t" + std::to_string(r) + "\n";
        EXPECT_EQ(run(tool + "keys " + d + "/offcpt.mdx NU"), nu);
        EXPECT_EQ(run(tool + "keys " + d + "/offcpt.mdx offcpt"), offcpt);
    }

    // A key changed on disk is caught by the check and mended by reindex. A
    // fresh build puts the first leaf's page in the tag header (bytes 248-251).
    EXPECT_EQ(run(tool + "reindex " + d + "/offcpt.dbf"), "offcpt.dbf: 2 tags rebuilt\n");
    {
        auto mdx = MdxFile::open(dir.path() / "offcpt.mdx");
        std::fstream f(dir.path() / "offcpt.mdx", std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(std::streamoff(mdx->tags()[1].headerPage) * 512 + 248);
        unsigned char leaf[4];
        f.read(reinterpret_cast<char*>(leaf), 4);
        f.seekp(std::streamoff(leaf[0] | leaf[1] << 8 | leaf[2] << 16) * 512 + 8 + 4 + 9);
        f.put('~');
    }
    std::string report = run(tool + "check " + d + "/offcpt.dbf; echo $?");
    EXPECT_NE(report.find("offcpt.dbf: index tag OFFCPT: "), std::string::npos) << report;
    EXPECT_EQ(report.substr(report.size() - 2), "1\n");
    EXPECT_EQ(run(tool + "reindex " + d + "/offcpt.mdx"), "offcpt.dbf: 2 tags rebuilt\n");
    EXPECT_EQ(run(tool + "check " + d + "/offcpt.dbf"), "offcpt.dbf: ok\n");

    std::string packed = run(tool + "pack " + d);
    EXPECT_NE(packed.find("offcpt.dbf: "), std::string::npos);
    auto t = Table::open(dir.path() / "offcpt.dbf");
    for (auto s = t->scan(); s.next();)
        ASSERT_FALSE(s.deleted());
    auto mdx = MdxFile::open(dir.path() / "offcpt.mdx");
    for (const auto& tag : schema("offcpt").tags)
        EXPECT_EQ(walk(*mdx, tag.name), expected(*t, tag));
    EXPECT_EQ(run(tool + "check " + d + " | grep -vc ': ok$'"), "0\n");
}
