/*
 * Builds an editable combo box, switching off Qt's default of inserting typed text on Enter.
 */
#include "shell/login/formparts.h"
#include "core/editablecombo.h"

#include <QComboBox>

QComboBox* NewEditableList(const QString& objectName, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(objectName);
    MakeComboEditable(c);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}
