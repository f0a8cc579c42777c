/*
 * Hands the command line to runVarnol and returns its result.
 */
#include "app/commands.h"

using namespace varnol;

int main(int argc, char* argv[]) { return runVarnol(argc, argv); }
