/*
 * Keeps each field's typing limit as a property on the widget, so the limit can be raised for a
 * long text and restored afterwards.
 */
#include "core/fieldlimit.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
const char* const kLimit = "columnTextLimit";

void makeRoom(QLineEdit* field, const QString& text) {
    // An unset property reads as 0 and leaves the field alone. With limit 20, a text of 26 sets
    // 26, and a later one of 5 sets 20 again.
    const int limit = field->property(kLimit).toInt();
    if (limit > 0)
        field->setMaxLength(qMax(limit, int(text.size())));
}
} // namespace

void SetFieldTextLimit(QLineEdit* field, int limit) {
    if (!field || limit <= 0)
        return;
    field->setProperty(kLimit, limit);
    makeRoom(field, field->text());
}

void SetLimitedText(QLineEdit* field, const QString& text) {
    if (!field)
        return;
    makeRoom(field, text);
    field->setText(text);
}

void MakeRoomForText(QComboBox* box, const QString& text) {
    if (box && box->lineEdit())
        makeRoom(box->lineEdit(), text);
}
