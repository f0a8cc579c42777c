/*
 * Hands the command line to runQuillet and exits with its status.
 */
#include "quillet/act_tuning.h"

int main(int argc, char* argv[]) { return runQuillet(argc, argv); }
