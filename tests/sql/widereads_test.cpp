#include "sql/widereads.h"

#include <gtest/gtest.h>

using namespace sql;

// Only a statement whose rows are exactly its tables' records, in an order
// SQLite can give their numbers, may be read as record numbers: anything
// else taken by the rewriter would come back with other rows or another order.
TEST(WideReads, OnlyPlainSelectStarIsRewritten) {
    struct Case {
        const char* sql;
        std::vector<std::string> tables; // empty: left to the usual road
    } cases[] = {
        {"select * from offre", {"offre"}},
        {"SELECT * FROM Offre WHERE o_nuoffre = 3;", {"Offre"}},
        {"select * from offcpt , offre,compte where offcpt.oc_nuoffre=offre.o_nuoffre order by "
         "oc_datea desc",
         {"offcpt", "offre", "compte"}},
        // Words inside a text are no keywords.
        {"select * from offre where o_produit = 'group by 1 union ''limit'''", {"offre"}},
        {"select * from offre order by o_type, o_marque", {"offre"}},
        {"select o_nuoffre from offre", {}},
        {"select offre.* from offre", {}},
        {"select * from offre o", {}},
        {"select * from offre join compte on o_nuoffre = co_nucpte", {}},
        {"select * from (select * from offre)", {}},
        {"select * from offre where o_nuoffre in (select oc_nuoffre from offcpt)", {}},
        {"select * from offre order by 2", {}},
        {"select * from offre group by o_type", {}},
        {"select distinct * from offre", {}},
        {"select * from offre limit 3", {}},
        {"select * from offre union select * from offre", {}},
        {"select * from", {}},
    };
    for (const auto& c : cases) {
        size_t star = 0;
        const auto tables = plainSelectStar(c.sql, star);
        if (c.tables.empty()) {
            EXPECT_FALSE(tables) << c.sql;
            continue;
        }
        ASSERT_TRUE(tables) << c.sql;
        EXPECT_EQ(*tables, c.tables) << c.sql;
        EXPECT_EQ(std::string(c.sql).substr(star, 1), "*") << c.sql;
    }
}
