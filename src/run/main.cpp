#include "run/run_sequence.h"

int main() { return verla::run::Main(); }
