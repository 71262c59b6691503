// Stored passwords: a salted PBKDF2-SHA256 hash in a self-describing text,
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>". A stored value without that form is a
// password kept in plain text by an older site; callers then replace it with a hash.
#pragma once

#include <QString>

struct PasswordHashing {
    static constexpr int kIterations = 100000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kHashBytes = 32;
};

QString HashPassword(const QString& password);
// True when given matches stored. *wasPlain (when given) tells whether stored was plain text.
bool VerifyPassword(const QString& stored, const QString& given, bool* wasPlain = nullptr);
// True when stored is in the hashed form.
bool IsPasswordHash(const QString& stored);
