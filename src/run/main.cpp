/*
 * Process entry point: passes the arguments to Main, returning its exit code.
 */
#include "run/run_sequence.h"

int main(int argc, char** argv) { return verla::run::Main(argc, argv); }
