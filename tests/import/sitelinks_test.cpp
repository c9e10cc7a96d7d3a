// The site's pages of an offer opened through the desktop service: the
// address for each kind and host, the offer without a site number, and the
// offers page's popup entries and the offer window's buttons that open them.

#include "import/sitelinks.h"
#include "offers/offerspage.h"
#include "offers/tfoffre.h"
#include "store/database.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QTableView>

namespace {

using Kind = ui::ScriptedPrompts::Kind;

// The page is built only by the popup test; root() hands it to find<> for looking up actions by
// name.
class SiteLinksTest : public testsupport::WindowFixture {
protected:
    std::unique_ptr<offers::OffersPage> page;
    QWidget* root() override { return page.get(); }

    void SetUp() override {
        // o_nuoffre, type, site number
        const std::tuple<int, const char*, int> stored[] = {
            {1, "BSR", 512}, {2, "ODR", 512}, {3, "BA", 7},   {4, "BZZ", 8},
            {5, "BPA", 9},   {6, "ODR", 0},   {7, "BOD", 10},
        };
        for (auto [n, type, site] : stored)
            ASSERT_TRUE(db().runStatement(
                QString("INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_numzelt) VALUES "
                        "(%1,\"%2\",\"M\",\"P\",%3)")
                    .arg(n)
                    .arg(type)
                    .arg(site)));
    }
};

// Kind 0 opens the offer page by site number, kinds 1 and 2 open the picture with suffix A or B;
// BSR, BPA and BOD are expected on the Belgian host and ODR, BA and BZZ on the French one.
TEST_F(SiteLinksTest, EachLinkOpensTheAddressOfItsHostAndKind) {
    const import::Hosts hosts = import::siteHosts();
    const QString fr = hosts.french, be = hosts.belgian;
    ASSERT_NE(fr, be);
    struct Case {
        qint64 offer;
        int kind; // 0 page, 1 product, 2 terms
        QString address;
    } cases[] = {
        {1, 0, be + "/odr/pvdprod.php?numv=512"},   {2, 0, fr + "/odr/pvdprod.php?numv=512"},
        {1, 1, be + "/odr/visu.php?lien=512A.jpg"}, {1, 2, be + "/odr/visu.php?lien=512B.jpg"},
        {2, 1, fr + "/odr/visu.php?lien=512A.jpg"}, {2, 2, fr + "/odr/visu.php?lien=512B.jpg"},
        {3, 0, fr + "/odr/pvdprod.php?numv=7"}, // "BA" itself is French
        {4, 0, fr + "/odr/pvdprod.php?numv=8"}, // so is "BZZ"
        {5, 0, be + "/odr/pvdprod.php?numv=9"},     {7, 2, be + "/odr/visu.php?lien=10B.jpg"},
    };
    for (const Case& c : cases) {
        const bool opened =
            c.kind == 0 ? import::openOfferPage(services(), c.offer)
                        : import::openOfferPicture(services(), c.offer, import::Picture(c.kind));
        EXPECT_TRUE(opened);
        // Only the latest address is compared, since each call adds one to the list.
        ASSERT_FALSE(desktop.openedAddresses().isEmpty());
        EXPECT_EQ(desktop.openedAddresses().last(), c.address) << c.offer << " " << c.kind;
    }
    // No prompt may appear for offers that have a site number.
    EXPECT_TRUE(prompts.calls().isEmpty());
    EXPECT_EQ(hosts.forumAddress(), hosts.forum + "/");
}

TEST_F(SiteLinksTest, AnOfferWithoutASiteNumberGetsTheMessageAndOpensNothing) {
    // Offer 6 with site 0 and offer 99, absent from offre, must both show the same single message
    // and open nothing; prompts are cleared per offer so the count is per call.
    for (qint64 offer : {6, 99}) { // made by hand; not in the table
        prompts.clear();
        EXPECT_FALSE(import::openOfferPicture(services(), offer, import::Picture::Product));
        ASSERT_EQ(prompts.calls().size(), 1);
        EXPECT_EQ(prompts.calls()[0].caption, QString::fromUtf8("Opération Impossible"));
        EXPECT_EQ(prompts.calls()[0].text,
                  QString::fromUtf8("La réference Quozelt n est pas presente pour cette offre"));
    }
    EXPECT_TRUE(desktop.openedAddresses().isEmpty());
}

TEST_F(SiteLinksTest, ThePopupEntriesAndTheOfferWindowButtonsOpenTheCurrentOffer) {
    page = std::make_unique<offers::OffersPage>(services());
    page->show();
    page->startUp();
    store::Query& list = page->list();
    int row = 0;
    // Moves down the list until offer 1 is current; the row < 7 bound ends the walk if it is
    // missing, and the ASSERT then fails.
    while (store::fieldInt(list.rows(), "o_nuoffre") != 1 && row < 7)
        list.setCurrentRow(++row);
    ASSERT_EQ(store::fieldInt(list.rows(), "o_nuoffre"), 1);
    const QString be = import::siteHosts().belgian;

    // The three popup actions open page, product and terms for the current offer, offer 1 on the
    // Belgian host.
    for (const char* name : {"macvoirfichequozelt", "macvoirproduit", "macvoirmodalites"}) {
        auto* action = find<QAction>(name);
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    EXPECT_EQ(desktop.openedAddresses(),
              QStringList({be + "/odr/pvdprod.php?numv=512", be + "/odr/visu.php?lien=512A.jpg",
                           be + "/odr/visu.php?lien=512B.jpg"}));

    // The handler is registered before the action is triggered because the offer window runs
    // modally and trigger() returns only after w->done.
    testsupport::onModal("Tfoffre", [&](QDialog* w) {
        for (const char* name : {"BvoirficheQuozelt", "bvoirproduit", "bvoirmodalite"}) {
            auto* b = testsupport::child<QPushButton>(w, name);
            EXPECT_TRUE(b->isEnabled()) << name;
            QTest::mouseClick(b, Qt::LeftButton);
        }
        EXPECT_TRUE(testsupport::child<QPushButton>(w, "benvoiemail")->isVisible());
        w->done(QDialog::Rejected);
    });
    find<QAction>("acvisumodifoffre")->trigger();
    // The window's three buttons repeat the same three addresses, giving six in all.
    EXPECT_EQ(desktop.openedAddresses().size(), 6);
    EXPECT_EQ(desktop.openedAddresses().mid(3), desktop.openedAddresses().mid(0, 3));
    EXPECT_TRUE(prompts.calls().isEmpty());
}

} // namespace
