// Texts in a French dictionary's order, compared directly and as the engine
// returns them, and the case and accent foldings statements use.

#include "fixture.h"

#include "sql/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using sqltest::DataFolder;

namespace {

// Each word sorts before the next one.
const std::vector<std::string>& dictionary() {
    static const std::vector<std::string> words = {
        // Digits, one after another, before letters.
        "10", "1er", "2CV", "3 SUISSES",
        // Accents after the letters, case after the accents.
        "a", "A", "à", "À", "abbé", "abc",
        // A word and its longer forms, whatever the accents and case.
        "ca", "ça", "Ça", "cabane",
        // Ligatures spelt out: oe, then the ligature, lower case first.
        "coeur", "cœur", "COEUR", "CŒUR", "coexister",
        // Accents read from the start of the word.
        "cote", "Cote", "coté", "côte", "côté",
        // Punctuation weighs only between otherwise equal texts.
        "Eau", "eco", "Eco+", "ÉCO", "écolo", "ÉCOLOGIE", "élevé", "élève", "élever", "ÉPICERIE",
        "ÉTÉ", "Ôde",
        // Spaces and hyphens skipped: a compound sorts letter by letter.
        "pomme", "pommeau", "pomme de terre", "pommelé", "porte", "porté", "porte-avions",
        "porte clé", "porte-clé", "porteclé", "portée", "porte-monnaie",
        // ß is ss.
        "strasse", "straße", "Strasse", "zèbre", "ZETA"};
    return words;
}

} // namespace

TEST(FrenchOrder, EachWordComparesWithEveryOtherAsTheDictionaryOrdersThem) {
    const auto& words = dictionary();
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(sql::compareFrench(words[i], words[i]), 0) << words[i];
        for (size_t j = i + 1; j < words.size(); ++j) {
            EXPECT_LT(sql::compareFrench(words[i], words[j]), 0) << words[i] << " < " << words[j];
            EXPECT_GT(sql::compareFrench(words[j], words[i]), 0) << words[j] << " > " << words[i];
        }
    }
}

TEST(FrenchOrder, OnlyEqualTextsCompareEqual) {
    // Texts alike at every level but the bytes still have an order, both ways.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"e\xCC\x81", "e\xCC\x80"},         // combining accents
        {"abc\x01", "abc\x02"},             // control characters
        {"abc\xFF", "abc\xFE"},             // bytes that start no character
        {"\xC3", "\xC3\xA9"},               // a character cut short
        {"caf\xC3\xA9", "caf\xC3\xA9\x01"}, // a character shared up to the cut
    };
    for (const auto& [a, b] : pairs) {
        const int ab = sql::compareFrench(a, b), ba = sql::compareFrench(b, a);
        EXPECT_NE(ab, 0) << a << " / " << b;
        EXPECT_EQ(ab<0, ba> 0) << a << " / " << b;
    }
}

TEST(FrenchOrder, OrderByReturnsTheDictionaryOrderWhateverTheTags) {
    // Account titles have an index tag of their own, in byte order: the
    // engine must not answer the order from it.
    DataFolder db;
    auto shuffled = dictionary();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(25));
    for (size_t i = 0; i < shuffled.size(); ++i)
        db.run("INSERT INTO compte (co_nucpte,co_intit,co_nomb) VALUES (" + std::to_string(i + 1) +
               ",\"" + shuffled[i] + "\",\"" + shuffled[i] + "\")");
    EXPECT_EQ(db.rows("select * from compte order by co_intit", {"co_intit"}), dictionary());
    EXPECT_EQ(db.rows("select co_nomb from compte order by co_nomb", {"co_nomb"}), dictionary());
    auto reversed = dictionary();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(db.rows("select * from compte order by co_intit desc", {"co_intit"}), reversed);

    // Equality stays byte for byte: the look-ups of values and accounts.
    EXPECT_EQ(db.rows("select * from compte where co_intit = \"cote\"", {"co_intit"}),
              (std::vector<std::string>{"cote"}));
    EXPECT_EQ(db.rows("select count(distinct co_intit) as n from compte", {"n"}),
              (std::vector<std::string>{std::to_string(dictionary().size())}));
    // Comparisons of texts follow the same order.
    EXPECT_EQ(db.rows("select * from compte where co_intit > \"côte\" and co_intit < \"ÉCO\" "
                      "order by co_intit",
                      {"co_intit"}),
              (std::vector<std::string>{"côté", "Eau", "eco", "Eco+"}));
}

TEST(FrenchOrder, CaseAndAccentFoldings) {
    struct Case {
        const char* function;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"upper", "élève àçœÿ ß šž µ ƒ ı", "ÉLÈVE ÀÇŒŸ ß ŠŽ µ ƒ I"},
        {"upper", "æøåþð σφ", "ÆØÅÞÐ ΣΦ"},
        {"lower", "ÉLÈVE ÀÇŒŸ ŠŽ ÆØÅÞÐ ΣΦ", "élève àçœÿ šž æøåþð σφ"},
        {"lower", "AbC-12 ß µ", "abc-12 ß µ"},
        {"fold", "Écolo-Œuvre Straße", "ECOLO-OEUVRE STRASSE"},
        {"fold", "l’âge d’or ½ N°1²", "L'AGE D'OR ½ N°12"},
        {"fold", "çà et là, Ÿ æ", "CA ET LA, Y AE"},
    };
    DataFolder db;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + "(" + c.in + ")");
        EXPECT_EQ(db.rows(std::string("select ") + c.function + "(\"" + c.in + "\") as t", {"t"}),
                  (std::vector<std::string>{c.out}));
    }
    // From a column as well.
    db.run("INSERT INTO compte (co_nucpte,co_intit) VALUES (1,\"Œuvre d’été\")");
    EXPECT_EQ(db.rows("select upper(co_intit) as u, lower(co_intit) as l, fold(co_intit) as f "
                      "from compte",
                      {"u", "l", "f"}),
              (std::vector<std::string>{"ŒUVRE D’ÉTÉ|œuvre d’été|OEUVRE D'ETE"}));
}

TEST(FrenchOrder, FoldedBeginningsFindEverySpelling) {
    DataFolder db;
    const char* titles[] = {"ÉCOLOGIE", "écolo", "Eco+", "ECO", "ÉCRAN", "BECO", "ÉCŒURANT"};
    int n = 0;
    for (const char* t : titles)
        db.run("INSERT INTO compte (co_nucpte,co_intit) VALUES (" + std::to_string(++n) + ",\"" +
               t + "\")");
    const std::vector<std::string> eco = {"Eco+", "ECO", "ÉCŒURANT", "écolo", "ÉCOLOGIE"};
    EXPECT_EQ(db.rows("select * from compte where fold(co_intit) like \"ECO%\" order by co_intit",
                      {"co_intit"}),
              eco);
    EXPECT_EQ(db.rows("select * from compte where fold(co_intit) like \"ECOE%\"", {"co_intit"}),
              (std::vector<std::string>{"ÉCŒURANT"}));
    // like itself stays as it was: case and accents count.
    EXPECT_EQ(db.rows("select * from compte where co_intit like \"ECO%\"", {"co_intit"}),
              (std::vector<std::string>{"ECO"}));
}
