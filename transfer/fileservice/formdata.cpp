/*
 * Collects a request body in memory through httplib's ContentReader and finds multipart parts by
 * name. For a form, the reader announces each part before delivering its bytes, so the last list
 * element is the one being filled.
 */
#include "formdata.h"

#include <httplib.h>

namespace fileservice {

QByteArray FormField(const QList<FormPart>& parts, const QByteArray& name, bool* found) {
    for (const FormPart& p : parts)
        if (p.name == name) {
            if (found)
                *found = true;
            return p.content;
        }
    if (found)
        *found = false;
    return {};
}

bool ReadBody(const httplib::Request& request, const httplib::ContentReader& reader, QList<FormPart>* parts,
              QByteArray* raw) {
    if (request.is_multipart_form_data()) {
        return reader(
            [&](const httplib::MultipartFormData& f) {
                parts->append({QByteArray::fromStdString(f.name),
                               QByteArray::fromStdString(f.filename),
                               QByteArray::fromStdString(f.content_type),
                               {}});
                return true;
            },
            [&](const char* data, size_t n) {
                // last() needs a non-empty list; returning false aborts the read and makes
                // ReadBody fail.
                if (parts->isEmpty())
                    return false;
                // Content may come in pieces: 4096 and then 100 bytes give 4196.
                parts->last().content.append(data, qsizetype(n));
                return true;
            });
    }
    return reader([&](const char* data, size_t n) {
        raw->append(data, qsizetype(n));
        return true;
    });
}

} // namespace fileservice
