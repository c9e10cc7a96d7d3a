// palvoritenda-db create, dump and check, compared with an independent reader
// (Perl's XBase module).

#include "dbase/table.h"
#include "store/schema.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Runs the built palvoritenda-db with `args` added as they stand, so callers must shellQuote any
// path themselves; standard error is merged into the returned text, and the exit status goes to
// `status` when a pointer is given.
std::string tool(const std::string& args, int* status = nullptr) {
    return run(shellQuote(binary("palvoritenda-db").string()) + " " + args + " 2>&1", status);
}

// Every live record as the Perl reader sees it, in dump's form.
std::string perlDump(const fs::path& dbf, const std::string& encoding) {
    // The Perl script prints the field names as a header, then one tab-separated line per record
    // not marked deleted. Logicals print as T or F, and N and F fields are numified so padding and
    // trailing zeros drop. All other text is decoded from the given code page with backslash, tab,
    // CR and LF escaped, and dump must produce this same text byte for byte.
    const char* script = R"PERL(
use strict; use XBase; use Encode;
binmode STDOUT, ':utf8';
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my @names = $t->field_names; my @types = $t->field_types;
print join("\t", @names), "\n";
for my $i (0 .. $t->last_record) {
  my ($del, @f) = $t->get_record($i);
  next if $del;
  my @out;
  for my $k (0 .. $#f) {
    my $v = $f[$k]; my $ty = $types[$k];
    if (!defined $v) { $v = ''; }
    elsif ($ty eq 'L') { $v = $v ? 'T' : 'F'; }
    elsif ($ty eq 'N' || $ty eq 'F') { $v = $v + 0; }
    else { $v = decode($ARGV[1], $v); $v =~ s/\\/\\\\/g; $v =~ s/\t/\\t/g; $v =~ s/\r/\\r/g; $v =~ s/\n/\\n/g; }
    push @out, $v;
  }
  print join("\t", @out), "\n";
}
)PERL";
    // The encoding name goes onto the command line unquoted, so only plain code page names such as
    // cp437 or cp1252 are passed.
    return run("perl -e " + shellQuote(script) + " " + shellQuote(dbf.string()) + " " + encoding);
}

} // namespace

// Both fixtures are read as cp437; SCOPED_TRACE names the fixture when its whole-text comparison
// fails.
TEST(Tool, DumpOfEachFixtureMatchesTheIndependentReader) {
    for (std::string f : {"dbase/dbase_8b.dbf", "dbase/TEST.DBF"}) {
        SCOPED_TRACE(f);
        int st = -1;
        // The status starts at -1, so a run that never sets it cannot pass the zero check.
        std::string ours = tool("dump " + shellQuote(fixture(f).string()), &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(ours, perlDump(fixture(f), "cp437"));
    }
}

// Writes a table through the library, closes it, then requires dump and the Perl reader to agree
// on it. The table has Windows-1252 accents, a negative fraction, a date, a memo with CR, LF, tab,
// backslash and trailing spaces, a 1500-character memo and a deleted record.
TEST(Tool, TablesWrittenHereReadTheSameInTheIndependentReader) {
    TempDir dir;
    using dbase::Value;
    // Each field is name, type, width and decimals; NUM keeps 2 decimals for -12.5, and INT, with
    // width 5 and no decimals, is filled exactly by 99999.
    auto t = dbase::Table::create(dir / "mixed.dbf",
                                  {{"TXT", 'C', 20, 0},
                                   {"NUM", 'N', 10, 2},
                                   {"DAY", 'D', 8, 0},
                                   {"MEMO", 'M', 10, 0},
                                   {"INT", 'N', 5, 0}},
                                  dbase::CodePage::Windows1252);
    t->append({Value::text("Crème brûlée"), Value::real(-12.5), Value::date({2004, 3, 5}),
               Value::text("line\r\nnext\ttab \\ end  "), Value::integer(99999)});
    // Gives two values for five fields, so whatever append stores for the rest must read the same
    // in both readers.
    t->append({Value::text("deleted"), Value::integer(1)});
    // Value() leaves the first three fields empty, while the 1500-character memo is far longer
    // than the memo field's width of 10.
    t->append(
        {Value(), Value(), Value(), Value::text(std::string(1500, 'z')), Value::integer(-1234)});
    // perlDump skips deleted records, so the record marked here must be missing from dump's output
    // too.
    t->markDeleted(2);
    // Destroying the table before either reader opens the file means any writing done on close has
    // already happened.
    t.reset();
    EXPECT_EQ(tool("dump " + shellQuote((dir / "mixed.dbf").string())),
              perlDump(dir / "mixed.dbf", "cp1252"));
}

// Runs create on an empty folder. For each schema that store::schemas() lists, it compares the
// names, types, lengths and decimals the Perl reader finds with the schema's own, and checks two
// header bytes.
TEST(Tool, CreateMakesTheFourTablesWithTheirExactStructure) {
    TempDir dir;
    int st = -1;
    tool("create " + shellQuote(dir.path().string()), &st);
    ASSERT_EQ(st, 0);
    for (const auto& s : store::schemas()) {
        SCOPED_TRACE(s.name);
        auto path = store::tablePath(dir.path(), s);
        // Prints four lines, each being the field names, types, lengths or decimals joined by "|".
        std::string info = run(
            "perl -MXBase -e '$t=XBase->new($ARGV[0]) or die; "
            "print join(\"|\", $t->field_names), \"\\n\", join(\"|\", $t->field_types), "
            "\"\\n\", join(\"|\", $t->field_lengths), \"\\n\", join(\"|\", $t->field_decimals), "
            "\"\\n\"' " +
            shellQuote(path.string()));
        std::string names, types, lengths, decimals;
        // Builds the same four lines from the schema; sep is empty only before the first field, so
        // fields A and B give "A|B".
        for (size_t i = 0; i < s.fields.size(); ++i) {
            const auto& f = s.fields[i];
            std::string sep = i ? "|" : "";
            names += sep + f.name;
            types += sep + std::string(1, f.type);
            lengths += sep + std::to_string(f.width);
            decimals += sep + std::to_string(f.decimals);
        }
        EXPECT_EQ(info, names + "\n" + types + "\n" + lengths + "\n" + decimals + "\n");
        std::string bytes = readFile(path);
        bool memo = s.name == "offre";
        // Only offre gets the first of the two values for byte 0, and only bdvaleur gets the first
        // of the two values for byte 29.
        EXPECT_EQ(uint8_t(bytes[0]), memo ? 0x8B : 0x03);
        EXPECT_EQ(uint8_t(bytes[29]), s.name == "bdvaleur" ? 0x0E : 0x57);
        // Checked on every pass, so offre.dbt must exist after create whichever schema is being
        // looked at.
        EXPECT_EQ(fs::exists(dir / "offre.dbt"), true);
    }
    // A fresh offcpt holds no records, so dump prints only its tab-separated header line.
    EXPECT_EQ(tool("dump " + shellQuote((dir / "offcpt.dbf").string())),
              "OC_NU\tOC_NUOFFRE\tOC_NUCPT\tOC_DATEA\tOC_MTP\tOC_MTRB\tOC_MTREMB\tOC_DATER\tOC_"
              "TOPREMB\tOC_COMMENT\tOC_COMGENE\n");
}

// A sound copy of the fixture together with its memo file gives "a.dbf: ok" and status 0. After
// damage, the status is non-zero and each damaged file is reported by name in the same run.
TEST(Tool, CheckReportsDamage) {
    TempDir dir;
    fs::copy(fixture("dbase/dbase_8b.dbf"), dir / "a.dbf");
    fs::copy(fixture("dbase/dbase_8b.dbt"), dir / "a.dbt");
    int st = -1;
    EXPECT_EQ(tool("check " + shellQuote(dir.path().string()), &st), "a.dbf: ok\n");
    EXPECT_EQ(st, 0);

    // A memo pointer past the end, and a file cut short.
    std::string bytes = readFile(dir / "a.dbf");
    // This is the byte offset of the 10-byte memo pointer that check reports as belonging to
    // record 3; it is tied to this fixture's layout.
    const size_t memoField = 225 + 2 * 160 + 1 + 100 + 20 + 8 + 1 + 20;
    // Replacing exactly 10 bytes keeps the file length, and the right-aligned 999 names a block
    // beyond the end of the memo file.
    bytes.replace(memoField, 10, "       999");
    writeFile(dir / "a.dbf", bytes);
    // Keeping only the first 200 bytes of TEST.DBF leaves a header that still counts 3 records
    // while the bytes after it hold 1.
    writeFile(dir / "b.dbf", readFile(fixture("dbase/TEST.DBF")).substr(0, 200));
    std::string out = tool("check " + shellQuote(dir.path().string()), &st);
    // Both messages must come from one run, so check goes on to the next table after finding
    // damage.
    EXPECT_NE(st, 0);
    EXPECT_NE(out.find("a.dbf: record 3: MEMO: memo block 999 lies past the end"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("b.dbf: the header counts 3 records but the file holds 1"),
              std::string::npos)
        << out;
}

// Each case creates the tables, puts a mark into byte 29, and lets Perl write text encoded in the
// case's code page. Then dump, sql select, sql update and a Perl read-back must all agree, and the
// mark must stay unchanged.
TEST(Tool, AForeignFilesCodePageMarkDecidesHowItsTextIsReadAndWritten) {
    // Another program's table: its text written by the independent writer in
    // the code page its mark names (the table's own when it has none); dump
    // and sql read it alike, and what sql writes reads back the same there.
    const struct {
        const char* table;
        const char* field;
        int mark;
        const char* encoding;
    } cases[] = {
        {"compte", "co_intit", 0x02, "cp850"},     {"compte", "co_intit", 0x0E, "cp850"},
        {"compte", "co_intit", 0x1D, "cp850"},     {"compte", "co_intit", 0x01, "cp437"},
        {"compte", "co_intit", 0x1B, "cp437"},     {"compte", "co_intit", 0x00, "cp1252"},
        {"bdvaleur", "b_libelle", 0x57, "cp1252"}, {"bdvaleur", "b_libelle", 0x58, "cp1252"},
        {"bdvaleur", "b_libelle", 0x03, "cp1252"}, {"bdvaleur", "b_libelle", 0x00, "cp850"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " marked " + std::to_string(c.mark));
        TempDir dir;
        // Each case gets a fresh folder, so no mark or text from an earlier case carries over.
        tool("create " + shellQuote(dir.path().string()));
        const fs::path dbf = dir / (std::string(c.table) + ".dbf");
        std::string bytes = readFile(dbf);
        // Only the mark byte changes; the rest of the file stays as create made it.
        bytes[29] = static_cast<char>(c.mark);
        writeFile(dbf, bytes);
        // Writes SOCIÉTÉ ÇA, spelled with \x{} escapes so the script stays ASCII, into record 0
        // under the upper-cased field name, encoded in the case's code page.
        run("perl -MXBase -MEncode -e '$t=XBase->new($ARGV[0]) or die; "
            "$t->set_record_hash(0, uc($ARGV[1]) => encode($ARGV[2], \"SOCI\\x{C9}T\\x{C9} "
            "\\x{C7}A\")) "
            "or die; $t->close' " +
            shellQuote(dbf.string()) + " " + c.field + " " + c.encoding);

        std::string dumped = tool("dump " + shellQuote(dbf.string()));
        EXPECT_NE(dumped.find("SOCIÉTÉ ÇA"), std::string::npos) << dumped;
        const std::string folder = shellQuote(dir.path().string());
        // sql select prints the column name, then the value, each on its own line.
        EXPECT_EQ(tool("sql " + folder + " \"select " + c.field + " from " + c.table + "\""),
                  std::string(c.field) + "\nSOCIÉTÉ ÇA\n");
        // "changed 1" counts the one record. The Perl read that follows decodes with the case's
        // code page, so the tool must have encoded with the page the mark names.
        EXPECT_EQ(
            tool("sql " + folder + " 'update " + c.table + " set " + c.field + " = \"ÉTÉ ÇA où\"'"),
            "changed 1\n");
        EXPECT_EQ(run("perl -MXBase -MEncode -e 'binmode STDOUT, \":utf8\"; "
                      "$t=XBase->new($ARGV[0]) or die; my %r = $t->get_record_as_hash(0); "
                      "print decode($ARGV[2], $r{uc $ARGV[1]})' " +
                      shellQuote(dbf.string()) + " " + c.field + " " + c.encoding),
                  "ÉTÉ ÇA où");
        // The update must not rewrite the mark.
        EXPECT_EQ(readFile(dbf)[29], static_cast<char>(c.mark)); // the mark stays
    }
}

namespace {

// The status starts at -1, so a run that never sets it fails every status check; out and err hold
// the two streams apart.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// The tool with its standard output and standard error apart; `input` goes to
// its standard input.
Outcome toolApart(const std::string& args, const std::string& input = "") {
    // Standard input is fed from a file and standard error goes to a second file, which is read
    // back after the run; standard output alone is returned.
    TempDir scratch;
    writeFile(scratch / "in", input);
    Outcome o;
    o.out = run(shellQuote(binary("palvoritenda-db").string()) + " " + args + " <" +
                    shellQuote((scratch / "in").string()) + " 2>" +
                    shellQuote((scratch / "err").string()),
                &o.status);
    o.err = readFile(scratch / "err");
    return o;
}

} // namespace

// Whatever goes wrong, standard output stays clean for a script, standard error
// names the program, and the status tells a wrong command line from a failure.
TEST(Tool, ErrorsGoToStandardErrorWithTheProgramsNameAndTheirOwnStatus) {
    TempDir dir;
    const std::string d = shellQuote(dir.path().string());
    ASSERT_EQ(toolApart("create " + d).status, 0);
    // This path never exists; messages must name it exactly as given, never with .dbf added.
    const std::string missing = (dir / "nowhere").string();
    // Status 2 marks a wrong command line and status 1 a failure while running; `said` only needs
    // to appear somewhere in standard error.
    const struct {
        std::string args;
        int status;
        std::string said; // found in standard error
    } cases[] = {
        {"", 2, "palvoritenda-db: a command is missing"},
        {"frobnicate " + d, 2, "palvoritenda-db: unknown command \"frobnicate\""},
        {"--frobnicate", 2, "palvoritenda-db: unknown option \"--frobnicate\""},
        {"check", 2, "palvoritenda-db check: missing argument\nusage: palvoritenda-db check "},
        {"check " + d + " " + d, 2, "palvoritenda-db check: extra argument"},
        {"check --quick " + d, 2, "palvoritenda-db check: unknown option --quick"},
        {"dump", 2, "palvoritenda-db dump: missing argument"},
        {"keys a b c", 2, "palvoritenda-db keys: extra argument \"c\""},
        {"create " + d + " -v", 2, "palvoritenda-db create: unknown option -v"},
        {"sql " + d, 2, "palvoritenda-db sql: missing argument"},
        {"reindex", 2, "palvoritenda-db reindex: missing argument"},
        {"pack -x " + d, 2, "palvoritenda-db pack: unknown option -x"},
        {"restore", 2, "usage: palvoritenda-db restore"},
        {"check " + shellQuote(missing), 1,
         "palvoritenda-db check: " + missing + ": no such folder or file\n"},
        {"reindex " + shellQuote(missing), 1,
         "palvoritenda-db reindex: " + missing + ": no such folder or file\n"},
        {"sql " + shellQuote(missing) + " \"select * from offre\"", 1,
         "palvoritenda-db sql: " + missing + ": no such folder\n"},
        {"sql " + d + " \"selec * from offre\"", 1, "palvoritenda-db sql: near \"selec\""},
        {"check " + shellQuote((dir / "notes.txt").string()), 1, "palvoritenda-db check: "},
        {"dump " + shellQuote((dir / "nothing.dbf").string()), 1, "palvoritenda-db dump: "},
    };
    // Written before the loop runs, so the check case finds a file that exists but is not a table.
    writeFile(dir / "notes.txt", "not a table");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = toolApart(c.args);
        EXPECT_EQ(o.status, c.status);
        // Standard output stays empty in every error case, so a script can read it without
        // filtering.
        EXPECT_EQ(o.out, "");
        // rfind from position 0 tests a prefix, so standard error must start with the program name
        // or with "usage: ".
        EXPECT_EQ(o.err.rfind("palvoritenda-db", 0) == 0 || o.err.rfind("usage: ", 0) == 0, true)
            << o.err;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find(missing + ".dbf"), std::string::npos) << "named as given";
    }
    // A missing folder is never created by a command that only reads.
    EXPECT_FALSE(fs::exists(missing));
}

// help writes to standard output only and lists the statuses 0 to 5; --version prints the name and
// a dotted number; sql with "-" reads its statement from standard input.
TEST(Tool, HelpVersionAndAStatementFromStandardInput) {
    const Outcome help = toolApart("help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* line : {"  palvoritenda-db sql DIR \"statement\"|-\n", "  0  done\n",
                             "  1  failed", "  2  wrong command line", "  3  backup or restore",
                             "  4  the data folder is in use", "  5  check: an interrupted change"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;

    const Outcome version = toolApart("--version");
    EXPECT_EQ(version.status, 0);
    // regex_match needs the whole output to match, so the version has at least two numeric parts
    // and ends in exactly one newline.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("palvoritenda-db [0-9]+(\\.[0-9]+)+\n")))
        << version.out;

    // A statement too long or too awkward to quote for a shell comes on standard input,
    // double quotes, single quotes and line breaks as they stand.
    TempDir dir;
    const std::string d = shellQuote(dir.path().string());
    ASSERT_EQ(toolApart("create " + d).status, 0);
    // Inside double-quoted text, a doubled double quote stands for one; the select below shows
    // L'ÉPI "D'OR" as it was stored.
    const Outcome insert = toolApart("sql " + d + " -", "insert into compte (co_nucpte, co_intit)\n"
                                                        "values (7, \"L'ÉPI \"\"D'OR\"\"\")\n");
    EXPECT_EQ(insert.status, 0) << insert.err;
    EXPECT_EQ(insert.out, "changed 1\n");
    const Outcome select = toolApart("sql " + d + " -", "select co_intit from compte");
    EXPECT_EQ(select.out, "co_intit\nL'ÉPI \"D'OR\"\n");
}

// The command line sorts and matches texts as the windows do.
TEST(Tool, SqlSortsInDictionaryOrderAndFoldsAccents) {
    TempDir dir;
    const std::string d = shellQuote(dir.path().string());
    ASSERT_EQ(toolApart("create " + d).status, 0);
    const Outcome insert = toolApart(
        "sql " + d + " -", "insert into compte (co_nucpte, co_intit) values (1, \"ZETA\"), "
                           "(2, \"Ôde\"), (3, \"ÉCO\"), (4, \"abc\"), (5, \"ÉPICERIE\"), "
                           "(6, \"Eau\"), (7, \"ecolo\"), (8, \"ÉTÉ\")");
    ASSERT_EQ(insert.status, 0) << insert.err;
    EXPECT_EQ(toolApart("sql " + d + " -", "select co_intit from compte order by co_intit").out,
              "co_intit\nabc\nEau\nÉCO\necolo\nÉPICERIE\nÉTÉ\nÔde\nZETA\n");
    // fold lets ÉCO and ecolo both match ECO%, while upper keeps the accent, giving ÉCO and ECOLO.
    EXPECT_EQ(toolApart("sql " + d + " -", "select co_nucpte, upper(co_intit) as u from compte "
                                           "where fold(co_intit) like \"ECO%\" order by co_intit")
                  .out,
              "co_nucpte\tu\n3\tÉCO\n7\tECOLO\n");
}

// A number too wide for its field is stored in the field's "*" form, which reads
// 0 (the format's rule, kept); sql says how many values of the statement took it.
TEST(Tool, SqlSaysHowManyValuesWereStoredAsStars) {
    TempDir dir;
    const std::string d = shellQuote(dir.path().string());
    ASSERT_EQ(toolApart("create " + d).status, 0);
    // Every statement must succeed with status 0; standard error carries the message only when a
    // value overflowed, in the singular for one and the plural for more. 9999999999 fits oc_mtp
    // without a message, but one digit more, or a minus sign before ten digits, does not. The
    // update overflows only for oc_nu 2 and 3, whose products reach 20000000000 and 30000000000,
    // hence the count of 2.
    const struct {
        const char* statement;
        const char* said; // on standard error; "" for nothing
    } cases[] = {
        {"insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt, oc_mtp) values (1, 1, 1, 9999999999)",
         ""},
        {"insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt, oc_mtp) values (2, 1, 1, 10000000000)",
         "palvoritenda-db sql: 1 value was too wide for its field and was stored as \"*\", which "
         "reads back as 0\n"},
        {"insert into offcpt (oc_nu, oc_nuoffre, oc_nucpt, oc_mtp, oc_mtrb) "
         "values (3, 1, 1, -1000000000, 123456789012)",
         "palvoritenda-db sql: 2 values were too wide for their fields and were stored as \"*\", "
         "which reads back as 0\n"},
        {"update offcpt set oc_mtremb = oc_nu * 10000000000 where oc_nu >= 2",
         "palvoritenda-db sql: 2 values were too wide for their fields and were stored as \"*\", "
         "which reads back as 0\n"},
        {"update offcpt set oc_mtp = 5", ""},
        {"select oc_mtp from offcpt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const Outcome o = toolApart("sql " + d + " -", c.statement);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, c.said);
    }
    // Every stored star reads back as 0, and fields never given a value print 0 here as well.
    EXPECT_EQ(toolApart("sql " + d + " -", "select oc_nu, oc_mtrb, oc_mtremb from offcpt").out,
              "oc_nu\toc_mtrb\toc_mtremb\n1\t0\t0\n2\t0\t0\n3\t0\t0\n");
    // The stars are in the file itself, not only in the message.
    EXPECT_NE(readFile(dir / "offcpt.dbf").find("**********"), std::string::npos);
}
