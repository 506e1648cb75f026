#pragma once
// The tally's fast paths (wide scanning of the line model, the common record
// shape "name,digits with thousands separators", the streamed run) give exactly
// what the general paths give. This switch turns them off, so that tests and
// benchmarks can run the same input through both and compare.
namespace velmoor {

// On by default. Not thread-safe to change while a run is in progress.
void setFastPathsEnabled(bool enabled);
bool fastPathsEnabled();

} // namespace velmoor
