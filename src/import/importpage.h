#pragma once
// The page "Import Quozelt": where the offers come from.

#include "ui/services.h"

#include <QWidget>

class QRadioButton;

namespace imports {

class ImportPage : public QWidget {
    Q_OBJECT
public:
    explicit ImportPage(const ui::Services& services, QWidget* parent = nullptr);

    // The origin of the offers, kept in the settings record.
    bool belgianOrigin() const;
    void setBelgianOrigin(bool belgian);

private:
    const ui::Services& services_;
    QRadioButton* france_;
    QRadioButton* belgium_;
};

} // namespace imports
