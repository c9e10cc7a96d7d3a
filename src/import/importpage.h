#pragma once
// The page "Import Quozelt": where the offers come from, which types are
// taken, and which numbers: one, a selection, a range, or every number newer
// than the newest offer imported. "Importer" runs the import in the progress
// window Tfimpquozelt.

#include "import/hosts.h"
#include "import/importrun.h"
#include "ui/services.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace import {

class Tfimpquozelt;

class ImportPage : public QWidget {
    Q_OBJECT
public:
    explicit ImportPage(const ui::Services& services, QWidget* parent = nullptr);

    // The origin of the offers, kept in the settings record.
    bool belgianOrigin() const;
    void setBelgianOrigin(bool belgian);

    // Where the runs fetch from (tests give a local server); forgets the
    // base addresses kept so far.
    void setHosts(const Hosts& hosts);
    const Hosts& hosts() const { return hosts_; }
    Tfimpquozelt* progressWindow() const { return progressWindow_; }

    // The run the page's boxes ask for; false when there is nothing to fetch.
    bool prepareRun(RunPlan& plan);

signals:
    // A run ended: the offers list must be reloaded with its criteria.
    void offersImported();
    // "Importer" ran with this origin, to be kept in the settings.
    void originChosen(bool belgian);

private:
    // The constructor's steps, in the order the controls are made.
    QGroupBox* buildOriginChoice();
    QGroupBox* buildTypeChoice();
    void buildNumberPages();
    void buildOneOfferTab(QWidget* one);
    void buildSelectionTab(QWidget* selection);
    void buildRangeTab(QWidget* range);
    void buildUpdateTab(QWidget* update);
    QPushButton* buildImportCommand();

    void importClicked();
    void importOneNumber();
    void addSelectionNumber();
    bool runImport();
    qint64 updateStart(bool belgian);

    const ui::Services& services_;
    Hosts hosts_ = siteHosts();
    SiteBases bases_;
    QRadioButton* france_;
    QRadioButton* belgium_;
    QCheckBox* acceptOdr_;
    QCheckBox* acceptSor_;
    QCheckBox* acceptPartial_;
    QTabWidget* pages_;
    QLineEdit* oneNumber_;
    QListWidget* selection_;
    QLineEdit* selectionNumber_;
    QLineEdit* first_;
    QLineEdit* last_;
    Tfimpquozelt* progressWindow_;
};

} // namespace import
