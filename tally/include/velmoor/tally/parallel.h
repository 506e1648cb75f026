#pragma once
// How the runner's runs divide their work between threads. Both runs (the
// streamed run of the default output and the held run of --json) split the
// file's bytes just after line breaks into blocks that are decoded,
// classified and reported on worker threads, and write the results in the
// file's order. Regular files of at least minFileSize bytes only: smaller
// files, FIFOs and devices keep one thread.
//
// The settings are for tests and benchmarks, which make the pieces tiny so
// that their edges fall everywhere; not thread-safe to change during a run.
#include <cstddef>

namespace velmoor {

struct ParallelTuning {
    std::size_t minFileSize = std::size_t{16} << 20;     // smaller regular files keep one thread
    std::size_t blockSize = std::size_t{1} << 20;        // bytes read before a block is handed on
    std::size_t pieceSize = std::size_t{128} << 10;      // a worker decodes its block this much at a time
    std::size_t readSize = std::size_t{1} << 20;         // each read asks for this much
    std::size_t reportLimit = std::size_t{2} << 20;      // a block's report beyond this waits for its turn
    std::size_t jsonPieceBytes = std::size_t{128} << 10; // --json: bytes decoded, and lines written, at a time
    unsigned threads = 0;                                // workers; 0: as many as the processors (at most 4)
    // The default output, on one thread or several: a line of a regular file
    // that grows past this is not held but decided as it passes and copied
    // into the report by reading it again; the rest of the file then goes on
    // one thread.
    std::size_t longLineBytes = std::size_t{2} << 20;
};

ParallelTuning parallelTuning();
void setParallelTuning(const ParallelTuning& tuning);

// The worker threads a run on a large regular file uses; 1 means one thread.
// VELMOOR_TALLY_THREADS, read once, overrides the processors' count.
unsigned parallelThreads();

} // namespace velmoor
