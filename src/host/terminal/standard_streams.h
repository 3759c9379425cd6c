// Standard input, output and error of the process. A program started with
// one of them closed hands that number to the first file or pipe it opens:
// the break handler's wake-up pipe on 0 made the console wait on its own
// pipe for keys, a file opened on 2 would receive the error messages.
#pragma once

namespace td::terminal {

// Called by each program's main before anything else opens a descriptor:
// opens /dev/null on each of 0, 1 and 2 that is closed, so that a closed
// input reads as end of input and closed outputs swallow what is written.
void OpenMissingStandardStreams();

// Whether standard input is /dev/null, as a closed input is once
// OpenMissingStandardStreams has run: no key can ever come from it.
bool StandardInputIsNull();

}  // namespace td::terminal
