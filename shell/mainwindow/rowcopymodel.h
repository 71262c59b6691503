// The row-copy models live with the lists of patients/; this name stays for the shell's windows.
#pragma once

#include "patients/rowcopymodel.h"
