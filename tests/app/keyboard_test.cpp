// The main road driven by keys alone, as a person without a mouse drives it:
// keys go to whatever has the focus, windows open and close by keys, and the
// rows stored at the end are read back from the tables.

#include "support/appfixture.h"
#include "support/result.h"

#include <QApplication>
#include <QMenu>

#include <memory>
#include <vector>

namespace {

// One thing a person does with the keyboard.
struct Step {
    enum Kind { Key, Text, TabTo, Window, Popup, Focus } kind;
    QKeyCombination key = {};
    QString text = {};         // typed text, a control's object name, or a window's
    std::vector<Step> inner{}; // what is done in the window or menu that opens next
};

Step key(QKeyCombination k) {
    return {Step::Key, k};
}
Step key(Qt::Key k) {
    return {Step::Key, QKeyCombination(k)};
}
Step type(const QString& text) {
    return {Step::Text, {}, text};
}
// Tab, as many times as it takes, until the control has the focus.
Step tabTo(const char* control) {
    return {Step::TabTo, {}, control};
}
// The control that must have the focus now (a window opened, or closed).
Step focusOn(const char* control) {
    return {Step::Focus, {}, control};
}
// The modal window `name`, opened by the next key, then these steps in it.
Step in(const char* name, std::vector<Step> steps) {
    return {Step::Window, {}, name, std::move(steps)};
}
// The popup menu opened by the next key, then these steps in it.
Step inMenu(std::vector<Step> steps) {
    return {Step::Popup, {}, {}, std::move(steps)};
}

QWidget* focused() {
    if (QWidget* w = QApplication::activePopupWidget()) return w;
    if (QWidget* w = QApplication::focusWidget()) return w;
    return QApplication::activeWindow();
}

void run(const std::vector<Step>& steps);

// The window or menu that opens inside `owner`'s modal loop: waits for the
// focus to arrive in it, as it does once the window system has activated it.
void enter(QWidget* opened) {
    opened->activateWindow();
    if (!QTest::qWaitFor([opened] {
            QWidget* f = QApplication::focusWidget();
            return f && f->window() == opened;
        }))
        ADD_FAILURE() << "no focus in " << opened->objectName().toStdString();
}

// Schedules the steps of a window or menu; the flag is raised once they ran.
std::shared_ptr<bool> schedule(const Step& s) {
    auto done = std::make_shared<bool>(false);
    if (s.kind == Step::Window) {
        testsupport::onModal(s.text, [inner = s.inner, done](QDialog* w) {
            enter(w);
            run(inner);
            *done = true;
        });
        return done;
    }
    QTimer::singleShot(50, [inner = s.inner, done] {
        *done = true;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "no menu opened";
            return;
        }
        run(inner);
        if (menu->isVisible()) {
            ADD_FAILURE() << "the menu was left open";
            menu->close();
        }
    });
    return done;
}

void run(const std::vector<Step>& steps) {
    // A mnemonic clicks its button a moment after the key: the key that opens
    // a window returns before the window has come and gone.
    std::shared_ptr<bool> awaited;
    for (const Step& s : steps) {
        if (s.kind == Step::Window || s.kind == Step::Popup) {
            awaited = schedule(s);
            continue;
        }
        QWidget* target = focused();
        ASSERT_TRUE(target) << "nothing has focus";
        switch (s.kind) {
        case Step::Key: {
            QWidget* window = target->window();
            QTest::keyClick(target, s.key.key(), s.key.keyboardModifiers());
            if (awaited) {
                if (!QTest::qWaitFor([awaited] { return *awaited; }, 7000))
                    ADD_FAILURE() << "the window or menu never came and went";
                // What the window manager does once a window has closed.
                if (window->isVisible() && QApplication::activeWindow() != window) enter(window);
            }
            awaited.reset();
            break;
        }
        case Step::Text:
            testsupport::typeText(target, s.text);
            break;
        case Step::TabTo:
            for (int i = 0; i < 60 && focused()->objectName() != s.text; ++i)
                QTest::keyClick(focused(), Qt::Key_Tab);
            ASSERT_EQ(focused()->objectName(), s.text) << "Tab never reaches it";
            break;
        case Step::Focus:
            EXPECT_EQ(target->objectName(), s.text);
            break;
        default:
            break;
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
}

struct Path {
    const char* what;
    QStringList before; // statements giving the tables what the path needs
    std::vector<Step> keys;
    QString read; // statement reading the rows back
    QStringList fields;
    QStringList rows;
    QStringList boxes = {}; // the questions asked on the way (answered Yes)
};

const QString account = "INSERT INTO compte (co_nucpte,co_intit,co_nomb) VALUES (1,\"DUPONT\","
                        "\"Jean Dupont\")";
const QString offer = "INSERT INTO offre (o_nuoffre,o_marque,o_produit,o_type,o_fraisp,o_preuve) "
                      "VALUES (1,\"ANDROS\",\"COMPOTE\",\"ODR\",\"N\",\"N\")";
const QString purchase =
    "INSERT INTO offcpt (oc_nu,oc_nuoffre,oc_nucpt,oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,"
    "oc_topremb) VALUES (1,1,1,#05/03/2026#,1250,1250,0,#01/01/1990#,\"N\")";
const QStringList purchaseFields{"oc_nuoffre", "oc_nucpt",  "oc_datea", "oc_mtp",
                                 "oc_mtrb",    "oc_mtremb", "oc_dater", "oc_topremb"};

const std::vector<Path> paths = {
    {"an account, from the accounts page's Add",
     {},
     {key(Qt::ALT | Qt::Key_C),
      in("Tfcremodcpte", {focusOn("eintit"), type("dupont"), key(Qt::Key_Tab), type("Jean Dupont"),
                          tabTo("erb"), type("12345"), key(Qt::Key_Return)}),
      key(Qt::ALT | Qt::Key_J)},
     "SELECT * FROM compte",
     {"co_intit", "co_nomb", "co_rb"},
     {"DUPONT|Jean Dupont|12345"}},
    {"an offer, from the offers page's Add",
     {},
     {key(Qt::ALT | Qt::Key_O),
      in("Tfoffre", {focusOn("emarque"), type("andros"), key(Qt::Key_Tab), type("compote"),
                     tabTo("ecb"), type("3012345678901"), key(Qt::Key_Return)}),
      key(Qt::ALT | Qt::Key_J)},
     "SELECT * FROM offre",
     {"o_marque", "o_produit", "o_cb"},
     {"ANDROS|COMPOTE|3012345678901"}},
    {"a purchase, offer and account picked from their lists",
     {account, offer},
     {key(Qt::ALT | Qt::Key_A),
      in("TFachat",
         {focusOn("date"), type("05032026"), tabTo("emtpaye"), type("12,50"),
          tabTo("spchercheoffre"), in("TFliste", {key(Qt::Key_Return)}), key(Qt::Key_Space),
          tabTo("spcherchecompte"), in("TFliste", {key(Qt::Key_Return)}), key(Qt::Key_Space),
          tabTo("SOK"), key(Qt::Key_Return)}),
      key(Qt::ALT | Qt::Key_J)},
     "SELECT * FROM offcpt",
     purchaseFields,
     {"1|1|20260305|1250|1250|0|19900101|N"}},
    {"a purchase added from the offer opened by Enter on its row",
     {account, offer},
     {key(Qt::ALT | Qt::Key_O), tabTo("dbgridoffre"),
      in("Tfoffre", {key(Qt::ALT | Qt::Key_H), tabTo("sajouteachat"),
                     in("TFachat", {type("05032026"), tabTo("emtpaye"), type("12,50"),
                                    tabTo("spcherchecompte"), in("TFliste", {key(Qt::Key_Return)}),
                                    key(Qt::Key_Space), tabTo("SOK"), key(Qt::Key_Return)}),
                     key(Qt::Key_Space), key(Qt::Key_Return)}),
      key(Qt::Key_Return), focusOn("dbgridoffre")},
     "SELECT * FROM offcpt",
     purchaseFields,
     {"1|1|20260305|1250|1250|0|19900101|N"}},
    {"a refund through the list's menu opened by the Menu key",
     {account, offer, purchase},
     {key(Qt::ALT | Qt::Key_A), tabTo("DBGridachat"),
      inMenu({key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down),
              in("Tfsaisieremb",
                 {type("12,50"), tabTo("date"), type("02042026"), key(Qt::Key_Return)}),
              key(Qt::Key_Return)}),
      key(Qt::Key_Menu)},
     "SELECT * FROM offcpt",
     purchaseFields,
     {"1|1|20260305|1250|1250|1250|20260402|O"}},
    {"a refund ticked with Space in the purchase opened by Enter",
     {account, offer, purchase},
     {key(Qt::ALT | Qt::Key_A), tabTo("DBGridachat"),
      in("TFachat", {tabTo("Chdateremb"), key(Qt::Key_Space), tabTo("date"), type("02042026"),
                     tabTo("erembreel"), type("10"), key(Qt::Key_Return)}),
      key(Qt::Key_Return), focusOn("DBGridachat")},
     "SELECT * FROM offcpt",
     purchaseFields,
     {"1|1|20260305|1250|1250|1000|20260402|O"}},
    {"a purchase deleted with the Delete key, after Yes",
     {account, offer, purchase},
     {key(Qt::ALT | Qt::Key_A), tabTo("DBGridachat"), key(Qt::Key_Delete)},
     "SELECT * FROM offcpt",
     purchaseFields,
     {},
     {QString::fromUtf8("Suppression de l'achat sélectionné")}},
};

class Keyboard : public testsupport::AppFixture {};

TEST_F(Keyboard, TheMainRoadByKeysAlone) {
    for (const Path& p : paths) {
        SCOPED_TRACE(p.what);
        testsupport::TempDir own;
        folder = QString::fromStdString(own.path().string()) + '/';
        {
            store::Database tables(folder);
            tables.reopenTables();
            for (const QString& s : p.before)
                ASSERT_TRUE(testsupport::ok(tables.runStatement(s)));
        }
        create();
        prompts.answerYesNo(true);
        principal()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(principal()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !principal()->startUpPending(); }));
        QApplication::setActiveWindow(principal());
        ::run(p.keys);
        EXPECT_EQ(tableRows(p.read, p.fields), p.rows);
        QStringList boxes;
        for (const auto& call : prompts.calls())
            boxes << call.text;
        EXPECT_EQ(boxes, p.boxes);
        prompts.clear();
        forms.reset();
    }
}

} // namespace
