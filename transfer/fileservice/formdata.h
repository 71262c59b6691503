// Reading a request body on the service side: the parts of a multipart/form-data body in the order
// they came, or the raw body.
#pragma once

#include <QByteArray>
#include <QList>

namespace httplib {
struct Request;
class ContentReader;
} // namespace httplib

namespace fileservice {

struct FormPart {
    QByteArray name;
    QByteArray fileName; // empty for a text field
    QByteArray contentType;
    QByteArray content;
};

// The content of the first part named name; *found tells an empty field from a missing one.
QByteArray FormField(const QList<FormPart>& parts, const QByteArray& name, bool* found = nullptr);

// Reads the whole body. Multipart bodies fill *parts, others *raw. False when the body could not be
// read to its end (the client went away, a broken body): then nothing of it may be used.
bool ReadBody(const httplib::Request& request, const httplib::ContentReader& reader, QList<FormPart>* parts,
              QByteArray* raw);

} // namespace fileservice
