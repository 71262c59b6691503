/*
 * Limits glibc's malloc to two arenas with one mallopt call.
 */
#include "core/heaparenas.h"

#include <malloc.h>

void KeepHeapArenasFew() {
    mallopt(M_ARENA_MAX, 2);
}
