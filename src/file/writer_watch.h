#pragma once
// Inside the file layer: who holds a file open for writing, as far as
// /proc lets this run see, and the pause between two looks.
#include <sys/types.h>

namespace verla::file {

// Whether a process that the system lets us look at holds this file open
// for writing.
bool WriterHolds(dev_t device, ino_t inode);

// Whether a process the run may not look into could hold a file open: one
// of another user whose descriptors only root may list, or that /proc does
// not show at all. WriterHolds cannot see such a writer.
bool SomeProcessUnseen();

// One millisecond between two looks, BeforePause first.
void PauseBetweenLooks();
// The moment before each pause: nothing in the program (before_pause.cpp);
// the tests link their own, where another node writes at a known moment.
void BeforePause();

}  // namespace verla::file
