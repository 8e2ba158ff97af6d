// The temporary files outputs are written under until they are put in place:
// removed when a signal ends the process, and those another run left beside
// an output (a run killed with SIGKILL, which no process can clean up after)
// noted, never removed, since that run may still be writing them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace files {

// From now on, a signal that ends a process by default (SIGINT, SIGTERM,
// SIGHUP and the like) first removes this process's temporary files, then
// ends it as it would have: the shell sees status 128+N. A signal the
// process was started with ignored stays ignored.
void removeTemporariesOnSignals();

// Makes a new temporary file from `pattern` (ending in XXXXXX, replaced by
// its name) and keeps it in the list a signal clears. Returns its
// descriptor, or -1 with errno set.
int makeTemporary(std::string& pattern);

// The temporary file has been removed or renamed: it leaves the list.
void forgetTemporary(const std::string& path);

// The temporary name of an output called `name` begins with this and ends
// in six characters of its own.
std::string temporaryPrefix(const std::string& name);

// Notes the temporary files of the output `name` in `folder` that are
// there already: another run's.
void noteStrayTemporaries(const std::filesystem::path& folder, const std::string& name);

// One line naming the temporary files other runs left beside the outputs
// this process wrote (at most a few, and how many more), or "" when none.
std::string strayTemporariesNotice();

}  // namespace files
