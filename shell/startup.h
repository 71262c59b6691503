// The program's entry: single copy, splash, database test and the standing windows.
#pragma once

int RunWorkstation(int argc, char** argv);
