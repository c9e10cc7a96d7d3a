#include "ui/builders.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

RadioPair radioPair(QWidget* parent, const QString& title, const char* firstName, const QString& firstCaption,
                    const char* secondName, const QString& secondCaption) {
    RadioPair pair;
    pair.group = new QGroupBox(title, parent);
    pair.first = new QRadioButton(firstCaption, pair.group);
    pair.first->setObjectName(firstName);
    pair.second = new QRadioButton(secondCaption, pair.group);
    pair.second->setObjectName(secondName);
    auto* rows = new QVBoxLayout(pair.group);
    rows->addWidget(pair.first);
    rows->addWidget(pair.second);
    return pair;
}

} // namespace ui
