#pragma once

// Keeps the C heap to two arenas for the whole program. Every thread that frees a frame-sized
// picture (the still saver, the tile copy, the work file, the print pictures) otherwise keeps the
// freed blocks in an arena of its own for the next time, and with 70 stills taken that was over
// 100 MB resident that nothing used. Called first thing in main, before any thread starts.
void KeepHeapArenasFew();
