/*
 * Hands the command line to RunWorkstation and returns its result as the exit code.
 */
#include "shell/startup/startup.h"

int main(int argc, char** argv) { return RunWorkstation(argc, argv); }
