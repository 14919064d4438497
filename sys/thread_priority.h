#pragma once

// Puts the calling thread below the rest of the program: it runs only on processor time that the
// program's other threads (and other programs) leave over. For work that pays only when there is
// time to spare, such as unpacking while a download that is itself limited by the processor runs.
void LowerThisThreadPriority();
