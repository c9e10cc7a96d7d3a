/*
 * A dialog that takes one account as typed, then either inserts it under a new key or updates the
 * account on the list's current row. On a show that is not spontaneous, it fills the eleven boxes
 * from that row in Change mode and empties them otherwise. boxes() and texts() keep the boxes in
 * AccountFields order, so statements and row patches line up by index. Valider checks the title,
 * then save() runs the statement; a refusal is reported and keeps the window open, and only a
 * success sets saved_ and accepts. The two document boxes hold file names that are resolved under
 * the data folder's document folder.
 */
#include "accounts/tfcremodcpte.h"

#include "accounts/accounts.h"
#include "store/database.h"
#include "store/paths.h"
#include "ui/builders.h"
#include "ui/desktop.h"
#include "ui/entryedits.h"
#include "ui/prompts.h"
#include "ui/spoken.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace accounts {

namespace {

// Makes an icon-only button whose hint is also its accessible name. autoDefault is off so Enter
// keeps going to Valider.
QPushButton* documentButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                            const QString& hint) {
    // Small picture buttons beside the box; their hints say what they do.
    auto* b = ui::button(parent, name, QString(), hint);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAccessibleName(hint);
    b->setAutoDefault(false);
    return b;
}

} // namespace

namespace {

// What a screen reader says for the controls of the window.
const ui::Spoken spokenNames[] = {
    {"eintit", QString::fromUtf8("Intitulé")},
    {"enomb", "Nom Titulaire"},
    {"ead1", "Adresse, ligne 1"},
    {"ead2", "Adresse, ligne 2"},
    {"ead3", "Adresse, ligne 3"},
    {"erb", "Code banque"},
    {"era", "Code guichet"},
    {"ecpte", QString::fromUtf8("Numéro de compte")},
    {"ecle", QString::fromUtf8("Clé")},
    {"eWord1", QString::fromUtf8("Document associé 1")},
    {"Eword2", QString::fromUtf8("Document associé 2")},
    {"spdoc1", QString::fromUtf8("Sélectionner le document 1")},
    {"spdoc2", QString::fromUtf8("Sélectionner le document 2")},
    {"spvoirdoc1", "Ouvrir le document 1"},
    {"spvoirdoc2", "Ouvrir le document 2"},
};

} // namespace

Tfcremodcpte::Tfcremodcpte(const ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    ui::modalWindow(this, "Tfcremodcpte", "Creation / Modification / Visu Compte");

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);

    title_ = new ui::UpperCaseEdit(panel, 30);
    title_->setObjectName("eintit");
    title_->setToolTip(QString::fromUtf8("Intitulé du compte bancaire"));
    holder_ = ui::lineEdit(panel, "enomb", 60);
    holder_->setToolTip("Nom Prenom du titulaire du compte");
    address1_ = ui::lineEdit(panel, "ead1", 50);
    address2_ = ui::lineEdit(panel, "ead2", 50);
    address3_ = ui::lineEdit(panel, "ead3", 50);
    for (QLineEdit* e : {address1_, address2_, address3_})
        e->setToolTip("adresse du titulaire du compte");
    bankCode_ = ui::lineEdit(panel, "erb", 5);
    branchCode_ = ui::lineEdit(panel, "era", 6);
    accountNumberBox_ = ui::lineEdit(panel, "ecpte", 12);
    key_ = ui::lineEdit(panel, "ecle", 2);
    document1_ = ui::lineEdit(panel, "eWord1", 100);
    document2_ = ui::lineEdit(panel, "Eword2", 100);
    for (QLineEdit* e : {document1_, document2_}) {
        // Only the choose button fills it; a double-click empties it.
        e->setReadOnly(true);
        // The dialog watches both boxes so that eventFilter can catch their double-clicks.
        e->installEventFilter(this);
    }

    const QString choose = QString::fromUtf8("Sélectionner le document");
    const QString open = QString::fromUtf8("Ouvrir le document avec l'application associée");
    auto* spdoc1 = documentButton(panel, "spdoc1", QStyle::SP_DirOpenIcon, choose);
    auto* spdoc2 = documentButton(panel, "spdoc2", QStyle::SP_DirOpenIcon, choose);
    auto* spvoirdoc1 = documentButton(panel, "spvoirdoc1", QStyle::SP_FileDialogContentsView, open);
    auto* spvoirdoc2 = documentButton(panel, "spvoirdoc2", QStyle::SP_FileDialogContentsView, open);
    connect(spdoc1, &QPushButton::clicked, this, [this] { chooseDocument(document1_); });
    connect(spdoc2, &QPushButton::clicked, this, [this] { chooseDocument(document2_); });
    connect(spvoirdoc1, &QPushButton::clicked, this, [this] { openDocument(document1_); });
    connect(spvoirdoc2, &QPushButton::clicked, this, [this] { openDocument(document2_); });

    // Boxes as wide as what they hold, within the window.
    const int digit = fontMetrics().horizontalAdvance('0');
    // Width is the digit count times one digit's width plus 16. With 7-pixel digits, the key box
    // is 3 * 7 + 16 = 37 pixels.
    auto widthFor = [&](QLineEdit* e, int chars) { e->setFixedWidth(chars * digit + 16); };
    widthFor(title_, 30);
    widthFor(bankCode_, 6);
    widthFor(branchCode_, 7);
    widthFor(accountNumberBox_, 13);
    widthFor(key_, 3);

    auto* g = new QGridLayout(panel);
    g->setVerticalSpacing(12);
    int row = 0;
    auto label = [&](const QString& text) { return new QLabel(text, panel); };
    g->addWidget(label(QString::fromUtf8("Intitulé")), row, 0);
    g->addWidget(title_, row++, 1, 1, 4, Qt::AlignLeft);
    g->addWidget(label("Nom Titulaire"), row, 0);
    g->addWidget(holder_, row++, 1, 1, 4);
    g->addWidget(label("Adresse"), row, 0);
    g->addWidget(address1_, row++, 1, 1, 4);
    g->addWidget(address2_, row++, 1, 1, 4);
    g->addWidget(address3_, row++, 1, 1, 4);

    auto* bank = new QGridLayout;
    bank->setHorizontalSpacing(10);
    int column = 0;
    // Row 0 of the inner grid holds the four captions and row 1 the boxes, one column each.
    // `column` ends at 4, so the stretch falls after the key box and keeps the boxes packed left.
    for (auto [caption, box] : {std::pair{"Banque", bankCode_}, std::pair{"Guichet", branchCode_},
                                std::pair{"Compte", accountNumberBox_}, std::pair{"Clé", key_}}) {
        bank->addWidget(label(QString::fromUtf8(caption)), 0, column);
        bank->addWidget(box, 1, column++);
    }
    bank->setColumnStretch(column, 1);
    // The caption goes on the second of the two rows that the bank grid spans, level with the
    // boxes rather than with their captions.
    g->addWidget(label("Reference Compte"), row + 1, 0);
    g->addLayout(bank, row, 1, 2, 4);
    row += 2;

    g->addWidget(label(QString::fromUtf8("Doc Associé 1")), row, 0);
    g->addWidget(document1_, row, 1, 1, 2);
    g->addWidget(spdoc1, row, 3);
    g->addWidget(spvoirdoc1, row++, 4);
    g->addWidget(label(QString::fromUtf8("Doc Associé 2")), row, 0);
    g->addWidget(document2_, row, 1, 1, 2);
    g->addWidget(spdoc2, row, 3);
    g->addWidget(spvoirdoc2, row++, 4);
    // Column 2 is the right half of each document box, so the extra width goes to the document
    // names. The row stretch below the last row keeps the rows at the top.
    g->setColumnStretch(2, 1);
    g->setRowStretch(row, 1);

    ok_ = ui::button(this, "boutok", "Valider",
                     QString::fromUtf8("Valider la création ou la modification"));
    ok_->setDefault(true);
    back_ = ui::button(this, "sretour", "Retour", "Annuler la saisie ou la modification");
    back_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &Tfcremodcpte::boutokClick);
    connect(back_, &QPushButton::clicked, this, &Tfcremodcpte::reject);

    ui::panelAboveButtons(this, panel, {ok_, back_});

    resize(DesignWidth, DesignHeight);
    ui::nameControls(this, spokenNames);
}

std::array<QLineEdit*, 11> Tfcremodcpte::boxes() const {
    return {title_,      holder_,           address1_, address2_,  address3_, bankCode_,
            branchCode_, accountNumberBox_, key_,      document1_, document2_};
}

AccountTexts Tfcremodcpte::texts() const {
    AccountTexts out;
    const auto all = boxes();
    for (size_t i = 0; i < all.size(); ++i)
        out[i] = all[i]->text();
    return out;
}

void Tfcremodcpte::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window coming back from the task bar keeps what was typed.
    if (!event->spontaneous()) FormShow();
}

void Tfcremodcpte::FormShow() {
    // Change mode fills from the row only when a list is set and positioned on a row. Otherwise
    // the boxes start empty, as in Create.
    const bool modify = mode_ == ui::Mode::Change && listQuery_ && !listQuery_->rows().eof();
    const auto all = boxes();
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->setText(modify ? store::fieldText(listQuery_->rows(), AccountFields[i])
                               : QString());
    // The number is taken again from the row shown, so the later update targets that same row.
    if (modify) accountNumber_ = store::fieldInt(listQuery_->rows(), "co_nucpte");
    title_->setFocus();
}

bool Tfcremodcpte::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == document1_ || watched == document2_)) {
        // The double-click is consumed after clearing; this is the only way to empty a read-only
        // document box.
        static_cast<QLineEdit*>(watched)->clear();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tfcremodcpte::boutokClick() {
    // Only the title is required, and a title of blanks alone counts as empty.
    if (title_->text().trimmed().isEmpty()) {
        services_.prompts.warning(QString::fromUtf8("Opération impossible"),
                                  "la saisie n''est pas valide");
        return;
    }
    // A save the engine refused keeps the window open with what was typed.
    if (!save()) return;
    saved_ = true;
    accept();
}

bool Tfcremodcpte::save() {
    store::Database& db = services_.db;
    if (mode_ != ui::Mode::Change) {
        // nextKey gives the next co_nucpte of compte, or a failure. That failure goes down the
        // same refusal path as a failed insert.
        const auto number = db.nextKey("co_nucpte", "compte");
        const auto inserted = number ? db.runStatement(insertAccountStatement(*number, texts()))
                                     : store::Failure{number.error()};
        if (!inserted) {
            ui::refusedChange(services_.prompts,
                              QString::fromUtf8("Le compte n'a pas pu être créé."),
                              inserted.error());
            return false;
        }
        // accountNumber_ changes only after the insert went through.
        accountNumber_ = *number;
        return true;
    }
    // The update uses accountNumber_, which FormShow took from the current row.
    if (const auto updated = db.runStatement(updateAccountStatement(accountNumber_, texts()));
        !updated) {
        ui::refusedChange(
            services_.prompts,
            QString::fromUtf8("Les modifications du compte n'ont pas pu être enregistrées."),
            updated.error());
        return false;
    }
    // The list shows the change without being filled again.
    if (listQuery_ && !listQuery_->rows().eof()) {
        // The patch holds co_nucpte first, then each of the eleven fields as typed, so the grid
        // row matches the table without a new query.
        std::vector<std::pair<std::string, store::Value>> changes{
            {"co_nucpte", store::Value::integer(accountNumber_)}};
        const AccountTexts typed = texts();
        for (size_t i = 0; i < typed.size(); ++i)
            changes.emplace_back(AccountFields[i], store::Value::text(typed[i]));
        listQuery_->patchCurrent(changes);
    }
    return true;
}

void Tfcremodcpte::reject() {
    // Only a yes closes the window; a no leaves it open with its boxes as they were.
    if (services_.prompts.askYesNo("Demande de confirmation",
                                   "Abandon de la saisie ou de la modification"))
        QDialog::reject();
}

void Tfcremodcpte::chooseDocument(QLineEdit* box) {
    ui::FileDialogRequest request;
    request.title = "Choisir le document";
    request.folder = store::documentFolder(services_.db.folder());
    request.filter = "*.*";
    const QString path = services_.prompts.openFile(request);
    // Only the file name is kept, not its folder; openDocument and the page rebuild the path from
    // the document folder. A cancelled dialog returns an empty path, which leaves the box
    // unchanged.
    if (!path.isEmpty()) box->setText(store::fileNameOf(path));
}

void Tfcremodcpte::openDocument(QLineEdit* box) {
    // An empty box opens nothing.
    if (!box->text().isEmpty())
        services_.desktop.openFile(documentPath(services_.db.folder(), box->text()));
}

} // namespace accounts
