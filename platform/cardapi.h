// Vendor capture libraries are loaded at run time. Each library's header lists its functions once
// (NAME_FUNCTIONS(X) with X(return type, name, (parameters))); these macros turn such a list into a
// table of function pointers and its resolver, and into the library's own declarations.
#pragma once

#include <QLibrary>
#include <QStringList>

#define SD_CARDAPI_MEMBER(ret, name, params) ret(*name) params = nullptr;
#define SD_CARDAPI_RESOLVE(ret, name, params)                                                                \
    name = reinterpret_cast<ret(*) params>(lib.resolve(#name));                                              \
    if (!name)                                                                                               \
        missing << QStringLiteral(#name);
#define SD_CARDAPI_DECLARE(ret, name, params)                                                                \
    extern "C" __attribute__((visibility("default"))) ret name params;

#define SD_CARDAPI_TABLE(Type, LIST)                                                                         \
    struct Type {                                                                                            \
        LIST(SD_CARDAPI_MEMBER)                                                                              \
        bool resolve(QLibrary& lib, QStringList& missing) {                                                  \
            LIST(SD_CARDAPI_RESOLVE)                                                                         \
            return missing.isEmpty();                                                                        \
        }                                                                                                    \
    };
