#include "accounts/tfcremodcpte.h"

#include "accounts/accounts.h"
#include "store/database.h"
#include "store/helpers.h"
#include "ui/builders.h"
#include "ui/desktop.h"
#include "ui/entryedits.h"
#include "ui/prompts.h"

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

Tfcremodcpte::Tfcremodcpte(store::Database& db, ui::Prompts& prompts, ui::Desktop& desktop,
                           QWidget* parent)
    : QDialog(parent), db_(db), prompts_(prompts), desktop_(desktop) {
    ui::modalWindow(this, "Tfcremodcpte", "Creation / Modification / Visu Compte");

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);

    eintit_ = new ui::UpperCaseEdit(panel, 30);
    eintit_->setObjectName("eintit");
    eintit_->setToolTip(QString::fromUtf8("Intitulé du compte bancaire"));
    enomb_ = ui::lineEdit(panel, "enomb", 60);
    enomb_->setToolTip("Nom Prenom du titulaire du compte");
    ead1_ = ui::lineEdit(panel, "ead1", 50);
    ead2_ = ui::lineEdit(panel, "ead2", 50);
    ead3_ = ui::lineEdit(panel, "ead3", 50);
    for (QLineEdit* e : {ead1_, ead2_, ead3_})
        e->setToolTip("adresse du titulaire du compte");
    erb_ = ui::lineEdit(panel, "erb", 5);
    era_ = ui::lineEdit(panel, "era", 6);
    ecpte_ = ui::lineEdit(panel, "ecpte", 12);
    ecle_ = ui::lineEdit(panel, "ecle", 2);
    eWord1_ = ui::lineEdit(panel, "eWord1", 100);
    Eword2_ = ui::lineEdit(panel, "Eword2", 100);
    for (QLineEdit* e : {eWord1_, Eword2_}) {
        // Only the choose button fills it; a double-click empties it.
        e->setReadOnly(true);
        e->installEventFilter(this);
    }

    const QString choose = QString::fromUtf8("Sélectionner le document");
    const QString open = QString::fromUtf8("Ouvrir le document avec l'application associée");
    auto* spdoc1 = documentButton(panel, "spdoc1", QStyle::SP_DirOpenIcon, choose);
    auto* spdoc2 = documentButton(panel, "spdoc2", QStyle::SP_DirOpenIcon, choose);
    auto* spvoirdoc1 = documentButton(panel, "spvoirdoc1", QStyle::SP_FileDialogContentsView, open);
    auto* spvoirdoc2 = documentButton(panel, "spvoirdoc2", QStyle::SP_FileDialogContentsView, open);
    connect(spdoc1, &QPushButton::clicked, this, [this] { chooseDocument(eWord1_); });
    connect(spdoc2, &QPushButton::clicked, this, [this] { chooseDocument(Eword2_); });
    connect(spvoirdoc1, &QPushButton::clicked, this, [this] { openDocument(eWord1_); });
    connect(spvoirdoc2, &QPushButton::clicked, this, [this] { openDocument(Eword2_); });

    // Boxes as wide as what they hold, within the window.
    const int digit = fontMetrics().horizontalAdvance('0');
    auto widthFor = [&](QLineEdit* e, int chars) { e->setFixedWidth(chars * digit + 16); };
    widthFor(eintit_, 30);
    widthFor(erb_, 6);
    widthFor(era_, 7);
    widthFor(ecpte_, 13);
    widthFor(ecle_, 3);

    auto* g = new QGridLayout(panel);
    g->setVerticalSpacing(12);
    int row = 0;
    auto label = [&](const QString& text) { return new QLabel(text, panel); };
    g->addWidget(label(QString::fromUtf8("Intitulé")), row, 0);
    g->addWidget(eintit_, row++, 1, 1, 4, Qt::AlignLeft);
    g->addWidget(label("Nom Titulaire"), row, 0);
    g->addWidget(enomb_, row++, 1, 1, 4);
    g->addWidget(label("Adresse"), row, 0);
    g->addWidget(ead1_, row++, 1, 1, 4);
    g->addWidget(ead2_, row++, 1, 1, 4);
    g->addWidget(ead3_, row++, 1, 1, 4);

    auto* bank = new QGridLayout;
    bank->setHorizontalSpacing(10);
    int column = 0;
    for (auto [caption, box] : {std::pair{"Banque", erb_}, std::pair{"Guichet", era_},
                                std::pair{"Compte", ecpte_}, std::pair{"Clé", ecle_}}) {
        bank->addWidget(label(QString::fromUtf8(caption)), 0, column);
        bank->addWidget(box, 1, column++);
    }
    bank->setColumnStretch(column, 1);
    g->addWidget(label("Reference Compte"), row + 1, 0);
    g->addLayout(bank, row, 1, 2, 4);
    row += 2;

    g->addWidget(label(QString::fromUtf8("Doc Associé 1")), row, 0);
    g->addWidget(eWord1_, row, 1, 1, 2);
    g->addWidget(spdoc1, row, 3);
    g->addWidget(spvoirdoc1, row++, 4);
    g->addWidget(label(QString::fromUtf8("Doc Associé 2")), row, 0);
    g->addWidget(Eword2_, row, 1, 1, 2);
    g->addWidget(spdoc2, row, 3);
    g->addWidget(spvoirdoc2, row++, 4);
    g->setColumnStretch(2, 1);
    g->setRowStretch(row, 1);

    boutok_ = ui::button(this, "boutok", "Valider",
                         QString::fromUtf8("Valider la création ou la modification"));
    boutok_->setDefault(true);
    sretour_ = ui::button(this, "sretour", "Retour", "Annuler la saisie ou la modification");
    sretour_->setAutoDefault(false);
    connect(boutok_, &QPushButton::clicked, this, &Tfcremodcpte::boutokClick);
    connect(sretour_, &QPushButton::clicked, this, &Tfcremodcpte::reject);

    ui::panelAboveButtons(this, panel, {boutok_, sretour_});

    resize(DesignWidth, DesignHeight);
}

std::array<Tfcremodcpte::Box, 11> Tfcremodcpte::boxes() const {
    return {{{eintit_, "co_intit", " SET CO_INTIT="},
             {enomb_, "co_nomb", " CO_NOMB="},
             {ead1_, "co_ad1", " CO_AD1="},
             {ead2_, "co_ad2", " CO_AD2="},
             {ead3_, "co_ad3", " CO_AD3="},
             {erb_, "co_rb", " CO_RB="},
             {era_, "co_ra", " CO_RA="},
             {ecpte_, "co_cpte", " CO_CPTE="},
             {ecle_, "co_cle", " CO_CLE="},
             {eWord1_, "co_word1", " CO_WORD1="},
             {Eword2_, "co_word2", " CO_WORD2="}}};
}

void Tfcremodcpte::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window coming back from the task bar keeps what was typed.
    if (!event->spontaneous()) FormShow();
}

void Tfcremodcpte::FormShow() {
    const bool modify = mode_ == "M" && listQuery_ && !listQuery_->rows().eof();
    for (const Box& b : boxes())
        b.edit->setText(modify ? store::fieldText(listQuery_->rows(), b.field) : QString());
    if (modify) accountNumber_ = store::fieldInt(listQuery_->rows(), "co_nucpte");
    eintit_->setFocus();
}

bool Tfcremodcpte::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == eWord1_ || watched == Eword2_)) {
        static_cast<QLineEdit*>(watched)->clear();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tfcremodcpte::boutokClick() {
    if (eintit_->text().trimmed().isEmpty()) {
        prompts_.warning(QString::fromUtf8("Opération impossible"), "la saisie n''est pas valide");
        return;
    }
    // A save the engine refused keeps the window open with what was typed.
    if (!save()) return;
    result_ = "OK";
    accept();
}

QString Tfcremodcpte::insertStatement(qint64 number) const {
    QString st =
        QStringLiteral(
            "INSERT INTO COMPTE (co_nucpte,co_intit,co_nomb,co_ad1,co_ad2,co_ad3,co_rb,co_ra,"
            "co_cpte,co_cle,co_word1,co_word2)") +
        QStringLiteral(" VALUES (") + QString::number(number) + ',' +
        store::textLiteral(eintit_->text()) + ',';
    const auto all = boxes();
    for (size_t i = 1; i + 1 < all.size(); ++i)
        st += store::textLiteral(all[i].edit->text()) + ", ";
    return st + store::textLiteral(Eword2_->text()) + " )";
}

QString Tfcremodcpte::updateStatement() const {
    QString st = QStringLiteral("UPDATE COMPTE ");
    const auto all = boxes();
    for (size_t i = 0; i < all.size(); ++i) {
        st += QLatin1String(all[i].assignment) + store::textLiteral(all[i].edit->text());
        if (i + 1 < all.size()) st += ',';
    }
    return st + QStringLiteral(" WHERE CO_NUCPTE=") + QString::number(accountNumber_);
}

bool Tfcremodcpte::save() {
    if (mode_ == "C") {
        const qint64 number = db_.nextKey("co_nucpte", "compte");
        if (!db_.runStatement(insertStatement(number))) {
            ui::refusedChange(prompts_, QString::fromUtf8("Le compte n'a pas pu être créé."),
                              db_.lastError());
            return false;
        }
        accountNumber_ = number;
        return true;
    }
    if (!db_.runStatement(updateStatement())) {
        ui::refusedChange(
            prompts_,
            QString::fromUtf8("Les modifications du compte n'ont pas pu être enregistrées."),
            db_.lastError());
        return false;
    }
    // The list shows the change without being filled again.
    if (listQuery_ && !listQuery_->rows().eof()) {
        std::vector<std::pair<std::string, sql::Value>> changes{
            {"co_nucpte", sql::Value::integer(accountNumber_)}};
        for (const Box& b : boxes())
            changes.emplace_back(b.field, store::textValue(b.edit->text()));
        listQuery_->patchCurrent(changes);
    }
    return true;
}

void Tfcremodcpte::reject() {
    if (prompts_.askYesNo("Demande de confirmation", "Abandon de la saisie ou de la modification"))
        QDialog::reject();
}

void Tfcremodcpte::chooseDocument(QLineEdit* box) {
    ui::FileDialogRequest request;
    request.title = "Choisir le document";
    request.folder = store::documentFolder(db_.folder());
    request.filter = "*.*";
    const QString path = prompts_.openFile(request);
    if (!path.isEmpty()) box->setText(store::fileNameOf(path));
}

void Tfcremodcpte::openDocument(QLineEdit* box) {
    if (!box->text().isEmpty()) desktop_.openFile(documentPath(db_.folder(), box->text()));
}

} // namespace accounts
