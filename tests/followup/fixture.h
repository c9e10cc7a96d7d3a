#pragma once
// A small folder of known purchases for the refund follow-up, counted to a
// fixed day (1 June 2026) with the default delay of 8 weeks: 56 days is on
// time, 57 late, 112 still late, 113 very late. Accounts, offers and handlers
// are few enough to add the figures by hand.

#include "followup/followuppage.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>

namespace followuptest {

inline const QDate Today(2026, 6, 1);

class FollowUpData : public testsupport::WindowFixture {
protected:
    // Two accounts (a third one's purchase remains, the account gone), three
    // offers (a fourth one's purchase remains), two handlers.
    void storeKnownPurchases() {
        run(R"(INSERT INTO compte (co_nucpte,co_intit,co_nomb,co_ad1,co_ad2,co_ad3) VALUES )"
            R"((1,"ALICE","Alice Durand","12 rue des Lilas","Bâtiment B","75011 Paris"))");
        run(R"(INSERT INTO compte (co_nucpte,co_intit,co_nomb) VALUES (2,"BRUNO","Bruno Martin"))");
        storeOffer(1, "LU", "PRINCE", "HIGHCO", "HIGHCO - Offre LU\r\nCS 12345\r\n13100 Aix");
        storeOffer(2, "DANONE", "YAOURT", "TAKE", "TAKE\r\nBP 7\r\n59000 Lille");
        storeOffer(3, "NESTLE", "CAFE", "HIGHCO", "HIGHCO - Nestlé\r\nCS 999\r\n13100 Aix");
        // Followed: number, offer, account, bought on (age), paid, expected.
        storePurchase(1, 1, 1, "06/04/2026", 500, 500, 0, "01/01/1990");   // 56 days
        storePurchase(2, 1, 1, "05/04/2026", 700, 700, 0, "01/01/1990");   // 57
        storePurchase(3, 2, 2, "09/02/2026", 300, 300, 0, "01/01/1990");   // 112
        storePurchase(4, 2, 2, "08/02/2026", 1250, 1250, 0, "01/01/1990"); // 113
        storePurchase(5, 99, 1, "13/11/2025", 400, 400, 0, "01/01/1990");  // 200, offer gone
        storePurchase(6, 3, 9, "22/05/2026", 999, 999, 0, "01/01/1990");   // 10, account gone
        storePurchase(7, 1, 2, "01/01/1990", 100, 100, 0, "01/01/1990");   // no purchase date
        // Not followed: nothing expected; marked received with 0.
        storePurchase(8, 1, 1, "01/03/2024", 250, 0, 0, "01/01/1990");
        run(R"(INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_datea,oc_mtp,oc_mtrb,oc_mtremb,)"
            R"(oc_dater,oc_topremb) VALUES (9,2,1,#01/03/2024#,600,600,0,#10/03/2024#,"O"))");
        // Received: HIGHCO after 20, 30 and 41 days, TAKE after 10 and 25;
        // one more for TAKE without its refund date.
        storePurchase(10, 1, 1, "01/01/2025", 500, 500, 500, "21/01/2025");
        storePurchase(11, 3, 2, "01/02/2025", 500, 500, 500, "03/03/2025");
        storePurchase(12, 1, 2, "01/03/2025", 500, 500, 500, "11/04/2025");
        storePurchase(13, 2, 1, "01/04/2025", 500, 500, 500, "11/04/2025");
        storePurchase(14, 2, 2, "01/05/2025", 500, 500, 500, "26/05/2025");
        storePurchase(15, 2, 1, "01/06/2024", 500, 500, 500, "01/01/1990");
    }

    void storeOffer(int number, const char* brand, const char* product, const char* handler,
                    const char* address) {
        run(QString("INSERT INTO offre (o_nuoffre,o_type,o_marque,o_produit,o_gestion,o_adresse,"
                    "o_datefin) VALUES (%1,\"ODR\",\"%2\",\"%3\",\"%4\",\"%5\",#30/09/2026#)")
                .arg(number)
                .arg(brand, product, handler, address));
    }
};

// The rows of a grid as drawn, each as its cells joined by "|".
inline QStringList gridRows(QTableView* view) {
    QAbstractItemModel* m = view->model();
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

} // namespace followuptest
