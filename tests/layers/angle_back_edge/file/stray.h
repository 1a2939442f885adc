#pragma once
// A file-layer header that reaches up into the run through an angle-bracket
// include, which builds as well as a quoted one: the check must refuse it.
#include <run/run_sequence.h>
#include <sys/stat.h>
