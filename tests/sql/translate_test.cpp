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
