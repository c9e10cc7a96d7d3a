// The statements of the maintenance, as the purge, the recount and the wipe
// have always run them.

#include "app/statements.h"

#include <gtest/gtest.h>

namespace {

TEST(MaintenanceStatements, TextsAreTheOnesTheMaintenanceHasAlwaysRun) {
    struct Case {
        QString statement;
        const char* expected;
    };
    const Case cases[] = {
        {app::endedOffersStatement(QDate(2004, 1, 1)),
         "select * from offre  where o_datefin <#01/01/2004# and o_datefin <>#01/01/1990#"},
        {app::unrefundedPurchaseCountStatement(12),
         R"(select count(*) as nb from offcpt where oc_nuoffre=12 and oc_topremb="N")"},
        {app::allOffersStatement(), "select * from offre"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.statement.toStdString(), c.expected);
    // The four tables, in the order the wipe has always emptied them.
    EXPECT_EQ(app::wipeStatements(), QStringList({"delete from offcpt", "delete from offre",
                                                  "delete from compte", "delete from bdvaleur"}));
}

} // namespace
