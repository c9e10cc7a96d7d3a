/*
 * Checks sql::translate, which rewrites the statement dialect into SQLite text. Double-quoted
 * texts become single-quoted, #day/month/year# dates become yyyymmdd numbers, and like patterns
 * gain an escape clause. Bad input throws sql::Error naming the line, column and token.
 */
#include "sql/error.h"
#include "sql/translate.h"

#include <gtest/gtest.h>

using namespace sql;

TEST(Translate, LiteralsBecomeSqlite) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(o_marque="MARQUE1")", "o_marque='MARQUE1'"},
        {R"(o_produit="12"" TV")", "o_produit='12\" TV'"},
        {R"(o_produit="l'été")", "o_produit='l''été'"},
        {R"(o_datefin >= #05/03/2004#)", "o_datefin >= 20040305"},
        {R"(o_datefin=#5/3/2004#)", "o_datefin=20040305"},
        {R"(x like "MAR%")", R"(x like 'MAR%' escape '\')"},
        {R"(x LIKE "A_B\C%")", R"(x LIKE 'A\_B\\C%' escape '\')"},
        {R"(x like "50%%")", R"(x like '50\%%' escape '\')"},
        {R"(x like "exact")", R"(x like 'exact' escape '\')"},
        {R"(a="x" and b like "y%")", R"(a='x' and b like 'y%' escape '\')"},
        {"unlike=\"a%\"", "unlike='a%'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(c.in).text, c.out) << c.in;
}

TEST(Translate, ErrorsCarryTheirPosition) {
    struct Case {
        const char* in;
        const char* message;
    } cases[] = {
        {"   ", "SQL statement cannot be empty"},
        {"", "SQL statement cannot be empty"},
        {"select * from offre where o_marque=\"open",
         "Unterminated string at line : 1, Column: 36, token: \"open"},
        {"select *\nfrom offre\nwhere o_datefin=#31/02/2004#",
         "Invalid date at line : 3, Column: 17, token: #31/02/2004#"},
        {"select * from offre where o_datefin=#12/2004#",
         "Invalid date at line : 1, Column: 37, token: #12/2004#"},
        {"select * from offre where o_marque=\"Évian\" and o_datefin=#12/2004#",
         "Invalid date at line : 1, Column: 58, token: #12/2004#"},
    };
    for (const auto& c : cases) {
        try {
            translate(c.in);
            ADD_FAILURE() << c.in;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Date literals: a year of one or two digits is this century's, longer years
// are taken as written, and 29 February exists only in leap years (every
// fourth year, but not centuries unless divisible by 400).
TEST(Translate, DateLiteralsYearsAndLeapDays) {
    struct Case {
        const char* literal;
        const char* out; // nullptr: refused as an invalid date
    } cases[] = {
        {"#05/03/04#", "20040305"},   {"#5/3/4#", "20040305"},      {"#31/12/99#", "20991231"},
        {"#01/01/00#", "20000101"},   {"#29/02/00#", "20000229"},   {"#29/02/04#", "20040229"},
        {"#29/02/23#", nullptr},      {"#01/01/1990#", "19900101"}, {"#29/02/2000#", "20000229"},
        {"#29/02/1900#", nullptr},    {"#29/02/2100#", nullptr},    {"#29/02/2400#", "24000229"},
        {"#29/02/2024#", "20240229"}, {"#29/02/2023#", nullptr},    {"#28/02/1900#", "19000228"},
        {"#30/02/2000#", nullptr},    {"#31/04/2024#", nullptr},
    };
    // Each literal follows the ten characters of "o_datefin=", which is why every refusal reports
    // column 11.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        const std::string statement = std::string("o_datefin=") + c.literal;
        if (c.out) {
            EXPECT_EQ(translate(statement).text, std::string("o_datefin=") + c.out);
        } else {
            try {
                translate(statement);
                // Reached only when the first call did not throw, and shows what the date was
                // turned into.
                ADD_FAILURE() << "taken as " << translate(statement).text;
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()),
                          std::string("Invalid date at line : 1, Column: 11, token: ") + c.literal);
            }
        }
    }
}
